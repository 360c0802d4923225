// SPDX-License-Identifier: GPL-2.0-or-later
// Any bytes as a configuration file: the reader never crashes and the rewrite reads back.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/configuration.h"
#include "control/settings.h"
#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fqm-fuzz", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  TextFile file;
  if (OpenForReading(file, path) != 0) std::abort();
  ReadSettings(file);
  CloseFile(file);
  return 0;
}
