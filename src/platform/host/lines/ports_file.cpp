// SPDX-License-Identifier: GPL-2.0-or-later
// The ports file: parsed by a pure function, read and rewritten through the host's file seam.
#include "platform/host/lines/ports_file.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "platform/host/system/files.h"
#include "platform/host/system/folder.h"

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The line without its comment.
std::string Uncommented(const std::string& line) {
  const std::string text = Trim(line);
  if (!text.empty() && text[0] == '#') return "";
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t'))
      return Trim(text.substr(0, i));
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The port a line names before its '=' (1 or 2), 0 for none.
int PortOf(const std::string& key) {
  if (strcasecmp(key.c_str(), "COM1") == 0) return 1;
  if (strcasecmp(key.c_str(), "COM2") == 0) return 2;
  return 0;
}

bool PortsFilePath(std::string& path, std::string& error) {
  std::string folder;
  if (!UserConfigFolder(folder, error)) return false;
  path = folder + kSeparator + "ports";
  return true;
}

// Reads the whole file at `path` into `text`: 0, or the errno of what failed (ENOENT: none).
int ReadWhole(const std::string& path, std::string& text) {
  int fd = -1;
  const FileResult opened = OpenRegularFile(path, false, fd);
  if (opened.error != 0) return opened.error;
  char buffer[4096];
  long got;
  while ((got = ReadFromFile(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20)) {
    text.append(buffer, static_cast<size_t>(got));
  }
  const int failure = got < 0 ? errno : 0;
  CloseRegularFile(fd);
  return failure;
}

}  // namespace

PortsFile ParsePortsText(const std::string& text, const std::string& path, WiringCheck check) {
  PortsFile file;
  file.path = path;
  bool refused[2] = {false, false};
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Uncommented(lines[n]);
    if (line.empty()) continue;
    const std::string where = "fqm: " + path + ", line " + std::to_string(n + 1) + ": ";
    const size_t equals = line.find('=');
    const int number = equals == std::string::npos ? 0 : PortOf(Trim(line.substr(0, equals)));
    if (number == 0) {
      file.problems.push_back(where + "\"" + line +
                              "\" is not COM1=WIRING or COM2=WIRING: the line is passed over");
      continue;
    }
    const int index = number - 1;
    const std::string port = "COM" + std::to_string(number);
    const std::string wiring = Trim(line.substr(equals + 1));
    std::string error;
    if (!file.wiring[index].empty() || refused[index]) {
      error = port + " is wired a second time";
    } else if (wiring.empty()) {
      error = port + " has no wiring after '='";
    } else if (!check(wiring, error)) {
      error = port + " " + wiring + ": " + error;
    }
    if (!error.empty()) {
      file.problems.push_back(where + error + ": " + port + " is not wired");
      file.wiring[index].clear();
      refused[index] = true;
      continue;
    }
    file.wiring[index] = wiring;
  }
  return file;
}

PortsFile LoadPortsFile(WiringCheck check) {
  PortsFile none;
  std::string error;
  if (!PortsFilePath(none.path, error)) {
    none.path.clear();
    return none;
  }
  std::string text;
  const int failure = ReadWhole(none.path, text);
  if (failure == ENOENT || failure == ENOTDIR) return none;
  if (failure != 0) {
    none.problems.push_back("fqm: " + none.path + ": cannot be read (" + std::strerror(failure) +
                            "): COM1 and COM2 are not wired");
    return none;
  }
  return ParsePortsText(text, none.path, check);
}

std::string WithWiring(const std::string& text, int number, const std::string& wiring) {
  const std::string entry = "COM" + std::to_string(number) + "=" + wiring;
  std::string result;
  bool placed = false;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Uncommented(raw);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && PortOf(Trim(line.substr(0, equals))) == number) {
      if (!placed) result += entry + (raw.empty() || raw.back() != '\r' ? "\n" : "\r\n");
      placed = true;
      continue;
    }
    result += raw + "\n";
  }
  if (!placed) result += entry + "\n";
  return result;
}

bool SavePortWiring(int number, const std::string& wiring, std::string& error) {
  std::string path;
  if (!PortsFilePath(path, error)) return false;
  std::string folder_error;
  if (!MakeFolders(path.substr(0, path.rfind(kSeparator)), 0700, folder_error)) {
    error = folder_error;
    return false;
  }
  std::string text;
  const int failure = ReadWhole(path, text);
  if (failure != 0 && failure != ENOENT) {
    error = path + " cannot be read: " + std::strerror(failure);
    return false;
  }
  const FileResult written = RewriteFile(ResolveLinks(path), WithWiring(text, number, wiring));
  if (written.error != 0) {
    error = path + " cannot be written: " + std::strerror(written.error);
    return false;
  }
  return true;
}
