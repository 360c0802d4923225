// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window: shows the framebuffer integer-scaled and crisp, turns key presses into DOS
// key codes for the keyboard buffer, saves screenshots on F12 and hands a close request to
// whoever opened it. Runs on the OS main thread; the program's main line draws on its own thread.
#include "platform/host/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/cp437.h"
#include "platform/host/window_title.h"
#include "platform/video/framebuffer.h"
#include "platform/video/icon.h"
#include "platform/video/screenshot.h"

namespace {

SDL_Window* window = nullptr;
// The framebuffer in the window surface's pixel format, at scale 1; scaled into the window
// surface rectangle by rectangle, so a frame that changed in a few pixels costs a few pixels.
SDL_Surface* frame = nullptr;
uint32_t mapped[16] = {};
SDL_Surface* last_target = nullptr;
int last_width = 0, last_height = 0;
uint64_t presented_generation = 0;
bool presented_once = false;
std::chrono::steady_clock::time_point last_present;
// Frames follow each other at 30 a second at the most (slower on a slower display): a sweep
// grows by a few points a frame, and each present costs the display server a round trip.
constexpr std::chrono::milliseconds kShortestFrame{33};
std::chrono::milliseconds frame_interval = kShortestFrame;
constexpr std::chrono::milliseconds kIdleLook{250};
Uint32 wake_event = 0;

// Called on the drawing thread by the first change after the window went idle.
void WakeWindow() {
  SDL_Event event{};
  event.type = wake_event;
  SDL_PushEvent(&event);
}
std::atomic<void (*)()> close_handler{nullptr};
std::vector<uint8_t> pixels(kFramePixels);
std::vector<uint8_t> shown(kFramePixels);  // what the window shows, in palette indices

// The largest whole scale at which 640 x 480 fits the desktop, leaving room for the frame.
int FittingScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int scale = 1;
  while (kFrameWidth * (scale + 1) <= usable.w && kFrameHeight * (scale + 1) + 40 <= usable.h)
    ++scale;
  return scale;
}

// The next free fqm-shot-N.png in the current folder.
std::string NextShotName() {
  for (int n = 1;; ++n) {
    std::string name = "fqm-shot-" + std::to_string(n) + ".png";
    std::error_code ignored;
    if (!std::filesystem::exists(name, ignored)) return name;
  }
}

void TakeShot() {
  const std::string name = NextShotName();
  std::string error;
  if (!SaveScreenshot(name, error))
    std::fprintf(stderr, "fqm: screenshot %s: %s\n", name.c_str(), error.c_str());
}

// Keys that give no text: cursor and function keys as 0 + PC scan code, the control keys as
// their byte. Returns false for keys that come as text input (or not at all).
bool PushNonTextKey(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      PushKey(13);
      return true;
    case SDLK_ESCAPE:
      PushKey(27);
      return true;
    case SDLK_BACKSPACE:
      PushKey(8);
      return true;
    case SDLK_TAB:
      if (shift) {
        PushExtendedKey(15);
      } else {
        PushKey(9);
      }
      return true;
    default:
      break;
  }
  struct Scan {
    SDL_Keycode sym;
    uint8_t scan;
  };
  static const Scan kScans[] = {
      {SDLK_UP, 72},       {SDLK_DOWN, 80}, {SDLK_LEFT, 75}, {SDLK_RIGHT, 77},  {SDLK_PAGEUP, 73},
      {SDLK_PAGEDOWN, 81}, {SDLK_HOME, 71}, {SDLK_END, 79},  {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
      {SDLK_F1, 59},       {SDLK_F2, 60},   {SDLK_F3, 61},   {SDLK_F4, 62},     {SDLK_F5, 63},
      {SDLK_F6, 64},       {SDLK_F7, 65},   {SDLK_F8, 66},   {SDLK_F9, 67},     {SDLK_F10, 68},
      {SDLK_F11, 133},
  };
  for (const Scan& s : kScans) {
    if (key.sym == s.sym) {
      PushExtendedKey(s.scan);
      return true;
    }
  }
  // Without Num Lock the keypad is the cursor block.
  if ((key.mod & KMOD_NUM) == 0) {
    static const Scan kKeypad[] = {
        {SDLK_KP_8, 72}, {SDLK_KP_2, 80}, {SDLK_KP_4, 75}, {SDLK_KP_6, 77}, {SDLK_KP_9, 73},
        {SDLK_KP_3, 81}, {SDLK_KP_7, 71}, {SDLK_KP_1, 79}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
    };
    for (const Scan& s : kKeypad) {
      if (key.sym == s.sym) {
        PushExtendedKey(s.scan);
        return true;
      }
    }
  }
  // Ctrl with a letter gives its control code, as on the PC; SDL sends no text for it.
  if ((key.mod & KMOD_CTRL) != 0 && (key.mod & KMOD_ALT) == 0 && key.sym >= SDLK_a &&
      key.sym <= SDLK_z) {
    PushKey(static_cast<uint8_t>(key.sym - SDLK_a + 1));
    return true;
  }
  return false;
}

