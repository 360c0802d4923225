// SPDX-License-Identifier: GPL-2.0-or-later
// The ports file: parsed by a pure function, read and rewritten through the host's file seam.
#include "platform/host/lines/ports_file.h"

#include <strings.h>

#include <cerrno>

#include "platform/host/system/files.h"
#include "platform/host/system/folder.h"

namespace pc {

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

// A line of the file as a message quotes it: control characters (which a terminal would obey)
// shown as '?', and a long line cut.
std::string Shown(const std::string& line) {
  constexpr size_t kLongest = 60;
  std::string shown;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (shown.size() > kLongest) {
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  return shown;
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
  if (const HostResult found = UserConfigFolder(folder); found.failed()) {
    error = HostMessage(found);
    return false;
  }
  path = folder + kSeparator + "ports";
  return true;
}

// Reads the whole file at `path` into `text`; a failure (ENOENT: there is none) is one of
// reading `path`, its open included.
HostResult ReadWhole(const std::string& path, std::string& text) {
  int fd = -1;
  HostResult result = OpenRegularFile(path, false, fd);
  if (result.ok()) {
    char buffer[4096];
    size_t got = 0;
    while ((result = ReadFromFile(fd, buffer, sizeof buffer, got)).ok() && got > 0 &&
           text.size() < (1u << 20)) {
      text.append(buffer, got);
    }
    CloseRegularFile(fd);
  }
  if (result.failed()) result = HostErrno(HostOp::kRead, path, result.code);
  return result;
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
      file.problems.push_back(where + "\"" + Shown(line) +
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
      error = port + ": " + Shown(error);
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
  const HostResult read = ReadWhole(none.path, text);
  if (read.code == ENOENT || read.code == ENOTDIR) return none;
  if (read.failed() && IsFolder(none.path)) {
    none.problems.push_back("fqm: " + none.path +
                            ": is a folder, not a file: COM1 and COM2 are not wired");
    return none;
  }
  if (read.failed()) {
    none.problems.push_back("fqm: " + none.path + ": cannot be read (" + HostReason(read) +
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
  if (const HostResult made = MakeFolders(path.substr(0, path.rfind(kSeparator)), 0700);
      made.failed()) {
    error = HostMessage(made);
    return false;
  }
  std::string text;
  if (const HostResult read = ReadWhole(path, text); read.failed() && read.code != ENOENT) {
    error = HostMessage(read);
    return false;
  }
  // Whatever file of the rewrite failed, the user's file is the one that could not be written.
  if (const HostResult written = RewriteFile(ResolveLinks(path), WithWiring(text, number, wiring));
      written.failed()) {
    error = HostMessage(HostErrno(HostOp::kWrite, path, written.code));
    return false;
  }
  return true;
}

}  // namespace pc
