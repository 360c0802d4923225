// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside the program (a USB adapter's strings, a device or file name, another
// process's name, a host's error text) made fit to be printed to a terminal: every print of
// such text to standard output or error goes through TerminalText.
#pragma once
#include <cstddef>
#include <string>

namespace pc {

// How long one piece of outside text may be shown (a USB string has at most 126 characters).
constexpr size_t kTerminalFieldLimit = 160;
// How long a whole line that holds outside text may be shown: a path as long as a host allows
// and the sentence about it.
constexpr size_t kTerminalLineLimit = 4608;

// `text` as it may be shown on a terminal: control characters (C0, DEL, C1 and the bidirectional
// overrides) and bytes that are no UTF-8 are shown visibly, as \xNN or \uNNNN, so that no escape
// sequence reaches the terminal; a text longer than `limit` bytes is cut at a character and
// ends in "...". Line ends are shown as \x0A too: one call makes at most one line.
std::string TerminalText(const std::string& text, size_t limit = kTerminalFieldLimit);

}  // namespace pc
