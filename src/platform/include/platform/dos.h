// SPDX-License-Identifier: GPL-2.0-or-later
// DOS services the program uses: its arguments, text files and the COM device channels,
// run-time errors, exit. Names are code page 437 here and the host's (UTF-8) on the host.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

int ParamCount();
std::string ParamStr(int index);  // 1-based, as under DOS; "" beyond ParamCount
// The host's arguments (UTF-8) become the program's in code page 437. Returns those that had
// characters code page 437 lacks: the program sees a replacement for each, and a file name
// made from such an argument still reaches the host's file of the argument's own name.
std::vector<std::string> SetProgramArguments(int count, char** args);

// DOS run-time error numbers.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kFileExists = 80,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kInvalidFloatingPointOperation = 207,
};

// A text file, or one of the device channels "COM1"/"COM2" (output through interrupt 14h).
struct TextFile {
  int fd = -1;
  int device = 0;  // 1 or 2 for COM1/COM2
  bool writing = false;
  bool replace = false;  // the whole text is kept, and the target rewritten on close
  bool at_end = false;   // end of file or Ctrl-Z reached
  int buffered = 0;
  int position = 0;
  char buffer[4096] = {};
  std::string name;     // as opened
  std::string target;   // the file rewritten on close (replace mode)
  std::string content;  // the text written so far (replace mode)
};

// Each returns 0 or a DOS error number; the file's state stays consistent either way. Only
// regular files (and the COM channels) are opened: a FIFO, a device or a folder is access
// denied, at once.
int OpenForReading(TextFile& file, const std::string& name);
// Creates or empties the file for writing.
int CreateForWriting(TextFile& file, const std::string& name);
// Creates the file for writing only where no file of that name exists (DOS "create new file"):
// else kFileExists, and nothing is touched. Of two runs creating one name, only one succeeds.
int CreateNewFile(TextFile& file, const std::string& name);
// Like CreateForWriting, but the old content survives until the close, which rewrites the file
// (a symbolic link is followed) from the whole text at once: through a temporary file renamed
// over it, or in place where that cannot keep the file as it was. A target that may not be
// written, or is not a regular file, is refused here as CreateForWriting would refuse it.
int CreateReplacing(TextFile& file, const std::string& name);
// Reads one line: ends at CR (an LF right after it belongs to the line end), Ctrl-Z or the end
// of the file; LF alone is an ordinary character. Keeps the first 255 characters. After the end
// of the file or a Ctrl-Z every line reads as empty.
int ReadTextLine(TextFile& file, std::string& line);
// Writes the text followed by CR LF.
int WriteTextLine(TextFile& file, const std::string& text);
int CloseFile(TextFile& file);

// Ends the program: "Runtime error N: reason" on standard error, exit code N.
[[noreturn]] void RunError(int code, const std::string& reason);
// Ends the process with `code`, after giving back the host's terminal lines.
[[noreturn]] void ExitProgram(int code);
// Run on every way out (exit, run-time error, a second signal); must be async-signal-safe
// enough to run from a signal handler (no locks, no allocation).
void AtProgramExit(void (*hook)());
// Runs the hooks registered with AtProgramExit, once.
void RunExitHooks();