// Typed text in the user's layout: each character as its code page 437 byte; characters that
// code page 437 lacks are dropped.
void PushText(const char* utf8) {
  const std::string text = utf8;
  for (size_t i = 0; i < text.size();) {
    unsigned code_point = 0;
    const size_t length = DecodeUtf8(text, i, code_point);
    i += length == 0 ? 1 : length;  // a broken sequence is passed over byte by byte
    if (length == 0 || code_point < 0x20 || code_point == 0x7F) continue;
    const uint8_t byte = UnicodeToCp437(code_point);
    if (byte != 0) PushKey(byte);
  }
}

// Makes `frame` match the window surface's format, with the palette mapped to it.
bool PrepareFrame(SDL_Surface* target) {
  if (frame != nullptr && frame->format->format == target->format->format) return true;
  if (frame != nullptr) SDL_FreeSurface(frame);
  frame = SDL_CreateRGBSurfaceWithFormat(0, kFrameWidth, kFrameHeight, 32, target->format->format);
  if (frame == nullptr || frame->format->BytesPerPixel != 4) {
    if (frame != nullptr) SDL_FreeSurface(frame);
    frame =
        SDL_CreateRGBSurfaceWithFormat(0, kFrameWidth, kFrameHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  if (frame == nullptr) return false;
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = PaletteColour(i);
    mapped[i] = SDL_MapRGB(frame->format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  }
  return true;
}

// The box of pixels in which `pixels` differs from `shown` among the rows drawn on; false
// when they are the same.
bool ChangedBox(const bool* rows, SDL_Rect& box) {
  int left = kFrameWidth, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < kFrameHeight; ++y) {
    if (!rows[y]) continue;
    const uint8_t* now = pixels.data() + y * kFrameWidth;
    const uint8_t* before = shown.data() + y * kFrameWidth;
    if (std::memcmp(now, before, kFrameWidth) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = 0;
    while (now[x] == before[x]) ++x;
    left = std::min(left, x);
    x = kFrameWidth - 1;
    while (now[x] == before[x]) --x;
    right = std::max(right, x);
  }
  if (top < 0) return false;
  box = {left, top, right - left + 1, bottom - top + 1};
  return true;
}

// The program's icon on the window, for the title bar and the task switcher.
void SetIcon() {
  constexpr int kIconSize = 64;
  std::vector<uint32_t> pixels = IconArgb(kIconSize);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32,
                                                         kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

void OnWindowClose(void (*handler)()) {
  close_handler.store(handler);
}

bool OpenWindow(const WindowSetup& setup, std::string* no_window) {
  std::string ignored;
  std::string& why = no_window != nullptr ? *no_window : ignored;
  const char* driver_asked = std::getenv("SDL_VIDEODRIVER");
#if defined(__unix__) && !defined(__APPLE__)
  // Without a display server to reach, a window would only show on a driver asked for.
  auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name) != '\0'; };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && (driver_asked == nullptr || !*driver_asked)) {
    why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
#endif
  // The machine handles the terminating signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window surface goes straight to the display (shared memory on X11): a few changed
  // pixels cost a few pixels, where a renderer would redraw the whole window each frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = std::string("no display (") + SDL_GetError() + ")";
    return false;
  }
  // Drivers that draw into memory only: a window there would never be seen nor closed.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    why = std::string("no display (the video driver ") + driver + " shows nothing)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return false;
  }
  const int scale = setup.scale > 0 ? setup.scale : FittingScale();
  window = SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kFrameWidth * scale, kFrameHeight * scale, SDL_WINDOW_RESIZABLE);
  SDL_Surface* target = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (target == nullptr || !PrepareFrame(target)) {
    CloseWindow();
    return false;
  }
  SetWindowTitle(window, setup.title);
  SDL_SetWindowMinimumSize(window, kFrameWidth, kFrameHeight);
  SetIcon();
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
      mode.refresh_rate > 0) {
    frame_interval = std::max(kShortestFrame, std::chrono::milliseconds(1000 / mode.refresh_rate));
  }
  SDL_StartTextInput();
  wake_event = SDL_RegisterEvents(1);
  if (wake_event != static_cast<Uint32>(-1)) SetFrameWakeHook(WakeWindow);
  presented_once = false;
  PresentFrame(true);
  return true;
}

