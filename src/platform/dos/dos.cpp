// SPDX-License-Identifier: GPL-2.0-or-later
// DOS services on the host: arguments, text files (and the COM device channels), run-time
// errors and the way out of the process.
#include "platform/dos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/cp437.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/file_watch.h"
#include "platform/host/system/files.h"
#include "platform/host/system/folder.h"
#include "platform/host/system/host_os.h"
#include "platform/host/system/terminal_text.h"
#include "platform/host/system/translate.h"
#include "platform/interrupts.h"
#include "platform/machine_state.h"

namespace pc {

namespace {

// The host's name for a file the program names in code page 437: in UTF-8, and a name that
// begins with an argument that lost characters begins with that argument as the host gave it.
std::string HostName(const DosState& dos, const std::string& name) {
  for (const DosState::LossyArgument& argument : dos.lossy_arguments) {
    if (name.compare(0, argument.seen.size(), argument.seen) == 0) {
      return argument.host + Cp437ToUtf8(name.substr(argument.seen.size()));
    }
  }
  return Cp437ToUtf8(name);
}

// Which of the DOS serial device names `name` is: 1, 2, or 0 for an ordinary file.
int DeviceNumber(const std::string& name) {
  if (name.size() != 4) return 0;
  const bool com = (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'm';
  if (com && name[3] == '1') return 1;
  if (com && name[3] == '2') return 2;
  return 0;
}

// 0 when `result` is no failure, else its DOS error number, and the failure kept for the report
// that may follow, with the file (`name`, the host's name) in full as its subject.
int HostError(DosState& dos, HostResult result, const std::string& name) {
  if (!result.failed()) return 0;
  const int error = DosErrorFor(result);
  dos.failed_name = name;
  result.subject = FullPath(name);
  dos.failure = std::move(result);
  return error;
}

// `reason` (UTF-8) with the file of the last failure named in full, and what the host said of
// that failure beyond its number.
std::string WithFullPath(const DosState& dos, std::string reason) {
  const std::string& full = dos.failure.subject;
  if (dos.failed_name.empty()) return reason;
  const size_t at = reason.find(dos.failed_name);
  if (at == std::string::npos) return reason;
  reason.replace(at, dos.failed_name.size(), full);
  return dos.failure.detail.empty() ? reason : reason + ": " + dos.failure.detail;
}

void Forget(TextFile& file) {
  file.fd = -1;
  file.device = 0;
  file.writing = false;
  file.replace = false;
  file.at_end = false;
  file.buffered = 0;
  file.position = 0;
}

int Flush(DosState& dos, TextFile& file) {
  if (file.buffered == 0) return 0;
  const int count = file.buffered;
  file.buffered = 0;
  return HostError(dos, WriteToFile(file.fd, file.buffer, static_cast<size_t>(count)),
                   HostName(dos, file.name));
}

// The next byte of a file open for reading, or -1 at its end; `error` set on a read failure.
int NextByte(TextFile& file, int& error) {
  if (file.position == file.buffered) {
    size_t got = 0;
    if (const HostResult read = ReadFromFile(file.fd, file.buffer, sizeof file.buffer, got);
        read.failed()) {
      error = DosErrorFor(read);
      return -1;
    }
    file.buffered = static_cast<int>(got);
    file.position = 0;
    if (got == 0) return -1;
  }
  return static_cast<unsigned char>(file.buffer[file.position++]);
}

const char* ErrorText(int code) {
  switch (code) {
    case kFileNotFound:
      return Tr("file not found");
    case kPathNotFound:
      return Tr("path not found");
    case kTooManyOpenFiles:
      return Tr("too many open files");
    case kAccessDenied:
      return Tr("file access denied");
    case kFileExists:
      return Tr("file exists");
    case kDiskReadError:
      return Tr("disk read error");
    case kDiskWriteError:
      return Tr("disk write error");
    case kFileNotOpen:
      return Tr("file not open");
    case kInvalidFloatingPointOperation:
      return Tr("invalid floating point operation");
    default:
      return Tr("run-time error");
  }
}

}  // namespace

}  // namespace pc

using namespace pc;

std::vector<std::string> SetProgramArguments(int count, char** args) {
  DosState& dos = CurrentMachine().dos;
  dos.program_arguments.clear();
  dos.host_arguments.clear();
  dos.lossy_arguments.clear();
  std::vector<std::string> lossy;
  for (int i = 0; i < count; ++i) {
    bool lost = false;
    dos.program_arguments.push_back(Utf8ToCp437(args[i], lost));
    dos.host_arguments.push_back(args[i]);
    if (lost) {
      lossy.push_back(args[i]);
      dos.lossy_arguments.push_back({dos.program_arguments.back(), args[i]});
    }
  }
  return lossy;
}

int ParamCount() {
  return static_cast<int>(CurrentMachine().dos.program_arguments.size());
}

std::string ParamStr(int index) {
  const std::vector<std::string>& arguments = CurrentMachine().dos.program_arguments;
  if (index < 1 || index > static_cast<int>(arguments.size())) return std::string();
  return arguments[static_cast<size_t>(index - 1)];
}

namespace pc {

std::string HostArgument(int index) {
  const std::vector<std::string>& arguments = CurrentMachine().dos.host_arguments;
  if (index < 1 || index > static_cast<int>(arguments.size())) return std::string();
  return arguments[static_cast<size_t>(index - 1)];
}

}  // namespace pc

int OpenForReading(TextFile& file, const std::string& name) {
  Forget(file);
  file.name = name;
  if (DeviceNumber(name) != 0) return kAccessDenied;  // the COM channels are output only
  DosState& dos = CurrentMachine().dos;
  const std::string host = HostName(dos, name);
  const HostResult opened = OpenRegularFile(host, false, file.fd);
  // A file that another process keeps locked is there: the program must not take it for a
  // missing one (and write another in its place), so the run ends here, as on a DOS sharing
  // violation.
  if (opened.kind == HostCodeKind::kTimeout) {
    RunError(HostError(dos, opened, host), "cannot read " + name);
  }
  return HostError(dos, opened, host);
}

int CreateForWriting(TextFile& file, const std::string& name) {
  Forget(file);
  file.name = name;
  if (const int device = DeviceNumber(name); device != 0) {
    file.device = device;
    file.writing = true;
    return 0;
  }
  DosState& dos = CurrentMachine().dos;
  const std::string host = HostName(dos, name);
  if (const int error = HostError(dos, OpenRegularFile(host, true, file.fd), host); error != 0) {
    return error;
  }
  file.writing = true;
  return 0;
}

int CreateNewFile(TextFile& file, const std::string& name) {
  Forget(file);
  file.name = name;
  if (DeviceNumber(name) != 0) return kFileExists;  // a device always exists
  DosState& dos = CurrentMachine().dos;
  const std::string host = HostName(dos, name);
  if (const int error = HostError(dos, CreateNewRegularFile(host, file.fd), host); error != 0) {
    return error;
  }
  file.writing = true;
  return 0;
}

int CreateReplacing(TextFile& file, const std::string& name) {
  if (DeviceNumber(name) != 0) return CreateForWriting(file, name);
  Forget(file);
  file.name = name;
  DosState& dos = CurrentMachine().dos;
  file.target = ResolveLinks(HostName(dos, name));
  if (const int error = HostError(dos, CheckRewrite(file.target), file.target); error != 0) {
    return error;
  }
  file.writing = true;
  file.replace = true;
  file.content.clear();
  return 0;
}

int ReadTextLine(TextFile& file, std::string& line) {
  line.clear();
  if (file.fd < 0 || file.writing) return kFileNotOpen;
  if (file.at_end) return 0;
  int error = 0;
  for (;;) {
    const int c = NextByte(file, error);
    if (error != 0) return error;
    if (c < 0 || c == 26) {
      file.at_end = true;
      return 0;
    }
    if (c == '\r') {
      const int next = NextByte(file, error);
      if (error != 0) return error;
      if (next < 0) {
        file.at_end = true;
      } else if (next != '\n') {
        --file.position;  // still in the buffer: it begins the next line
      }
      return 0;
    }
    if (line.size() < 255) line += static_cast<char>(c);
  }
}

int WriteTextLine(TextFile& file, const std::string& text) {
  if (!file.writing) return kFileNotOpen;
  const std::string line = text + "\r\n";
  if (file.device != 0) {
    for (unsigned char c : line) {
      Registers regs;
      regs.ax = static_cast<uint16_t>(0x0100 | c);
      regs.dx = static_cast<uint16_t>(file.device - 1);
      Intr(0x14, regs);
    }
    return 0;
  }
  if (file.replace) {
    file.content += line;
    return 0;
  }
  for (char c : line) {
    if (file.buffered == static_cast<int>(sizeof file.buffer)) {
      if (const int error = Flush(CurrentMachine().dos, file); error != 0) return error;
    }
    file.buffer[file.buffered++] = c;
  }
  return 0;
}

int CloseFile(TextFile& file) {
  if (file.device != 0) {
    Forget(file);
    return 0;
  }
  DosState& dos = CurrentMachine().dos;
  if (file.replace) {
    const int error = HostError(dos, RewriteFile(file.target, file.content), file.target);
    Forget(file);
    file.content.clear();
    return error;
  }
  if (file.fd < 0) return kFileNotOpen;
  int error = 0;
  if (file.writing) error = Flush(dos, file);
  const HostResult closed = CloseRegularFile(file.fd);
  if (file.writing && error == 0) error = HostError(dos, closed, HostName(dos, file.name));
  const bool written = file.writing && error == 0;
  Forget(file);
  if (written) {
    if (void (*said)(const std::string&) = dos.file_written.load()) said(HostName(dos, file.name));
  }
  return error;
}

namespace pc {

void OnFileWritten(void (*written)(const std::string& host_name)) {
  CurrentMachine().dos.file_written.store(written);
}

}  // namespace pc

void AtProgramExit(void (*hook)()) {
  DosState& dos = CurrentMachine().dos;
  const int slot = dos.exit_hook_count.fetch_add(1);
  if (slot < DosState::kMaxExitHooks) dos.exit_hooks[slot].store(hook);
}

void RunExitHooks() {
  DosState& dos = CurrentMachine().dos;
  if (dos.exit_hooks_ran.exchange(true)) return;
  const int count = std::min(dos.exit_hook_count.load(), DosState::kMaxExitHooks);
  for (int i = count - 1; i >= 0; --i) {
    if (void (*hook)() = dos.exit_hooks[i].load()) hook();
  }
}

void ExitProgram(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  RunExitHooks();
  ShowExitReport();
  HostExit(code);
}

void RunError(int code, const std::string& reason) {
  // The report starts a line of its own, also after a text that ended without a line end.
  EndConsoleLine();
  std::fflush(stdout);
  // The reason names a file, which may hold anything.
  const std::string report = TerminalText(
      Tr("Runtime error %s: %s (%s)", {std::to_string(code), ErrorText(code),
                                       WithFullPath(CurrentMachine().dos, Cp437ToUtf8(reason))}),
      kTerminalLineLimit);
  std::fprintf(stderr, "%s\n", report.c_str());
  AddExitReport(report);
  ExitProgram(code);
}
