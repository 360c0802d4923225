// SPDX-License-Identifier: GPL-2.0-or-later
// What message boxes on every host share: the text wrapped to lines of about 70 characters.
#include "platform/host/desktop/message_box.h"

#include <vector>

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

}  // namespace pc
