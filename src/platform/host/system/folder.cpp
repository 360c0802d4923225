// SPDX-License-Identifier: GPL-2.0-or-later
// What both hosts share of the working folder: entering it, and reading the desktop's user dirs
// file.
#include "platform/host/system/folder.h"

#include <sstream>

namespace pc {

namespace {

// The value of a shell word in double quotes, as the file is written: backslash escapes the
// next character. False when the word is not one quoted string.
bool Unquote(const std::string& word, std::string& value) {
  if (word.size() < 2 || word.front() != '"') return false;
  value.clear();
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] == '\\' && i + 1 < word.size()) {
      value += word[++i];
    } else if (word[i] == '"') {
      return word.find_first_not_of(" \t", i + 1) == std::string::npos;
    } else {
      value += word[i];
    }
  }
  return false;
}

}  // namespace

std::string DocumentsInUserDirs(const std::string& text, const std::string& home) {
  const std::string key = "XDG_DOCUMENTS_DIR=";
  std::string documents;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value;
    if (!Unquote(line.substr(start + key.size()), value)) continue;
    // The file names a folder by a full path or by one in the home folder; the last one counts,
    // as when the file is read by a shell.
    for (const char* name : {"$HOME", "${HOME}"}) {
      const std::string prefix = name;
      if (value.compare(0, prefix.size(), prefix) == 0 &&
          (value.size() == prefix.size() || value[prefix.size()] == '/')) {
        value = home + value.substr(prefix.size());
        break;
      }
    }
    if (value.empty() || value[0] != '/') continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    documents = value;
  }
  return documents;
}

HostResult EnterFolder(const std::string& folder) {
  if (HostResult made = MakeFolders(folder, 0777); made.failed()) return made;
  return ChangeFolder(folder);
}
}  // namespace pc
