// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes: the text wrapped to lines a screen holds, in a box titled "fqm" that carries
// the program's icon and window class (on X11 a box of the program's own, drawn in its screen
// font and colours; elsewhere, and where that cannot be had, SDL's).
#pragma once
#include <SDL.h>

#include <cstddef>
#include <string>

namespace pc {

// About how many characters a line of a box holds.
constexpr size_t kBoxLineLength = 70;

// `text` (UTF-8) in lines of `width` characters at most: lines break at blanks, and a word longer
// than a line (a path, say) after a folder separator where one is near the end, else in it.
// Line ends in the text stay; characters are counted, not bytes.
std::string WrapText(const std::string& text, size_t width = kBoxLineLength);

// The most lines a box shows: it fits any screen, the note on the rest included.
constexpr size_t kBoxMostLines = 24;
// `text` as a box shows it: wrapped (WrapText), and where that gives more than kBoxMostLines
// lines, the first of them and a last line that says how many more there are and where they
// went. Only as much of the text is wrapped as those lines can hold, however long it is.
std::string BoxText(const std::string& text);

// Shows `text` (UTF-8, already wrapped) over `parent` (nullptr: none) and returns once the user
// has closed it; false when none could be shown.
bool ShowHostMessageBox(const std::string& text, SDL_Window* parent);

}  // namespace pc