bool PresentFrame(bool force) {
  if (window == nullptr) return false;
  const uint64_t generation = FrameGeneration();
  if (!force && presented_once && generation == presented_generation) return false;
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr || !PrepareFrame(target)) return false;
  // A new or resized window surface is drawn whole; otherwise only what changed.
  const bool whole = force || !presented_once || target != last_target || target->w != last_width ||
                     target->h != last_height;
  bool rows[kFrameHeight];
  const bool drawn = CopyDrawnRows(pixels.data(), rows);
  if (whole) CopyFrameBuffer(pixels.data());
  SDL_Rect box{0, 0, kFrameWidth, kFrameHeight};
  if (!whole && (!drawn || !ChangedBox(rows, box))) {
    presented_generation = generation;
    return false;
  }
  for (int y = box.y; y < box.y + box.h; ++y) {
    uint32_t* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(frame->pixels) + y * frame->pitch);
    const uint8_t* source = pixels.data() + y * kFrameWidth;
    for (int x = box.x; x < box.x + box.w; ++x) row[x] = mapped[source[x] & 15];
    std::memcpy(shown.data() + y * kFrameWidth + box.x, source + box.x, static_cast<size_t>(box.w));
  }
  // The largest whole scale that fits, centred, black around it.
  const int scale = std::max(1, std::min(target->w / kFrameWidth, target->h / kFrameHeight));
  const int left = (target->w - kFrameWidth * scale) / 2;
  const int top = (target->h - kFrameHeight * scale) / 2;
  if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  SDL_Rect to{left + box.x * scale, top + box.y * scale, box.w * scale, box.h * scale};
  if (scale == 1) {
    SDL_BlitSurface(frame, &box, target, &to);
  } else {
    SDL_BlitScaled(frame, &box, target, &to);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window);
  } else {
    SDL_UpdateWindowSurfaceRects(window, &to, 1);
  }
  last_target = target;
  last_width = target->w;
  last_height = target->h;
  presented_generation = generation;
  presented_once = true;
  last_present = std::chrono::steady_clock::now();
  return true;
}

void HandleWindowEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_F12) {
        if (event.key.repeat == 0) TakeShot();
        return;
      }
      PushNonTextKey(event.key.keysym);
      return;
    case SDL_TEXTINPUT:
      PushText(event.text.text);
      return;
    case SDL_QUIT:
      if (void (*handler)() = close_handler.load()) handler();
      return;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        PresentFrame(true);
      }
      return;
    default:
      return;
  }
}

void RunWindowFor(uint32_t milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (milliseconds == 0 || Clock::now() < end) {
    // Events come at once. While the picture changes, frames follow at display rate at the
    // most; when it stands still, the next drawing operation wakes the loop, and a slow look
    // now and then covers a wake-up lost in a race.
    int wait = static_cast<int>(kIdleLook.count());
    if (FrameGeneration() != presented_generation) {
      // A frame is due anyway: no wake-up is needed until then.
      const auto due = last_present + frame_interval;
      wait = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
      if (wait < 0) wait = 0;
    } else {
      WakeOnNextChange();
      if (FrameGeneration() != presented_generation) wait = 0;  // changed while arming
    }
    if (milliseconds != 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      wait = std::min(wait, std::max(0, static_cast<int>(left)));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait)) {
      HandleWindowEvent(event);
      while (SDL_PollEvent(&event)) HandleWindowEvent(event);
    }
    if (Clock::now() >= last_present + frame_interval) PresentFrame();
  }
}

void RunWindow() {
  if (window == nullptr) return;
  RunWindowFor(0);
}

bool ShowMessageBox(const std::string& text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "fqm", text.c_str(), window) == 0;
}

void CloseWindow() {
  SetFrameWakeHook(nullptr);
  if (frame != nullptr) SDL_FreeSurface(frame);
  if (window != nullptr) SDL_DestroyWindow(window);
  frame = nullptr, window = nullptr, last_target = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}
