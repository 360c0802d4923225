// SPDX-License-Identifier: GPL-2.0-or-later
// The video parts of the machine (machine_state.h): the framebuffer store (see framebuffer.h
// for who touches it how) and the drawing state of the BGI calls (graph.cpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/graph.h"

namespace pc {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;

struct FrameStore {
  uint8_t pixels[kFramePixels] = {};
  std::atomic<uint64_t> generation{0};
  // Rows drawn on since the window last copied them. The flag is stored after the pixel with
  // release, so a copy made after taking the flag (acquire) holds the pixel.
  std::atomic<bool> drawn_rows[kFrameHeight] = {};
  std::atomic<bool> wake_wanted{false};
  std::atomic<void (*)(void* context)> wake_hook{nullptr};
  std::atomic<void*> wake_context{nullptr};  // stored before the hook, handed to it
};

struct GraphicsState {
  struct Drawing {
    int left = 0, top = 0, right = kScreenWidth - 1, bottom = kScreenHeight - 1;  // viewport
    bool clip = true;
    int x = 0, y = 0;  // current position, relative to the viewport
    int colour = 15;
    int background = 0;
    int font = kDefaultFont;
    int size = 1;
    int direction = kHorizDir;
  };
  Drawing drawing;
  int last_error = kGrOk;
  int driver_fault = 0;  // registration faults set by tests
  int font_fault = 0;
  std::string screenshot_on_close;  // written by CloseGraph ("": none)
};

}  // namespace pc
