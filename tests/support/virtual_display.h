// SPDX-License-Identifier: GPL-2.0-or-later
// A virtual X display (Xvfb) for tests of the real window, with the X tools that play the
// user: xdotool for keys, ImageMagick's import for a picture of the window.
#pragma once
#include <string>
#include <vector>

#include "support/process.h"

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number; see available().
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False, with the reason, when Xvfb or a tool is missing or the server did not start.
  bool available() const { return pid_ > 0; }
  const std::string& why_not() const { return why_not_; }
  const std::string& name() const { return name_; }  // ":N"

  // Runs xdotool with `args` on this display; its standard output without the line end.
  std::string Xdotool(const std::vector<std::string>& args);
  // A picture of window `id` as a PNG file; false if it could not be taken.
  bool PictureOfWindow(const std::string& id, const std::string& file);
  // What a window manager sends when the user closes the window (WM_DELETE_WINDOW).
  bool RequestClose(const std::string& id);

 private:
  RunResult Tool(const std::string& program, const std::vector<std::string>& args);

  int pid_ = -1;
  std::string name_;
  std::string display_before_;
  std::string why_not_;
  std::string xdotool_, import_;
};
