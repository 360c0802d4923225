// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/mount_namespace.h"

// Forks a child that makes the mounts in a namespace of its own and then blocks, which keeps the
// namespace alive. The child reports over the `ready` pipe, and the parent keeps the write end of
// `hold`. Closing that end gives the child an end of file, and it exits. On failure pid_ stays -1
// and why_not_ holds the reason.
MountNamespace::MountNamespace(const std::vector<Mount>& mounts) {
  if (FindProgram("nsenter").empty()) {
    why_not_ = "nsenter (util-linux) is not installed";
    return;
  }
  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<std::string> options;
  // Bind mounts get an unused entry too, so that the index stays step - 1.
  for (const Mount& mount : mounts) options.push_back("size=" + std::to_string(mount.tmpfs_bytes));
  int ready[2], hold[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    why_not_ = "no pipe";
    return;
  }
  if (pipe2(hold, O_CLOEXEC) != 0) {
    close(ready[0]), close(ready[1]);
    why_not_ = "no pipe";
    return;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    EndWithTheTest(parent);
    close(ready[0]);
    // With its own copy of the write end open, the child would never see the end of file it waits
    // for.
    close(hold[1]);
    int step = 0;
    int error = 0;
    // The whole tree is made private so that the mounts below do not spread back to the host.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
      error = errno;
    }
    for (const Mount& m : mounts) {
      if (error != 0) break;
      ++step;
      const int done = m.source.empty()
                           ? mount("tmpfs", m.target.c_str(), "tmpfs", 0,
                                   options[static_cast<size_t>(step - 1)].c_str())
                           : mount(m.source.c_str(), m.target.c_str(), nullptr, MS_BIND, nullptr);
      if (done != 0) error = errno;
    }
    const int report[2] = {step, error};
    if (write(ready[1], report, sizeof report) != sizeof report) _exit(1);
    char c;
    while (read(hold[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  // With the parent's copy closed, a child that dies early ends the poll at once instead of after
  // ten seconds.
  close(ready[1]);
  close(hold[0]);
  int report[2] = {0, -1};
  pollfd fd{ready[0], POLLIN, 0};
  const bool answered =
      poll(&fd, 1, 10000) > 0 && read(ready[0], report, sizeof report) == sizeof report;
  close(ready[0]);
  if (pid < 0 || !answered || report[1] != 0) {
    why_not_ = !answered ? "the namespace holder did not answer"
               : report[0] == 0
                   ? std::string("no private mount namespace here: ") + std::strerror(report[1])
                   : "mount " + std::to_string(report[0]) + " refused: " + std::strerror(report[1]);
    // Must come before waitpid, or a child blocked on `hold` and the parent would wait for each
    // other.
    close(hold[1]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return;
  }
  pid_ = pid;
  hold_ = hold[1];
}

MountNamespace::~MountNamespace() {
  if (pid_ <= 0) return;
  close(hold_);
  waitpid(pid_, nullptr, 0);
}

std::string MountNamespace::inside(const std::string& path) const {
  return "/proc/" + std::to_string(pid_) + "/root" + path;
}
