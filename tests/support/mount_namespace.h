// SPDX-License-Identifier: GPL-2.0-or-later
// A private mount namespace for tests that need a small file system or a bind-mounted file: a
// child process holds it while the test runs programs inside it (RunOptions::mount_namespace_of)
// and reads their files through inside().
#pragma once
#include <string>
#include <vector>

#include "support/process.h"

class MountNamespace {
 public:
  struct Mount {
    std::string source;  // a file or folder to bind, or "" for a new tmpfs
    std::string target;
    long tmpfs_bytes = 0;
  };
  // Makes the mounts in a namespace of their own; see available().
  explicit MountNamespace(const std::vector<Mount>& mounts);
  ~MountNamespace();
  MountNamespace(const MountNamespace&) = delete;
  MountNamespace& operator=(const MountNamespace&) = delete;

  // False, with the reason, where this machine cannot make them (no privilege, say).
  bool available() const { return pid_ > 0; }
  const std::string& why_not() const { return why_not_; }
  int pid() const { return pid_; }
  // `path` as the namespace sees it, reachable from outside it.
  std::string inside(const std::string& path) const;

 private:
  int pid_ = -1;
  int hold_ = -1;
  std::string why_not_;
};
