// SPDX-License-Identifier: GPL-2.0-or-later
// What message boxes on every host share: the text wrapped to lines of about 70 characters.
#include "platform/host/desktop/message_box.h"

#include <algorithm>
#include <vector>

#include "platform/host/system/translate.h"

namespace pc {

namespace {

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

std::string Joined(const std::vector<std::string>& characters, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += characters[i];
  return text;
}

// One line of the text (no line end in it), wrapped.
std::string WrapLine(const std::vector<std::string>& line, size_t width) {
  std::string wrapped;
  size_t start = 0;
  while (line.size() - start > width) {
    // The last blank that ends a line of `width` characters, else the last folder separator in
    // it (a path breaks between its folders, never inside a name), else the line is cut at
    // `width`.
    size_t cut = std::string::npos;
    for (size_t i = start + width; i > start; --i) {
      if (line[i] == " ") {
        cut = i;
        break;
      }
    }
    if (cut != std::string::npos) {
      wrapped += Joined(line, start, cut) + "\n";
      start = cut + 1;
      continue;
    }
    size_t end = start + width;
    for (size_t i = start + width; i > start + 1; --i) {
      if (line[i - 1] == "/" || line[i - 1] == "\\") {
        end = i;
        break;
      }
    }
    wrapped += Joined(line, start, end) + "\n";
    start = end;
  }
  return wrapped + Joined(line, start, line.size());
}

}  // namespace

std::string WrapText(const std::string& text, size_t width) {
  if (width == 0) return text;
  std::string wrapped;
  std::vector<std::string> line;
  for (const std::string& c : Characters(text)) {
    if (c == "\n") {
      wrapped += WrapLine(line, width) + "\n";
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return wrapped + WrapLine(line, width);
}

std::string BoxText(const std::string& text) {
  // The first lines alone, each no longer than the box's lines can hold of it.
  size_t end = 0;
  for (size_t lines = 0; end < text.size() && lines < kBoxMostLines; ++lines) {
    const size_t line_end = text.find('\n', end);
    const size_t room = end + kBoxMostLines * kBoxLineLength * 4;
    if (line_end == std::string::npos || line_end >= room) {
      end = std::min(text.size(), room);
      break;
    }
    end = line_end + 1;
  }
  std::vector<std::string> lines;
  const std::string wrapped = WrapText(text.substr(0, end));
  for (size_t start = 0; start <= wrapped.size();) {
    const size_t line_end = std::min(wrapped.find('\n', start), wrapped.size());
    lines.push_back(wrapped.substr(start, line_end - start));
    start = line_end + 1;
  }
  if (!lines.empty() && lines.back().empty() && end < text.size()) lines.pop_back();
  // The lines after those: the rest of the wrapped part, and the lines of the text after it.
  size_t more = 0;
  if (end < text.size()) {
    more = 1 +
           static_cast<size_t>(std::count(text.begin() + static_cast<long>(end), text.end(), '\n'));
    if (text.back() == '\n') --more;
  }
  if (lines.size() + more <= kBoxMostLines) return wrapped;
  more += lines.size() - (kBoxMostLines - 1);
  lines.resize(kBoxMostLines - 1);
  std::string shown;
  for (const std::string& line : lines) shown += line + "\n";
  return shown + Tr("... %s more lines: the whole report is on standard output and standard error",
                    {std::to_string(more)});
}

}  // namespace pc
