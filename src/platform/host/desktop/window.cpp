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

#include "platform/dos/console.h"
#include "platform/host/desktop/message_box.h"
#include "platform/host/desktop/video_start.h"
#include "platform/host/desktop/window_banner.h"
#include "platform/host/desktop/window_icon.h"
#include "platform/host/desktop/window_keys.h"
#include "platform/host/desktop/window_title.h"
#include "platform/host/desktop/window_waker.h"
#include "platform/host/desktop/x11_lost_display.h"
#include "platform/host/system/folder.h"
#include "platform/host/system/terminal_text.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"
#include "platform/video/framebuffer.h"
#include "platform/video/picture_fit.h"
#include "platform/video/screenshot.h"

namespace pc {

namespace {

using Steady = WindowState::Clock;

constexpr std::chrono::milliseconds kIdleLook{250};

// The steps of the window's thread, on the machine whose window it runs.
bool Present(Machine& m, bool force);
void Close(Machine& m);

// Called on the drawing thread by the first change after the window went idle, and by the
// title's notes, with the window's state: its waker passes it on (window_waker.h).
void WakeWindow(void* context) {
  WakeWindowSoon(static_cast<WindowState*>(context)->waker);
}

// The next free fqm-shot-N.png in the current folder.
std::string NextShotName() {
  for (int n = 1;; ++n) {
    std::string name = "fqm-shot-" + std::to_string(n) + ".png";
    std::error_code ignored;
    if (!std::filesystem::exists(name, ignored)) return name;
  }
}

// A note in the title of `w` (see ShowTitleNote).
void NoteInTitle(WindowState& w, const std::string& note, bool lasting) {
  PostTitleNote(w.title_notes, note, lasting);
  if (w.window != nullptr && w.wake_event != static_cast<Uint32>(-1)) WakeWindow(&w);
}

// `file` saved, said on standard error and in the title of `w` (see SaySaved).
void SaidSaved(WindowState& w, const std::string& file) {
  const std::string full = FullPath(file);
  const size_t cut = full.find_last_of(kFolderSeparators);
  const std::string said =
      cut == std::string::npos
          ? Tr("saved %s", {full})
          : Tr("saved %s in %s", {full.substr(cut + 1), full.substr(0, cut == 0 ? 1 : cut)});
  std::fprintf(stderr, "fqm: %s\n", TerminalText(said, kTerminalLineLimit).c_str());
  NoteInTitle(w, said, false);
}

// F12: the screen to the next fqm-shot-N.png, said as a file saved.
void TakeShot(Machine& m) {
  const std::string name = NextShotName();
  if (TakeScreenshot(m.frame, name)) SaidSaved(m.window, name);
}

// Fullscreen and back to the state it was entered from: a maximised window is maximised again
// (SDL alone gives back the size it had before it was maximised).
void ToggleFullscreen(WindowState& w) {
  if (w.window == nullptr) return;
  const Uint32 flags = SDL_GetWindowFlags(w.window);
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    w.full_from_maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(w.window, 0);
  if (w.full_from_maximised) SDL_MaximizeWindow(w.window);
  w.full_from_maximised = false;
}

// The keys that belong to the window rather than the PC: F11 and Alt+Enter (fullscreen), F12
// (screenshot). Held down, they act once.
bool WindowKey(Machine& m, const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool alt_enter = (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) &&
                         (key.keysym.mod & KMOD_ALT) != 0 && (key.keysym.mod & KMOD_CTRL) == 0;
  if (sym != SDLK_F11 && sym != SDLK_F12 && !alt_enter) return false;
  if (key.repeat != 0) return true;
  if (sym == SDLK_F12) {
    TakeShot(m);
  } else {
    ToggleFullscreen(m.window);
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
bool PrepareTarget(WindowState& w, SDL_Surface* target) {
  if (w.staging != nullptr) SDL_FreeSurface(w.staging);
  w.staging = nullptr;
  if (!FourChannels(target->format)) {
    w.staging =
        SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (w.staging == nullptr) return false;
  }
  const SDL_PixelFormat* format = w.staging != nullptr ? w.staging->format : target->format;
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = PaletteColour(i);
    w.mapped[i] = SDL_MapRGB(format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  }
  w.fit = FitPicture(target->w, target->h);
  w.scaler.Prepare(w.fit.width, w.fit.height);
  return true;
}

// Draws the picture pixels of `reach` (picture coordinates) on the window surface.
void DrawPicture(WindowState& w, SDL_Surface* target, const PictureRect& reach) {
  SDL_Surface* canvas = w.staging != nullptr ? w.staging : target;
  if (SDL_MUSTLOCK(canvas) && SDL_LockSurface(canvas) != 0) return;
  uint8_t* origin = static_cast<uint8_t*>(canvas->pixels) + w.fit.y * canvas->pitch + w.fit.x * 4;
  w.scaler.Draw(w.pixels.data(), w.mapped, reach, origin, canvas->pitch);
  if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
  if (w.staging != nullptr) {
    SDL_Rect rect{w.fit.x + reach.x, w.fit.y + reach.y, reach.width, reach.height};
    SDL_BlitSurface(w.staging, &rect, target, &rect);
  }
}

}  // namespace

void OnWindowClose(void (*handler)(Machine& machine)) {
  WindowState& w = CurrentMachine().window;
  w.close_handler.store(handler);
}

void OnDisplayLost(void (*handler)(Machine& machine)) {
  WindowState& w = CurrentMachine().window;
  w.display_lost_handler = handler;
}

void RequestWindowClose() {
  Machine& m = CurrentMachine();
  if (void (*handler)(Machine&) = m.window.close_handler.load()) handler(m);
}

HostResult OpenWindow(const WindowSetup& setup) {
  Machine& m = CurrentMachine();
  WindowState& w = m.window;
  if (HostResult started = StartVideo(); started.failed()) return started;
  const int fitting = FittingScale();
  int scale = setup.scale > 0 ? setup.scale : fitting;
  if (scale > fitting) {
    SayNoteFormatted(Tr("--scale %d does not fit the screen; the window takes scale %d"), scale,
                     fitting);
    scale = fitting;
  }
  // Made hidden and shown once its title, icon and least size are set: the window manager takes
  // it on with all of them.
  w.window = SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kFrameWidth * scale, kFrameHeight * scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (w.window == nullptr) {
    const HostResult refused{HostOp::kOpenWindow, "", 0, HostCodeKind::kVideoRefused,
                             SDL_GetError()};
    Close(m);
    return refused;
  }
  w.title = setup.title;
  SetWindowTitle(w.window, w.title);
  // Smaller windows show the picture smaller, still whole.
  SDL_SetWindowMinimumSize(w.window, kFrameWidth / 4, kFrameHeight / 4);
  SetWindowIcons(w.window);
  SDL_ShowWindow(w.window);
  SDL_Surface* target = SDL_GetWindowSurface(w.window);
  if (target == nullptr || !PrepareTarget(w, target)) {
    const HostResult refused{HostOp::kOpenWindow, "", 0, HostCodeKind::kVideoRefused,
                             SDL_GetError()};
    Close(m);
    return refused;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(w.window), &mode) == 0 &&
      mode.refresh_rate > 0) {
    w.frame_interval =
        std::max(kShortestFrame, std::chrono::milliseconds(1000 / mode.refresh_rate));
  }
  SDL_StartTextInput();
  w.wake_event = SDL_RegisterEvents(1);
  WatchForLostDisplay(w.lost_display, m, w.display_lost_handler);
  if (w.wake_event != static_cast<Uint32>(-1)) {
    StartWindowWaker(w.waker, w.wake_event, w.lost_display);
    SetFrameWakeHook(m.frame, WakeWindow, &w);
  }
  w.presented_once = false;
  Present(m, true);
  return {};
}

namespace {

bool Present(Machine& m, bool force) {
  WindowState& w = m.window;
  if (w.window == nullptr) return false;
  const uint64_t generation = FrameGeneration(m.frame);
  if (!force && w.presented_once && generation == w.presented_generation) return false;
  SDL_Surface* target = SDL_GetWindowSurface(w.window);
  if (target == nullptr || target->w < 1 || target->h < 1) return false;
  // A new or resized window surface is drawn whole; otherwise only what changed.
  const bool whole = force || !w.presented_once || target != w.last_target ||
                     target->w != w.last_width || target->h != w.last_height;
  if (whole && !PrepareTarget(w, target)) return false;
  bool rows[kFrameHeight];
  const bool drawn = CopyDrawnRows(m.frame, w.pixels.data(), rows);
  if (whole) CopyFrameBuffer(m.frame, w.pixels.data());
  StampBanners(w.banners, w.pixels.data());
  PictureRect box{0, 0, kFrameWidth, kFrameHeight};
  if (!whole && (!drawn || !ChangedBox(w.pixels.data(), w.shown.data(), rows, box))) {
    w.presented_generation = generation;
    return false;
  }
  for (int y = box.y; y < box.y + box.height; ++y) {
    std::memcpy(w.shown.data() + y * kFrameWidth + box.x, w.pixels.data() + y * kFrameWidth + box.x,
                static_cast<size_t>(box.width));
  }
  if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  const PictureRect reach = w.scaler.Reach(box);
  DrawPicture(w, target, reach);
  if (whole) {
    SDL_UpdateWindowSurface(w.window);
  } else {
    SDL_Rect rect{w.fit.x + reach.x, w.fit.y + reach.y, reach.width, reach.height};
    SDL_UpdateWindowSurfaceRects(w.window, &rect, 1);
  }
  w.last_target = target;
  w.last_width = target->w;
  w.last_height = target->h;
  w.presented_generation = generation;
  w.presented_once = true;
  w.last_present = Steady::now();
  return true;
}

}  // namespace

bool PresentFrame(bool force) {
  return Present(CurrentMachine(), force);
}

namespace {

void HandleEvent(Machine& m, const SDL_Event& event) {
  WindowState& w = m.window;
  switch (event.type) {
    case SDL_KEYDOWN:
      if (!WindowKey(m, event.key)) WindowKeyDown(m.keyboard, w.pending_alt, event.key.keysym);
      return;
    case SDL_KEYUP:
      WindowKeyUp(m.keyboard, w.pending_alt, event.key.keysym);
      return;
    case SDL_TEXTINPUT:
      WindowTextInput(m.keyboard, w.pending_alt, event.text.text);
      return;
    case SDL_QUIT:
      if (void (*handler)(Machine&) = w.close_handler.load()) handler(m);
      return;
    case SDL_MOUSEBUTTONDOWN: {  // a left click, in picture coordinates, to whoever asked
      int x = event.button.x, y = event.button.y;
      void (*handler)(Machine&, int, int) = w.click_handler.load();
      if (handler && event.button.button == SDL_BUTTON_LEFT && PicturePoint(w.fit, x, y)) {
        handler(m, x, y);
      }
      return;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Present(m, true);
      }
      return;
    default:
      return;
  }
}

}  // namespace

void HandleWindowEvent(const SDL_Event& event) {
  HandleEvent(CurrentMachine(), event);
}

namespace {

void RunFor(Machine& m, uint32_t milliseconds) {
  WindowState& w = m.window;
  const Steady::time_point end = Steady::now() + std::chrono::milliseconds(milliseconds);
  const auto until = [](Steady::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Steady::now());
    return std::max(0, static_cast<int>(left.count()));
  };
  Steady::time_point banners_due = Steady::time_point::max();
  while (milliseconds == 0 || Steady::now() < end) {
    // Events come at once. While the picture changes, frames follow at display rate at the
    // most; when it stands still, the next drawing operation wakes the loop, and a slow look
    // now and then covers a wake-up lost in a race.
    int wait = static_cast<int>(kIdleLook.count());
    if (FrameGeneration(m.frame) != w.presented_generation) {
      // A frame is due anyway: no wake-up is needed until then.
      wait = until(w.last_present + w.frame_interval);
    } else {
      WakeOnNextChange(m.frame);
      if (FrameGeneration(m.frame) != w.presented_generation) wait = 0;  // changed while arming
    }
    if (milliseconds != 0) wait = std::min(wait, until(end));
    if (w.title_due != Steady::time_point::max()) wait = std::min(wait, until(w.title_due));
    if (banners_due != Steady::time_point::max()) wait = std::min(wait, until(banners_due));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait)) {
      HandleEvent(m, event);
      while (SDL_PollEvent(&event)) HandleEvent(m, event);
    }
    if (BannersChanged(m, Steady::now(), banners_due)) {
      Present(m, true);
    } else if (Steady::now() >= w.last_present + w.frame_interval) {
      Present(m, false);
    }
    w.title_due = UpdateTitle(w.title_notes, w.window, w.title, Steady::now());
  }
}

}  // namespace

