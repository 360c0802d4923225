// SPDX-License-Identifier: GPL-2.0-or-later
// What a host file failure becomes for the program: the DOS run-time error number, by the
// stage at which the host refused and its errno.
#include "platform/dos/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

struct ErrorCase {
  HostOp op;
  const char* subject;
  int code;
  int dos;
};

TEST(DosErrors, EachStageAndErrnoHasItsNumber) {
  const ErrorCase cases[] = {
      {HostOp::kOpen, "plain.dat", 0, 0},
      // A missing file in the current folder, and one whose folder is missing too.
      {HostOp::kOpen, "plain.dat", ENOENT, kFileNotFound},
      {HostOp::kOpen, "no-such-folder-here/plain.dat", ENOENT, kPathNotFound},
      {HostOp::kOpen, "a/b", ENOTDIR, kPathNotFound},
      {HostOp::kOpen, "a", ENAMETOOLONG, kPathNotFound},
      {HostOp::kOpen, "a", ELOOP, kPathNotFound},
      {HostOp::kOpen, "a", EMFILE, kTooManyOpenFiles},
      {HostOp::kOpen, "a", ENFILE, kTooManyOpenFiles},
      {HostOp::kOpen, "a", ENOSPC, kDiskWriteError},
      {HostOp::kOpen, "a", EACCES, kAccessDenied},
      {HostOp::kOpen, "a", EBUSY, kAccessDenied},
      {HostOp::kOpen, "a", EEXIST, kFileExists},
      {HostOp::kWrite, "a", EACCES, kAccessDenied},
      {HostOp::kWrite, "a", EPERM, kAccessDenied},
      {HostOp::kWrite, "a", EROFS, kAccessDenied},
      {HostOp::kWrite, "a", EBADF, kFileNotOpen},
      {HostOp::kWrite, "a", ENOSPC, kDiskWriteError},
      {HostOp::kWrite, "a", EIO, kDiskWriteError},
      {HostOp::kWrite, "a", ENOENT, kDiskWriteError},
      {HostOp::kRead, "a", EIO, kDiskReadError},
      // A full path: the folder is there, or it is not.
      {HostOp::kOpen, "/fqm-no-such-file.dat", ENOENT, kFileNotFound},
      {HostOp::kOpen, "/fqm-no-such-folder/plain.dat", ENOENT, kPathNotFound},
      {HostOp::kOpen, "a", EROFS, kAccessDenied},
      {HostOp::kOpen, "a", EPERM, kAccessDenied},
      {HostOp::kOpen, "a", EISDIR, kAccessDenied},
      {HostOp::kWrite, "a", EFBIG, kDiskWriteError},  // a file-size limit
      {HostOp::kRead, "a", ENOENT, kDiskReadError},
      {HostOp::kRead, "a", EACCES, kDiskReadError},
      {HostOp::kRead, "a", 0, 0},
      {HostOp::kWrite, "a", 0, 0},
#ifdef EDQUOT
      // The user's quota is used up: a full disk, for the user.
      {HostOp::kOpen, "a", EDQUOT, kDiskWriteError},
      {HostOp::kWrite, "a", EDQUOT, kDiskWriteError},
#endif
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(DosErrorFor(HostErrno(c.op, c.subject, c.code)), c.dos)
        << c.subject << " errno " << c.code << " at stage " << static_cast<int>(c.op);
  }
}

}  // namespace
