// SPDX-License-Identifier: GPL-2.0-or-later
// The host's errno, as the DOS file services' run-time error numbers.
#include "platform/dos/dos_errors.h"

#include <cerrno>

#include "platform/dos.h"
#include "platform/host/system/files.h"

namespace pc {

namespace {

// Reads the host's errno differently by the stage that failed: writes have their own table, reads
// give one fixed number, and everything else counts as trouble opening or naming a file. EBADF,
// for example, becomes kFileNotOpen after a write but kAccessDenied at the open stage.
int OpenError(int error, const std::string& name) {
  switch (error) {
    case ENOENT:
      return FolderMissing(name) ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EEXIST:
      return kFileExists;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kDiskWriteError;
    default:
      return kAccessDenied;
  }
}

int WriteError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    case EBADF:
      return kFileNotOpen;
    default:
      return kDiskWriteError;
  }
}

}  // namespace

int DosErrorFor(const HostResult& failure) {
  // Without this test a result that holds no failure would still get an error number, since both
  // tables end in a default.
  if (failure.ok()) return 0;
  if (failure.op == HostOp::kRead) return kDiskReadError;
  return failure.op == HostOp::kWrite ? WriteError(failure.code)
                                      : OpenError(failure.code, failure.subject);
}

}  // namespace pc
