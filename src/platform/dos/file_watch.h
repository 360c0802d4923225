// SPDX-License-Identifier: GPL-2.0-or-later
// What the DOS services tell the machine beyond the program's own calls: each file the program
// made and wrote whole, so that the machine can say where it went (a trace saved), and the
// program's arguments as the host gave them. The settings rewrite (CreateReplacing) and the COM
// channels are not such files.
#pragma once
#include <string>

namespace pc {

// `written` is called with the file's host name (UTF-8, as the program named it) once CloseFile
// has closed a file of CreateForWriting without an error; on the program's thread. nullptr: none.
void OnFileWritten(void (*written)(const std::string& host_name));

// Argument `index` (1-based, as ParamStr) in the host's form (UTF-8, every character kept);
// "" beyond ParamCount.
std::string HostArgument(int index);

}  // namespace pc
