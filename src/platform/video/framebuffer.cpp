// SPDX-License-Identifier: GPL-2.0-or-later
// The framebuffer store and its readers' copies.
#include "platform/video/framebuffer.h"

namespace pc {

// Hands the pixels that drawing has stored to readers, whole or just the rows flagged as drawn,
// and wakes an idle front end. The request is cleared before the hook runs, so the hook may ask
// again.
void WakeFrameReader(FrameStore& frame) {
  frame.wake_wanted.store(false, std::memory_order_relaxed);
  if (void (*hook)(void*) = frame.wake_hook.load(std::memory_order_acquire)) {
    hook(frame.wake_context.load(std::memory_order_relaxed));
  }
}

const uint8_t* FrameBuffer() {
  return CurrentMachine().frame.pixels;
}

uint64_t FrameGeneration() {
  return FrameGeneration(CurrentMachine().frame);
}

void CopyFrameBuffer(FrameStore& frame, uint8_t* out) {
  for (int i = 0; i < kFramePixels; ++i) out[i] = LoadPixel(frame, i);
}

void CopyFrameBuffer(uint8_t* out) {
  CopyFrameBuffer(CurrentMachine().frame, out);
}

bool CopyDrawnRows(FrameStore& frame, uint8_t* out, bool* rows) {
  bool any = false;
  for (int y = 0; y < kFrameHeight; ++y) {
    std::atomic<bool>& drawn = frame.drawn_rows[y];
    // The cheap load spares untouched rows the exchange. Clearing the flag before copying means a
    // pixel stored during the copy sets it again, so the row returns next call.
    rows[y] =
        drawn.load(std::memory_order_relaxed) && drawn.exchange(false, std::memory_order_acquire);
    if (!rows[y]) continue;
    any = true;
    for (int i = y * kFrameWidth; i < (y + 1) * kFrameWidth; ++i) out[i] = LoadPixel(frame, i);
  }
  return any;
}

void SetFrameWakeHook(FrameStore& frame, void (*hook)(void* context), void* context) {
  // The context goes in before the hook's release store, so whoever acquires the hook sees its
  // context too.
  if (hook != nullptr) frame.wake_context.store(context, std::memory_order_relaxed);
  frame.wake_hook.store(hook, std::memory_order_release);
}

}  // namespace pc
