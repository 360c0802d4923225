// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window: shows the framebuffer fitted into it, toggles fullscreen (F11, Alt+Enter),
// takes screenshots on F12, says where files went and passes its close button on; message
// boxes. It knows nothing of how the machine is wired: it is handed what it needs.
//
// The window is the front end (headless: none). It runs on the OS main thread; the program's
// main line draws on its own thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/system/host_result.h"

union SDL_Event;

namespace pc {

class Machine;       // machine_state.h
struct WindowState;  // window_state.h

struct WindowSetup {
  std::string title;  // UTF-8
  int scale = 0;      // 0 or larger than fits: the largest whole scale that fits the desktop
};

// Opens the window; the failure when no display or window could be had (the machine then runs
// headless): no DISPLAY or WAYLAND_DISPLAY to reach, a video driver that shows nothing (SDL's
// offscreen and dummy), or what SDL reports.
HostResult OpenWindow(const WindowSetup& setup);
// What a press of the close button asks for (the machine's quit unit); called on the window's
// thread at each press, with the machine whose window it is. The handlers below are handed it
// likewise.
void OnWindowClose(void (*handler)(Machine& machine));
// What a left click on the picture asks for, with the picture point (0-639, 0-479); called
// on the window's thread.
void OnPictureClick(void (*handler)(Machine& machine, int x, int y));
// Sets the title (UTF-8) of the window of `w`, or of the current machine, from any thread; the
// window takes it at its next turn.
void ChangeWindowTitle(WindowState& w, const std::string& text);
void ChangeWindowTitle(const std::string& text);
// A close of the window: what the close button does (any thread).
void RequestWindowClose();
// What a lost display asks for; called once, on the window's thread, which then stays held
// while the main line takes its orderly exit.
void OnDisplayLost(void (*handler)(Machine& machine));
// The window's event loop on the OS main thread; returns at once without a window.
void RunWindow();

// Turns one SDL event into keyboard buffer keys, fullscreen (F11, Alt+Enter), a screenshot
// (F12) or the close request.
void HandleWindowEvent(const SDL_Event& event);
// Presents the framebuffer if it changed since the last present (or `force`); true if it did.
bool PresentFrame(bool force = false);
// Runs the event loop until `milliseconds` have passed (RunWindow runs it for ever).
void RunWindowFor(uint32_t milliseconds);
// Shows `text` (UTF-8) in a message box titled "fqm" with the program's icon and window class,
// wrapped at about 70 characters a line, over the window where one is open, and returns once
// the user has closed it; false when none could be shown (no display).
bool ShowMessageBox(const std::string& text);
// Shows `note` in the title ("fqm — NOTE") of the window of `w`, or of the current machine, for
// two seconds, or for good when `lasting`. Any thread; nothing without a window.
void ShowTitleNote(WindowState& w, const std::string& note, bool lasting);
void ShowTitleNote(const std::string& note, bool lasting);
// Says that `file` (in the current folder unless a full path) was saved, with its full folder:
// one line on standard error, and the same for two seconds in the title.
void SaySaved(const std::string& file);
// Asks for a new size of the window, as a user would drag it (tests, benchmarks).
void ResizeWindow(int width, int height);
// Closes the window and leaves SDL (tests, benchmarks).
void CloseWindow();

}  // namespace pc
