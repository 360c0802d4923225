// SPDX-License-Identifier: GPL-2.0-or-later
// Lock holders from /proc/locks and process names from /proc/PID/comm.
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/system/lock_holder.h"
#include "platform/host/system/translate.h"

namespace pc {

int LockHolderOf(const struct stat& file, bool others) {
  int pid = 0;
  if (FILE* locks = std::fopen("/proc/locks", "r")) {
    char line[256];
    // A matching line whose owner is 0 or negative does not end the search, so a later line can
    // still give a usable pid.
    while (pid <= 0 && std::fgets(line, sizeof line, locks) != nullptr) {
      int owner = 0;
      unsigned major_number = 0, minor_number = 0;
      unsigned long inode = 0;
      // Only flock locks already held match: a waiter's line has "->" before FLOCK and fails to
      // parse. "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF" gives owner 1234, device 8:1 (read
      // as hex) and inode 5678 (decimal).
      if (std::sscanf(line, "%*d: FLOCK %*s %*s %d %x:%x:%lu", &owner, &major_number, &minor_number,
                      &inode) == 4 &&
          makedev(major_number, minor_number) == file.st_dev && inode == file.st_ino &&
          (!others || owner != ::getpid())) {
        pid = owner;
      }
    }
    std::fclose(locks);
  }
  return pid > 0 ? pid : 0;
}

std::string ByProcess(int pid) {
  if (pid <= 0) return "";
  std::string name;
  if (FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, comm) != nullptr) name = text;
    std::fclose(comm);
    // The kernel ends the name with a newline, which would split the message before its closing
    // bracket.
    if (!name.empty() && name.back() == '\n') name.pop_back();
  }
  // The name stays empty if the process has already gone; the pid alone is then reported.
  return name.empty() ? Tr(" by process %s", {std::to_string(pid)})
                      : Tr(" by process %s (%s)", {std::to_string(pid), name});
}

}  // namespace pc
