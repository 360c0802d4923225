// SPDX-License-Identifier: GPL-2.0-or-later
// Host files behind the DOS file services: only regular files are opened (a FIFO, a device or
// a folder is refused without waiting on it), their bytes as they are (no line-end
// translation on any host), and a whole file is rewritten so that the old one stays whole
// where the host allows it. A file is only ever the text of one run: each is written under an
// advisory lock from its create to its close, and the temporary files of runs that have ended
// are removed by the next rewrite of the same file. Results are the host's error numbers
// (errno) in a HostResult, whose operation is the stage at which they came (kWrite: while
// writing; kOpen: while opening, creating or renaming), for the DOS services to translate.
// files.cpp holds the rewrite's policy, files_posix.cpp and files_win32.cpp each host's primitives
// (files_host.h).
#pragma once
#include <cstddef>
#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

// How long a file that another process holds locked is waited for.
constexpr int kLockWaitLimitMs = 10000;
// Makes a wait for a lock end (as a kTimeout failure) once `asked` says so: a request to end the
// run has come.
void EndLockWaitsWhen(bool (*asked)());

// Opens `name` for reading, or for writing (made if missing, emptied) as a regular file into `fd`,
// locked until it is closed: shared for reading, exclusively for writing. A file that another
// run writes is waited for, and emptied only then: with a line on standard error that names the
// process that holds it, for kLockWaitLimitMs at most and never past a request to end the run
// (EndLockWaitsWhen), else a kTimeout failure that says why in its detail.
HostResult OpenRegularFile(const std::string& name, bool writing, int& fd);
// Makes `name` a new regular file, opened for writing into `fd` and locked as above, only where
// no file of that name exists yet: else EEXIST (a symbolic link counts, even a dangling one), so
// two runs that make the same name at once never both have it.
HostResult CreateNewRegularFile(const std::string& name, int& fd);
// Reads up to `size` bytes of a file opened so, their count in `got` (0 at its end).
HostResult ReadFromFile(int fd, char* buffer, size_t size, size_t& got);
// Writes all of `data`.
HostResult WriteToFile(int fd, const char* data, size_t size);
// Closes it (a failure counts as one of writing).
HostResult CloseRegularFile(int fd);
// True when a folder on the path of `name` does not exist (or is not a folder).
bool FolderMissing(const std::string& name);
// The file a name finally stands for once symbolic links are followed, so a rewrite goes to
// the link's target and the link stays a link. A link in a shared folder is followed only as
// the kernel's rule for such folders allows (the user's own or the folder owner's): the name
// that stands for it is the link itself then, which opening and rewriting refuse (EACCES).
std::string ResolveLinks(const std::string& name);

// Whether `target` may be rewritten, before anything is written: a special file, a file that
// may not be written, or a new file in a missing or closed folder is refused.
HostResult CheckRewrite(const std::string& target);
// Rewrites `target` with `content`, complete in memory: through a temporary file beside it
// that is renamed over it, so that a failure leaves the old file whole; in place where the
// rename cannot keep the file as it was (other hard links, an owner or mode the new file
// cannot have) or is refused (a bind-mounted file, a sticky folder, another file system, a
// full disk). In place, the file is locked while it is written, and room for a longer text is
// reserved before the first byte changes.
HostResult RewriteFile(const std::string& target, const std::string& content);

}  // namespace pc
