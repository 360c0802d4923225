// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS run-time error number for what a host file operation refused: its errno read at the
// stage it came (opening, creating or renaming; or writing, flushing, closing after a write).
#pragma once
#include "platform/host/system/host_result.h"

namespace pc {

// 0 when nothing failed. A missing file at the open stage is "path not found" when a folder on
// the path of the failure's subject is missing, else "file not found".
int DosErrorFor(const HostResult& failure);

}  // namespace pc
