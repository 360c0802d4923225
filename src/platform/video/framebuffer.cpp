// SPDX-License-Identifier: GPL-2.0-or-later
// The framebuffer store and its readers' copies.
#include "platform/video/framebuffer.h"

namespace {

constexpr uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::atomic<void (*)()> wake_hook{nullptr};

}  // namespace

namespace frame_store {

uint8_t pixels[kFramePixels];
std::atomic<uint64_t> generation{0};
std::atomic<bool> drawn_rows[kFrameHeight];
std::atomic<bool> wake_wanted{false};

void Wake() {
  wake_wanted.store(false, std::memory_order_relaxed);
  if (void (*hook)() = wake_hook.load(std::memory_order_acquire)) hook();
}

}  // namespace frame_store

const uint8_t* FrameBuffer() {
  return frame_store::pixels;
}

uint64_t FrameGeneration() {
  return frame_store::generation.load(std::memory_order_acquire);
}

uint32_t PaletteColour(int index) {
  return kPalette[index & 15];
}

void CopyFrameBuffer(uint8_t* out) {
  for (int i = 0; i < kFramePixels; ++i) out[i] = LoadPixel(i);
}

bool CopyDrawnRows(uint8_t* out, bool* rows) {
  bool any = false;
  for (int y = 0; y < kFrameHeight; ++y) {
    std::atomic<bool>& drawn = frame_store::drawn_rows[y];
    rows[y] =
        drawn.load(std::memory_order_relaxed) && drawn.exchange(false, std::memory_order_acquire);
    if (!rows[y]) continue;
    any = true;
    for (int i = y * kFrameWidth; i < (y + 1) * kFrameWidth; ++i) out[i] = LoadPixel(i);
  }
  return any;
}

void SetFrameWakeHook(void (*hook)()) {
  wake_hook.store(hook, std::memory_order_release);
}

void WakeOnNextChange() {
  frame_store::wake_wanted.store(true);
}
