// SPDX-License-Identifier: GPL-2.0-or-later
// Front ends: an SDL2 window on the OS main thread, or none (headless). The speaker.
#pragma once
#include <string>

struct MachineOptions;

// Opens the window unless headless was asked for; false when running headless (asked for, or
// no display could be opened).
bool OpenWindow(const MachineOptions& options);
// The window's event loop on the OS main thread; returns only if the window could not run.
void RunWindow();
// Writes the screen to `path` as CloseGraph runs ("" for none).
void SetScreenshotOnClose(const std::string& path);
