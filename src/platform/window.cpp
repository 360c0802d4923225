// The SDL2 window: shows the framebuffer integer-scaled and crisp, turns key presses into DOS
// key codes for the keyboard buffer, saves screenshots on F12 and passes a close request on
// as Escape. Runs on the OS main thread; the program's main line draws on its own thread.
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/framebuffer.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/serial_machine.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
uint64_t presented_generation = 0;
bool presented_once = false;
std::chrono::steady_clock::time_point last_present;
std::chrono::milliseconds frame_interval{16};
constexpr std::chrono::milliseconds kIdleLook{250};
Uint32 wake_event = 0;

// Called on the drawing thread by the first change after the window went idle.
void WakeWindow() {
  SDL_Event event{};
  event.type = wake_event;
  SDL_PushEvent(&event);
}
int close_requests = 0;
std::vector<uint8_t> pixels(kFramePixels);

// The largest whole scale at which 640 x 480 fits the desktop, leaving room for the frame.
int FittingScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int scale = 1;
  while (kScreenWidth * (scale + 1) <= usable.w && kScreenHeight * (scale + 1) + 40 <= usable.h)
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
void PushText(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    unsigned code_point = *p;
    int length = 1;
    if (*p >= 0xF0 && *p < 0xF8) {
      length = 4, code_point = *p & 0x07;
    } else if (*p >= 0xE0) {
      length = 3, code_point = *p & 0x0F;
    } else if (*p >= 0xC0) {
      length = 2, code_point = *p & 0x1F;
    } else if (*p >= 0x80) {
      ++p;  // a stray continuation byte
      continue;
    }
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      if ((p[k] & 0xC0) != 0x80) {
        valid = false;
        length = k;
        break;
      }
      code_point = (code_point << 6) | (p[k] & 0x3F);
    }
    p += length;
    if (!valid || code_point < 0x20 || code_point == 0x7F) continue;
    const uint8_t byte = UnicodeToCp437(code_point);
    if (byte != 0) PushKey(byte);
  }
}

void Convert(uint32_t* out, int pitch) {
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = 0xFF000000u | PaletteColour(i);
  CopyFrameBuffer(pixels.data());
  for (int y = 0; y < kScreenHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + y * pitch);
    const uint8_t* source = pixels.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = palette[source[x] & 15];
  }
}

}  // namespace

std::string WindowTitle() {
  return "fqm \xE2\x80\x94 COM1: " + ComPortDescription(1) + ", COM2: " + ComPortDescription(2);
}

bool OpenWindow(const MachineOptions& options) {
  if (options.headless) return false;
  // The machine handles SIGINT and SIGTERM itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  const int scale = options.scale > 0 ? options.scale : FittingScale();
  window = SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer != nullptr) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kScreenWidth, kScreenHeight);
  }
  if (texture == nullptr) {
    CloseWindow();
    return false;
  }
  SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
  SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
      mode.refresh_rate > 0) {
    frame_interval = std::chrono::milliseconds(1000 / mode.refresh_rate);
  }
  SDL_StartTextInput();
  wake_event = SDL_RegisterEvents(1);
  if (wake_event != static_cast<Uint32>(-1)) SetFrameWakeHook(WakeWindow);
  close_requests = 0;
  presented_once = false;
  PresentFrame(true);
  OpenSpeaker();
  return true;
}

bool PresentFrame(bool force) {
  if (renderer == nullptr) return false;
  const uint64_t generation = FrameGeneration();
  if (!force && presented_once && generation == presented_generation) return false;
  void* target = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &target, &pitch) != 0) return false;
  Convert(static_cast<uint32_t*>(target), pitch);
  SDL_UnlockTexture(texture);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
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
      // The first close lets the program end in order; a second one ends it at once.
      if (++close_requests == 1) {
        TypeEscapeNow();
      } else {
        ExitProgram(130);
      }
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
    WakeOnNextChange();
    if (FrameGeneration() != presented_generation) {
      const auto due = last_present + frame_interval;
      wait = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
      if (wait < 0) wait = 0;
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
  if (renderer == nullptr) return;
  RunWindowFor(0);
}

void CloseWindow() {
  SetFrameWakeHook(nullptr);
  CloseSpeaker();
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  texture = nullptr, renderer = nullptr, window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}
