// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window: shows the framebuffer fitted into the window, passes key presses on as DOS
// key codes, toggles fullscreen on F11 and Alt+Enter, saves screenshots on F12 and hands a close
// request to whoever opened it. Runs on the OS main thread; the program's main line draws on
// its own thread.
#include "platform/host/desktop/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/host/desktop/message_box.h"
#include "platform/host/desktop/video_start.h"
#include "platform/host/desktop/window_icon.h"
#include "platform/host/desktop/window_keys.h"
#include "platform/host/desktop/window_title.h"
#include "platform/host/desktop/x11_lost_display.h"
#include "platform/host/system/folder.h"
#include "platform/video/framebuffer.h"
#include "platform/video/picture_fit.h"
#include "platform/video/screenshot.h"

namespace {

using Clock = std::chrono::steady_clock;

SDL_Window* window = nullptr;
// Where the picture is drawn: the window surface itself when its pixels are four 8-bit
// channels, else a surface of that kind which is then blitted (converted) to the window.
SDL_Surface* staging = nullptr;
uint32_t mapped[16] = {};
PictureScaler scaler;
PictureRect fit;
SDL_Surface* last_target = nullptr;
int last_width = 0, last_height = 0;
uint64_t presented_generation = 0;
bool presented_once = false;
Clock::time_point last_present;
// Frames follow each other at 30 a second at the most (slower on a slower display): a sweep
// grows by a few points a frame, and each present costs the display server a round trip.
constexpr std::chrono::milliseconds kShortestFrame{33};
std::chrono::milliseconds frame_interval = kShortestFrame;
constexpr std::chrono::milliseconds kIdleLook{250};
Uint32 wake_event = 0;
std::string title;  // UTF-8
// When the title is next due to change (a note's time up).
Clock::time_point title_due = Clock::time_point::max();
// Fullscreen was entered from a maximised window, which leaving it gives back.
bool full_from_maximised = false;

// Called on the drawing thread by the first change after the window went idle.
void WakeWindow() {
  SDL_Event event{};
  event.type = wake_event;
  SDL_PushEvent(&event);
}
std::atomic<void (*)()> close_handler{nullptr};
void (*display_lost_handler)() = nullptr;  // set before the window opens
std::atomic<void (*)(int, int)> click_handler{nullptr};
std::vector<uint8_t> pixels(kFramePixels);
std::vector<uint8_t> shown(kFramePixels);  // what the window shows, in palette indices

// The next free fqm-shot-N.png in the current folder.
std::string NextShotName() {
  for (int n = 1;; ++n) {
    std::string name = "fqm-shot-" + std::to_string(n) + ".png";
    std::error_code ignored;
    if (!std::filesystem::exists(name, ignored)) return name;
  }
}

// F12: the screen to the next fqm-shot-N.png, said as a file saved.
void TakeShot() {
  const std::string name = NextShotName();
  std::string error;
  if (!SaveScreenshot(name, error)) {
    std::fprintf(stderr, "fqm: screenshot %s: %s\n", name.c_str(), error.c_str());
    return;
  }
  SaySaved(name);
}

// Fullscreen and back to the state it was entered from: a maximised window is maximised again
// (SDL alone gives back the size it had before it was maximised).
void ToggleFullscreen() {
  if (window == nullptr) return;
  const Uint32 flags = SDL_GetWindowFlags(window);
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    full_from_maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(window, 0);
  if (full_from_maximised) SDL_MaximizeWindow(window);
  full_from_maximised = false;
}

// The keys that belong to the window rather than the PC: F11 and Alt+Enter (fullscreen), F12
// (screenshot). Held down, they act once.
bool WindowKey(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool alt_enter = (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) &&
                         (key.keysym.mod & KMOD_ALT) != 0 && (key.keysym.mod & KMOD_CTRL) == 0;
  if (sym != SDLK_F11 && sym != SDLK_F12 && !alt_enter) return false;
  if (key.repeat != 0) return true;
  if (sym == SDLK_F12) {
    TakeShot();
  } else {
    ToggleFullscreen();
  }
  return true;
}

// Whether the surface's pixels are four 8-bit channels, which the picture is drawn in.
bool FourChannels(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 &&
         format->Bloss == 0 && format->Rshift % 8 == 0 && format->Gshift % 8 == 0 &&
         format->Bshift % 8 == 0;
}

// Makes ready to draw on `target`: the staging surface where one is needed, the palette in
// the pixel format drawn in, and the picture's place and mixing for the window's size.
bool PrepareTarget(SDL_Surface* target) {
  if (staging != nullptr) SDL_FreeSurface(staging);
  staging = nullptr;
  if (!FourChannels(target->format)) {
    staging = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (staging == nullptr) return false;
  }
  const SDL_PixelFormat* format = staging != nullptr ? staging->format : target->format;
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = PaletteColour(i);
    mapped[i] = SDL_MapRGB(format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  }
  fit = FitPicture(target->w, target->h);
  scaler.Prepare(fit.width, fit.height);
  return true;
}

// Draws the picture pixels of `reach` (picture coordinates) on the window surface.
void DrawPicture(SDL_Surface* target, const PictureRect& reach) {
  SDL_Surface* canvas = staging != nullptr ? staging : target;
  if (SDL_MUSTLOCK(canvas) && SDL_LockSurface(canvas) != 0) return;
  uint8_t* origin = static_cast<uint8_t*>(canvas->pixels) + fit.y * canvas->pitch + fit.x * 4;
  scaler.Draw(pixels.data(), mapped, reach, origin, canvas->pitch);
  if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
  if (staging != nullptr) {
    SDL_Rect rect{fit.x + reach.x, fit.y + reach.y, reach.width, reach.height};
    SDL_BlitSurface(staging, &rect, target, &rect);
  }
}

}  // namespace

