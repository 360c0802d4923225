// SPDX-License-Identifier: GPL-2.0-or-later
// The line log: one line a byte, flushed at once, so a log read while the run goes on (or
// after it was killed) holds every byte up to then.
#include "platform/hardware/line_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace pc {

namespace {

const char kHeader[] =
    "# fqm line log: milliseconds since the start, COM port, out (sent) or in (received), "
    "byte in hex\n";

}  // namespace

bool LineLog::Open(const std::string& path, Nanos start, void (*failed)(const std::string& path),
                   std::string& error) {
  if (file_.is_open()) file_.close();
  file_.clear();
  file_.open(std::filesystem::u8path(path), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file_.is_open()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  start_ = start;
  failed_ = failed;
  writing_ = true;
  if (!Write(kHeader, sizeof kHeader - 1)) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

void LineLog::Byte(int com, Direction direction, uint8_t byte, Nanos at) {
  if (!writing_) return;
  const int64_t micros = (at - start_) / 1000;
  char line[64];
  const int size = std::snprintf(
      line, sizeof line, "%10lld.%03lld COM%d %s %02X%s\n", static_cast<long long>(micros / 1000),
      static_cast<long long>(micros % 1000 < 0 ? 0 : micros % 1000), com,
      direction == kOut ? "out" : "in", byte, direction == kLost ? " lost (overrun)" : "");
  if (!Write(line, static_cast<size_t>(size)) && failed_ != nullptr) {
    failed_(path_);
  }
}

bool LineLog::Write(const char* text, size_t size) {
  file_.write(text, static_cast<std::streamsize>(size));
  file_.flush();
  if (file_.good()) return true;
  writing_ = false;
  file_.close();
  return false;
}

}  // namespace pc
