// SPDX-License-Identifier: GPL-2.0-or-later
// Who holds a file or device, for the messages that say what is waited for or what is in use
// (POSIX hosts): the owner of an advisory lock on it, from /proc/locks.
#pragma once
#include <sys/stat.h>

#include <string>

namespace pc {

// The process that holds an advisory lock on the file `file` (its device and inode), from
// /proc/locks; `others` leaves this process out. 0 where none is known.
int LockHolderOf(const struct stat& file, bool others);
// " by process N (NAME)" for `pid` in the user's language (NAME where /proc tells it); "" for 0.
std::string ByProcess(int pid);

}  // namespace pc
