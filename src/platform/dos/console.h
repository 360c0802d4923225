// SPDX-License-Identifier: GPL-2.0-or-later
// The text console: the host's standard output stands for the DOS text screen.
#pragma once
#include <string>

// Clears a terminal; a file or pipe gets nothing.
void ClearConsole();
// Code page 437 text, shown in the host's encoding.
void WriteConsole(const std::string& text);
// Ends the console's line if the last text written did not, so what follows starts a line.
void EndConsoleLine();
