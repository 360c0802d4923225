// SPDX-License-Identifier: GPL-2.0-or-later
// The ports file: parsed by a pure function, read and rewritten through the host's file seam.
#include "platform/host/lines/ports_file.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/system/files.h"
#include "platform/host/system/folder.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string Trim(const std::string& text) {
  // The carriage return counts as space, so a file with CRLF line ends parses like one with plain
  // line feeds.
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
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (shown.size() > kLongest) {
    // The byte at the cut is the first one dropped. While it is a UTF-8 continuation byte the cut
    // moves back, so a two-byte character at 59 and 60 is dropped whole by cutting at 59.
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  return shown;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The most a ports file may hold: a longer one is refused, never read or rewritten in part.
constexpr size_t kLongestFile = 16u << 20;

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// A line split at its '=': the key before it, the wiring after it (its quotes undone) and what
// is wrong with the wiring ("" for nothing). A line whose first character (after blanks) is
// '#', and the rest of a line from a blank followed by '#' outside quotes, are comments.
struct Line {
  bool empty = true;  // nothing but blanks and comment
  bool has_equals = false;
  std::string key, wiring, text;  // text: the line without its comment
  std::string comment;            // after the wiring's '#', trimmed
  std::string error;
};

Line Split(const std::string& raw) {
  Line line;
  const std::string text = Trim(raw);
  if (text.empty() || text[0] == '#') return line;
  line.empty = false;
  size_t equals = text.find('=');
  // A comment that starts before the '=' takes the '=' along.
  for (size_t i = 1; i < text.size() && i < equals; ++i) {
    if (text[i] == '#' && Blank(text[i - 1])) {
      line.text = Trim(text.substr(0, i));
      return line;
    }
  }
  line.text = text;
  size_t end = text.size();
  if (equals == std::string::npos) return line;
  line.has_equals = true;
  line.key = Trim(text.substr(0, equals));
  size_t at = text.find_first_not_of(" \t", equals + 1);
  if (at != std::string::npos && text[at] == '"') {
    // A quoted wiring: \" and \\ stand for " and \; after the closing quote only a comment.
    bool closed = false;
    for (++at; at < text.size(); ++at) {
      if (text[at] == '\\' && at + 1 < text.size() &&
          (text[at + 1] == '"' || text[at + 1] == '\\')) {
        line.wiring += text[++at];
      } else if (text[at] == '"') {
        closed = true;
        ++at;
        break;
      } else {
        line.wiring += text[at];
      }
    }
    const std::string rest = Trim(text.substr(std::min(at, text.size())));
    if (!closed) {
      line.error = Tr("the quote after '=' is not closed");
    } else if (!rest.empty() && rest[0] != '#') {
      line.error = Tr("\"%s\" follows the quoted wiring", {Shown(rest)});
    } else if (!rest.empty()) {
      line.comment = Trim(rest.substr(1));
    }
    line.text = Trim(text.substr(0, std::min(at, text.size())));
  } else {
    for (size_t i = equals + 1; i < text.size(); ++i) {
      if (text[i] == '#' && Blank(text[i - 1])) end = std::min(end, i);
    }
    line.text = Trim(text.substr(0, end));
    line.wiring = Trim(text.substr(equals + 1, end - equals - 1));
    if (end < text.size()) line.comment = Trim(text.substr(end + 1));
  }
  for (const char c : line.wiring) {
    const auto byte = static_cast<unsigned char>(c);
    if (line.error.empty() && (byte < 0x20 || byte == 0x7F)) {
      line.error = Tr("the wiring holds a control character");
    }
  }
  return line;
}

// `wiring` as a line of the file gives it back: in quotes where it would otherwise lose its
// blanks at either end or be taken for a comment from a blank and '#' on.
std::string Written(const std::string& wiring) {
  bool quote = wiring.empty() || Blank(wiring.front()) || Blank(wiring.back()) ||
               wiring.front() == '"' || wiring.front() == '#';
  for (size_t i = 1; i < wiring.size(); ++i) {
    quote = quote || (wiring[i] == '#' && Blank(wiring[i - 1]));
  }
  if (!quote) return wiring;
  std::string text = "\"";
  for (const char c : wiring) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

// Empty lines are kept, so an index here plus one is the line's number in the file. A final line
// feed adds no extra line, and a carriage return stays at the end of its line.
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

HostResult PortsFilePath(std::string& path) {
  std::string folder;
  const HostResult found = UserConfigFolder(folder);
  if (found.ok()) path = folder + kSeparator + "ports";
  return found;
}

// Reads the whole file at `path` into `text`; a failure (ENOENT: there is none) is one of
// reading `path`, its open included. A file longer than a ports file may be is refused whole
// (EFBIG), so that nothing is read or rewritten in part.
HostResult ReadWhole(const std::string& path, std::string& text) {
  int fd = -1;
  HostResult result = OpenRegularFile(path, false, fd);
  if (result.ok()) {
    char buffer[65536];
    size_t got = 0;
    while ((result = ReadFromFile(fd, buffer, sizeof buffer, got)).ok() && got > 0) {
      if (text.size() + got > kLongestFile) {
        result = HostErrno(HostOp::kRead, path, EFBIG);
        text.clear();
        break;
      }
      text.append(buffer, got);
    }
    CloseRegularFile(fd);
  }
  if (result.failed()) result = HostErrno(HostOp::kRead, path, result.code);
  return result;
}

// The text without the UTF-8 byte-order mark some editors put at its start.
std::string WithoutMark(const std::string& text, bool& marked) {
  marked = text.rfind(kByteOrderMark, 0) == 0;
  return marked ? text.substr(3) : text;
}

}  // namespace

PortsFile ParsePortsText(const std::string& text, const std::string& path, WiringCheck check) {
  PortsFile file;
  file.path = path;
  bool refused[2] = {false, false};
  bool marked = false;
  const std::vector<std::string> lines = Lines(WithoutMark(text, marked));
  for (size_t n = 0; n < lines.size(); ++n) {
    const Line line = Split(lines[n]);
    if (line.empty) continue;
    const std::string where = Tr("fqm: %s, line %s: ", {path, std::to_string(n + 1)});
    const int number = line.has_equals ? PortOf(line.key) : 0;
    if (number == 0) {
      file.problems.push_back(
          where + Tr("\"%s\" is not COM1=WIRING or COM2=WIRING: the line is passed over",
                     {Shown(line.text)}));
      continue;
    }
    const int index = number - 1;
    const std::string port = "COM" + std::to_string(number);
    std::string error;
    if (!file.wiring[index].empty() || refused[index]) {
      error = Tr("%s is wired a second time", {port});
    } else if (!line.error.empty()) {
      error = port + ": " + line.error;
    } else if (line.wiring.empty()) {
      error = Tr("%s has no wiring after '='", {port});
    } else if (const HostResult checked = check(line.wiring); checked.failed()) {
      error = port + ": " + Shown(HostMessage(checked));
    }
    if (!error.empty()) {
      file.problems.push_back(where + Tr("%s: %s is not wired", {error, port}));
      file.wiring[index].clear();
      refused[index] = true;
      continue;
    }
    file.wiring[index] = line.wiring;
    file.chosen[index] = line.comment == kChosenNote || line.comment == kUnansweredNote;
    file.unanswered[index] = line.comment == kUnansweredNote;
  }
  return file;
}

PortsFile LoadPortsFile(WiringCheck check) {
  PortsFile none;
  if (PortsFilePath(none.path).failed()) return none;
  std::string text;
  const HostResult read = ReadWhole(none.path, text);
  if (read.code == ENOENT || read.code == ENOTDIR) return none;
  if (read.failed() && IsFolder(none.path)) {
    none.problems.push_back(
        Tr("fqm: %s: is a folder, not a file: COM1 and COM2 are not wired", {none.path}));
    return none;
  }
  if (read.code == EFBIG) {
    none.problems.push_back(
        Tr("fqm: %s: is longer than a ports file may be (16 MiB): COM1 and "
           "COM2 are not wired",
           {none.path}));
    return none;
  }
  if (read.failed()) {
    none.problems.push_back(Tr("fqm: %s: cannot be read (%s): COM1 and COM2 are not wired",
                               {none.path, HostReason(read)}));
    return none;
  }
  return ParsePortsText(text, none.path, check);
}

std::string WithWiring(const std::string& text, int number, const std::string& wiring,
                       const std::string& note) {
  const std::string entry =
      "COM" + std::to_string(number) + "=" + Written(wiring) + (note.empty() ? "" : "  # " + note);
  bool marked = false;
  std::string result;
  bool placed = false;
  for (const std::string& raw : Lines(WithoutMark(text, marked))) {
    const Line line = Split(raw);
    if (line.has_equals && PortOf(line.key) == number) {
      if (!placed) result += entry + (raw.empty() || raw.back() != '\r' ? "\n" : "\r\n");
      placed = true;
      continue;
    }
    result += raw + "\n";
  }
  if (!placed) result += entry + "\n";
  return (marked ? kByteOrderMark : "") + result;
}

HostResult SavePortWiring(int number, const std::string& wiring, const std::string& note) {
  std::string path;
  if (HostResult found = PortsFilePath(path); found.failed()) return found;
  if (HostResult made = MakeFolders(path.substr(0, path.rfind(kSeparator)), 0700); made.failed())
    return made;
  // Read, changed and written under the lock of a file of its own beside it, so that two runs
  // that save at once both keep their choice (the rewrite renames a new file over the old, so a
  // lock on the ports file itself would not hold across it).
  int lock = -1;
  if (HostResult locked = OpenRegularFile(path + ".lock", true, lock); locked.failed())
    return locked;
  std::string text;
  HostResult result = ReadWhole(path, text);
  if (result.failed() && result.code != ENOENT) {
    if (result.code == EFBIG) result.detail = Tr(" (a ports file holds at most 16 MiB)");
  } else if (note == kUnansweredNote && ParsePortsText(text, path, [](const std::string&) {
                                          return HostResult{};
                                        }).wiring[number - 1] != wiring) {
    result =
        HostResult{HostOp::kWrite, path, 0, HostCodeKind::kWiredElsewhere, std::to_string(number)};
  } else if (result = RewriteFile(ResolveLinks(path), WithWiring(text, number, wiring, note));
             result.failed()) {
    // Whatever file of the rewrite failed, the user's file is the one that could not be written.
    result = HostErrno(HostOp::kWrite, path, result.code);
  }
  CloseRegularFile(lock);
  return result;
}

}  // namespace pc
