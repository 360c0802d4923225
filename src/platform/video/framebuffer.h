// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the platform: the framebuffer store, 640 x 480 palette indices in the VGA colours,
// as the drawing code writes it and the front end and the screenshot writer read it.
//
// Only the main line draws. Any other thread reads the pixels while they are drawn: every
// pixel is stored and loaded as a relaxed atomic byte (a plain byte move on common machines, so
// PutPixel stays cheap), and each drawing operation then advances the generation counter with a
// release store, which the reader loads with acquire before it copies. A reader that sees a
// generation therefore sees every pixel drawn before it; pixels drawn during its copy come with
// the next generation (a copy may mix old and new pixels, but the next copy brings the rest).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/machine_state.h"
#include "platform/video/palette.h"
#include "platform/video/video_state.h"

namespace pc {

// Calls the wake hook once (see WakeOnNextChange).
void WakeFrameReader(FrameStore& frame);

// Drawing: one pixel stored (by index), one pixel loaded, in `frame`.
inline void StorePixel(FrameStore& frame, int index, uint8_t colour) {
  std::atomic_ref<uint8_t>(frame.pixels[index]).store(colour, std::memory_order_relaxed);
  frame.drawn_rows[index / kFrameWidth].store(true, std::memory_order_release);
}
inline uint8_t LoadPixel(FrameStore& frame, int index) {
  return std::atomic_ref<uint8_t>(frame.pixels[index]).load(std::memory_order_relaxed);
}
// One drawing operation is complete: a front end may present it.
inline void FrameChanged(FrameStore& frame) {
  frame.generation.store(frame.generation.load(std::memory_order_relaxed) + 1,
                         std::memory_order_release);
  if (frame.wake_wanted.load(std::memory_order_relaxed)) WakeFrameReader(frame);
}

// Reading: the pixels (row-major; read-only), and a counter of every change, so a front end
// presents only changed frames. Each in `frame`, or the current machine's.
const uint8_t* FrameBuffer();
inline uint64_t FrameGeneration(const FrameStore& frame) {
  return frame.generation.load(std::memory_order_acquire);
}
uint64_t FrameGeneration();
// Copies the palette indices into `out` (kFramePixels bytes).
void CopyFrameBuffer(FrameStore& frame, uint8_t* out);
void CopyFrameBuffer(uint8_t* out);
// Copies into `out` only the rows drawn on since the last call, and marks them in `rows`
// (kFrameHeight flags); false when no row was drawn on. One reader at a time (the window).
bool CopyDrawnRows(FrameStore& frame, uint8_t* out, bool* rows);
// An idle front end: WakeOnNextChange asks that the next drawing operation call the hook with
// `context` (on the drawing thread; it must be cheap and thread-safe). The request may, rarely,
// be missed by a change made at the same moment, so the front end still looks now and then.
// A hook is set where none is, and taken away with nullptr.
void SetFrameWakeHook(FrameStore& frame, void (*hook)(void* context), void* context);
inline void WakeOnNextChange(FrameStore& frame) {
  frame.wake_wanted.store(true);
}

}  // namespace pc