void RunWindowFor(uint32_t milliseconds) {
  RunFor(CurrentMachine(), milliseconds);
}

void RunWindow() {
  Machine& m = CurrentMachine();
  if (m.window.window == nullptr) return;
  RunFor(m, 0);
}

bool ShowMessageBox(const std::string& text) {
  WindowState& w = CurrentMachine().window;
  return ShowHostMessageBox(BoxText(text), w.window);
}

void ShowTitleNote(WindowState& w, const std::string& note, bool lasting) {
  NoteInTitle(w, note, lasting);
}

void ShowTitleNote(const std::string& note, bool lasting) {
  NoteInTitle(CurrentMachine().window, note, lasting);
}

void SaySaved(const std::string& file) {
  SaidSaved(CurrentMachine().window, file);
}

void OnPictureClick(void (*handler)(Machine& machine, int x, int y)) {
  WindowState& w = CurrentMachine().window;
  w.click_handler.store(handler);
}

void ChangeWindowTitle(WindowState& w, const std::string& text) {
  QueueWindowTitle(w.title_notes, text);
  if (w.wake_event != 0 && w.wake_event != static_cast<Uint32>(-1)) WakeWindow(&w);
}

void ChangeWindowTitle(const std::string& text) {
  ChangeWindowTitle(CurrentMachine().window, text);
}

void ResizeWindow(int width, int height) {
  WindowState& w = CurrentMachine().window;
  if (w.window != nullptr) SDL_SetWindowSize(w.window, width, height);
}

namespace {

void Close(Machine& m) {
  WindowState& w = m.window;
  SetFrameWakeHook(m.frame, nullptr, nullptr);
  StopWindowWaker(w.waker, w.lost_display);
  StopWatchingForLostDisplay();
  if (w.staging != nullptr) SDL_FreeSurface(w.staging);
  if (w.window != nullptr) SDL_DestroyWindow(w.window);
  w.staging = nullptr, w.window = nullptr, w.last_target = nullptr;
  w.title_due = Steady::time_point::max();
  w.full_from_maximised = false;
  ResetTitleNotes(w.title_notes);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

}  // namespace

void CloseWindow() {
  Close(CurrentMachine());
}

}  // namespace pc
