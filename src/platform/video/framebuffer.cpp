// SPDX-License-Identifier: GPL-2.0-or-later
// The framebuffer store and its readers' copies.
#include "platform/video/framebuffer.h"

namespace pc {

void WakeFrameReader(FrameStore& frame) {
  frame.wake_wanted.store(false, std::memory_order_relaxed);
  if (void (*hook)() = frame.wake_hook.load(std::memory_order_acquire)) hook();
}

const uint8_t* FrameBuffer() {
  return CurrentMachine().frame.pixels;
}

uint64_t FrameGeneration() {
  return CurrentMachine().frame.generation.load(std::memory_order_acquire);
}

void CopyFrameBuffer(uint8_t* out) {
  FrameStore& frame = CurrentMachine().frame;
  for (int i = 0; i < kFramePixels; ++i) out[i] = LoadPixel(frame, i);
}

bool CopyDrawnRows(uint8_t* out, bool* rows) {
  FrameStore& frame = CurrentMachine().frame;
  bool any = false;
  for (int y = 0; y < kFrameHeight; ++y) {
    std::atomic<bool>& drawn = frame.drawn_rows[y];
    rows[y] =
        drawn.load(std::memory_order_relaxed) && drawn.exchange(false, std::memory_order_acquire);
    if (!rows[y]) continue;
    any = true;
    for (int i = y * kFrameWidth; i < (y + 1) * kFrameWidth; ++i) out[i] = LoadPixel(frame, i);
  }
  return any;
}

void SetFrameWakeHook(void (*hook)()) {
  CurrentMachine().frame.wake_hook.store(hook, std::memory_order_release);
}

void WakeOnNextChange() {
  CurrentMachine().frame.wake_wanted.store(true);
}

}  // namespace pc