void OnWindowClose(void (*handler)()) {
  close_handler.store(handler);
}

void OnDisplayLost(void (*handler)()) {
  display_lost_handler = handler;
}

void RequestWindowClose() {
  if (void (*handler)() = close_handler.load()) handler();
}

bool OpenWindow(const WindowSetup& setup, std::string* no_window) {
  std::string ignored;
  std::string& why = no_window != nullptr ? *no_window : ignored;
  if (!StartVideo(why)) return false;
  const int fitting = FittingScale();
  int scale = setup.scale > 0 ? setup.scale : fitting;
  if (scale > fitting) {
    std::fprintf(stderr, "fqm: --scale %d does not fit the screen; the window takes scale %d\n",
                 scale, fitting);
    scale = fitting;
  }
  // Made hidden and shown once its title, icon and least size are set: the window manager takes
  // it on with all of them.
  window = SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kFrameWidth * scale, kFrameHeight * scale,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    why = std::string("no window (") + SDL_GetError() + ")";
    CloseWindow();
    return false;
  }
  title = setup.title;
  SetWindowTitle(window, title);
  // Smaller windows show the picture smaller, still whole.
  SDL_SetWindowMinimumSize(window, kFrameWidth / 4, kFrameHeight / 4);
  SetWindowIcons(window);
  SDL_ShowWindow(window);
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr || !PrepareTarget(target)) {
    CloseWindow();
    return false;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
      mode.refresh_rate > 0) {
    frame_interval = std::max(kShortestFrame, std::chrono::milliseconds(1000 / mode.refresh_rate));
  }
  SDL_StartTextInput();
  wake_event = SDL_RegisterEvents(1);
  if (wake_event != static_cast<Uint32>(-1)) SetFrameWakeHook(WakeWindow);
  WatchForLostDisplay(display_lost_handler);
  presented_once = false;
  PresentFrame(true);
  return true;
}

bool PresentFrame(bool force) {
  if (window == nullptr) return false;
  const uint64_t generation = FrameGeneration();
  if (!force && presented_once && generation == presented_generation) return false;
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr || target->w < 1 || target->h < 1) return false;
  // A new or resized window surface is drawn whole; otherwise only what changed.
  const bool whole = force || !presented_once || target != last_target || target->w != last_width ||
                     target->h != last_height;
  if (whole && !PrepareTarget(target)) return false;
  bool rows[kFrameHeight];
  const bool drawn = CopyDrawnRows(pixels.data(), rows);
  if (whole) CopyFrameBuffer(pixels.data());
  PictureRect box{0, 0, kFrameWidth, kFrameHeight};
  if (!whole && (!drawn || !ChangedBox(pixels.data(), shown.data(), rows, box))) {
    presented_generation = generation;
    return false;
  }
  for (int y = box.y; y < box.y + box.height; ++y) {
    std::memcpy(shown.data() + y * kFrameWidth + box.x, pixels.data() + y * kFrameWidth + box.x,
                static_cast<size_t>(box.width));
  }
  if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  const PictureRect reach = scaler.Reach(box);
  DrawPicture(target, reach);
  if (whole) {
    SDL_UpdateWindowSurface(window);
  } else {
    SDL_Rect rect{fit.x + reach.x, fit.y + reach.y, reach.width, reach.height};
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
  }
  last_target = target;
  last_width = target->w;
  last_height = target->h;
  presented_generation = generation;
  presented_once = true;
  last_present = Clock::now();
  return true;
}

void HandleWindowEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (!WindowKey(event.key)) WindowKeyDown(event.key.keysym);
      return;
    case SDL_KEYUP:
      WindowKeyUp(event.key.keysym);
      return;
    case SDL_TEXTINPUT:
      WindowTextInput(event.text.text);
      return;
    case SDL_QUIT:
      RequestWindowClose();
      return;
    case SDL_MOUSEBUTTONDOWN: {  // a left click, in picture coordinates, to whoever asked
      int x = event.button.x, y = event.button.y;
      void (*handler)(int, int) = click_handler.load();
      if (handler && event.button.button == SDL_BUTTON_LEFT && PicturePoint(fit, x, y)) {
        handler(x, y);
      }
      return;
    }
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
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  const auto until = [](Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
    return std::max(0, static_cast<int>(left.count()));
  };
  while (milliseconds == 0 || Clock::now() < end) {
    // Events come at once. While the picture changes, frames follow at display rate at the
    // most; when it stands still, the next drawing operation wakes the loop, and a slow look
    // now and then covers a wake-up lost in a race.
    int wait = static_cast<int>(kIdleLook.count());
    if (FrameGeneration() != presented_generation) {
      // A frame is due anyway: no wake-up is needed until then.
      wait = until(last_present + frame_interval);
    } else {
      WakeOnNextChange();
      if (FrameGeneration() != presented_generation) wait = 0;  // changed while arming
    }
    if (milliseconds != 0) wait = std::min(wait, until(end));
    if (title_due != Clock::time_point::max()) wait = std::min(wait, until(title_due));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait)) {
      HandleWindowEvent(event);
      while (SDL_PollEvent(&event)) HandleWindowEvent(event);
    }
    if (Clock::now() >= last_present + frame_interval) PresentFrame();
    title_due = UpdateTitle(window, title, Clock::now());
  }
}

void RunWindow() {
  if (window == nullptr) return;
  RunWindowFor(0);
}

bool ShowMessageBox(const std::string& text) {
  return ShowHostMessageBox(WrapText(text), window);
}

void ShowTitleNote(const std::string& note, bool lasting) {
  PostTitleNote(note, lasting);
  if (window != nullptr && wake_event != static_cast<Uint32>(-1)) WakeWindow();
}

void SaySaved(const std::string& file) {
  const std::string full = FullPath(file);
  const size_t cut = full.find_last_of(kFolderSeparators);
  const std::string said = cut == std::string::npos ? "saved " + full
                                                    : "saved " + full.substr(cut + 1) + " in " +
                                                          full.substr(0, cut == 0 ? 1 : cut);
  std::fprintf(stderr, "fqm: %s\n", said.c_str());
  ShowTitleNote(said, false);
}

void OnPictureClick(void (*handler)(int x, int y)) {
  click_handler.store(handler);
}

void ChangeWindowTitle(const std::string& text) {
  QueueWindowTitle(text);
  if (wake_event != 0 && wake_event != static_cast<Uint32>(-1)) WakeWindow();
}

void ResizeWindow(int width, int height) {
  if (window != nullptr) SDL_SetWindowSize(window, width, height);
}

void CloseWindow() {
  SetFrameWakeHook(nullptr);
  if (staging != nullptr) SDL_FreeSurface(staging);
  if (window != nullptr) SDL_DestroyWindow(window);
  staging = nullptr, window = nullptr, last_target = nullptr;
  title_due = Clock::time_point::max();
  full_from_maximised = false;
  ResetTitleNotes();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}
