// SPDX-License-Identifier: GPL-2.0-or-later
// A virtual X display (Xvfb) for tests of the real window, with the X tools that play the
// user: xdotool for keys, ImageMagick's import for a picture of the window.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_support.h"

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number; see available().
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False, with the reason, when Xvfb or a tool is missing or the server did not start.
  bool available() const { return pid_ > 0; }
  int pid() const { return pid_; }  // the X server's
  const std::string& why_not() const { return why_not_; }
  const std::string& name() const { return name_; }  // ":N"

  // Runs xdotool with `args` on this display; its standard output without the line end.
  std::string Xdotool(const std::vector<std::string>& args);
  // A picture of window `id` as a PNG file; false if it could not be taken.
  bool PictureOfWindow(const std::string& id, const std::string& file);
  // What a window manager sends when the user closes the window (WM_DELETE_WINDOW).
  bool RequestClose(const std::string& id);
  // Asks the window manager to maximise window `id`, as its maximise button does.
  bool Maximise(const std::string& id);
  // Window property `name` of window `id` ("root" for the root window): its bytes, and the name of
  // its type in `type`
  // ("" when the window has no such property).
  std::string Property(const std::string& id, const std::string& name, std::string& type);
  // The id of a window whose name (_NET_WM_NAME, which is UTF-8 whatever the encoding of
  // WM_NAME) is `name`, or begins with it when `prefix`, once there is one and it is shown (for
  // `seconds` at most); "" when none came.
  std::string WindowNamed(const std::string& name, bool prefix = false, int seconds = 10);
  // Ends the server with `signal` (SIGTERM: shut down, as at log-out; SIGKILL: gone at once, as
  // a dropped connection), and waits until it has ended.
  void Stop(int signal);
  // Starts a window manager (openbox) on the display, for what only a window manager does
  // (fullscreen); false, with the reason in why_not(), when none could be started.
  bool StartWindowManager();

 private:
  RunResult Tool(const std::string& program, const std::vector<std::string>& args);
  bool SendClientMessage(const std::string& id, const char* type,
                         const std::vector<const char*>& data, bool to_root);

  int pid_ = -1;
  bool stopped_ = false;
  int manager_pid_ = -1;
  std::unique_ptr<TempDir> manager_home_;
  std::string name_;
  std::string display_before_;
  std::string why_not_;
  std::string xdotool_, import_;
};
