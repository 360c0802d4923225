// SPDX-License-Identifier: GPL-2.0-or-later
// What a host file operation gives back: the host's error number (errno) and the stage at which
// it came, for the DOS services to translate. Shared by files.h and the hosts' primitives.
#pragma once

struct FileResult {
  int error = 0;         // 0, or the errno of what failed; EACCES for a file that is not regular
  bool writing = false;  // it failed while writing, not while opening, creating or renaming
};
