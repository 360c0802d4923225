// SPDX-License-Identifier: GPL-2.0-or-later
// What the shared half of the host files (files.cpp) asks of each host. files_posix.cpp and
// files_win32.cpp give these primitives; files.cpp builds the policy on them: when a rewrite goes
// through a temporary file and when over the old file in place, what the temporary files are
// called, and which temporaries of runs that are gone it clears away.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/system/host_result.h"

namespace pc {

// The characters that may end the folder part of a path.
extern const char kPathSeparators[];
// The folder part of `path` with its separator ("" for the current folder).
std::string FolderOf(const std::string& path);

// True once a wait for a lock is to end (EndLockWaitsWhen in files.h).
bool LockWaitEnded();

// What a rewrite finds at its target before it writes anything.
struct OldFile {
  bool exists = false;
  unsigned links = 1;             // the names the file has
  unsigned mode = 0;              // POSIX: the permission bits; Windows: the attributes
  unsigned owner = 0, group = 0;  // POSIX: who owns it
};

// A file open for writing: a descriptor on POSIX hosts, a HANDLE on Windows.
using HostFile = intptr_t;

// Fills `old` from `target`, or refuses the rewrite before anything is written: a special file,
// a file that may not be written, or a new file in a missing or closed folder.
HostResult InspectTarget(const std::string& target, OldFile& old);
// Creates `name`, which must not exist (EEXIST when it does), for the text that replaces `old`,
// locked against the clearing-away of abandoned temporaries while it is open. `kept` tells
// whether it has `old`'s owner and mode (or attributes), without which it may not replace it.
HostResult CreateTemporary(const std::string& name, const OldFile& old, HostFile& file, bool& kept);
// Writes `content` into a file made by CreateTemporary, puts it on the disk and closes it
// (closed in any case).
HostResult WriteAndClose(HostFile file, const std::string& content);
// Closes such a file without writing.
void CloseUnwritten(HostFile file);
// Puts file `from` in the place of `to`, which it replaces.
HostResult MoveOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& name);
// Rewrites the old file itself under an exclusive lock, a new one (`exists` false) made
// exclusively. Room for a longer text is reserved first, so that a full disk stops it before the
// old text has changed.
HostResult WriteInPlace(const std::string& target, const std::string& content, bool exists);

// This process's id, and whether the process with id `id` has ended.
unsigned long CurrentProcessId();
bool ProcessEnded(unsigned long id);
// The names in `folder` ("" for the current one); a failure (kRead of the folder) where the
// listing could not be read to its end, with the names read until then.
HostResult FolderNames(const std::string& folder, std::vector<std::string>& names);
// Removes the temporary file `path` of a run that has ended, unless it is no plain file of this
// user or something still holds it open for writing.
void RemoveAbandoned(const std::string& path);

}  // namespace pc
