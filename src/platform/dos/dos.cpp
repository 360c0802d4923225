// SPDX-License-Identifier: GPL-2.0-or-later
// DOS services on the host: arguments, text files (and the COM device channels), run-time
// errors and the way out of the process.
#include "platform/dos.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/cp437.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/file_watch.h"
#include "platform/host/system/files.h"
#include "platform/host/system/folder.h"
#include "platform/host/system/host_os.h"
#include "platform/host/system/terminal_text.h"
#include "platform/interrupts.h"

namespace pc {

namespace {

std::vector<std::string> program_arguments;
std::vector<std::string> host_arguments;  // the same as the host gave them
// Arguments that lost characters on their way to code page 437: what the program sees, and
// the host's own form.
struct LossyArgument {
  std::string seen, host;
};
std::vector<LossyArgument> lossy_arguments;

// The host's name for a file the program names in code page 437: in UTF-8, and a name that
// begins with an argument that lost characters begins with that argument as the host gave it.
std::string HostName(const std::string& name) {
  for (const LossyArgument& argument : lossy_arguments) {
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

std::atomic<void (*)(const std::string&)> file_written{nullptr};

// The file the last failure was about, as the program names it and in full, for the run-time
// error report that follows: "cannot create fqm.cfg" does not say in which folder.
std::string failed_name, failed_path, failed_detail;

int HostError(const HostResult& result, const std::string& name) {
  if (!result.failed()) return 0;
  failed_name = name;
  failed_path = FullPath(name);
  failed_detail = result.detail;
  return DosErrorFor(result);
}

// `reason` (UTF-8) with the file of the last failure named in full, and what the host said of
// that failure beyond its number.
std::string WithFullPath(std::string reason) {
  if (failed_name.empty()) return reason;
  const size_t at = reason.find(failed_name);
  if (at == std::string::npos) return reason;
  reason.replace(at, failed_name.size(), failed_path);
  return failed_detail.empty() ? reason : reason + ": " + failed_detail;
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

int Flush(TextFile& file) {
  if (file.buffered == 0) return 0;
  const int count = file.buffered;
  file.buffered = 0;
  return HostError(WriteToFile(file.fd, file.buffer, static_cast<size_t>(count)),
                   HostName(file.name));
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

constexpr int kMaxHooks = 8;
void (*exit_hooks[kMaxHooks])() = {};
std::atomic<int> hook_count{0};
std::atomic<bool> hooks_ran{false};

const char* ErrorText(int code) {
  switch (code) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "file access denied";
    case kDiskReadError:
      return "disk read error";
    case kDiskWriteError:
      return "disk write error";
    case kFileNotOpen:
      return "file not open";
    case kInvalidFloatingPointOperation:
      return "invalid floating point operation";
    default:
      return "run-time error";
  }
}

}  // namespace

}  // namespace pc

using namespace pc;

std::vector<std::string> SetProgramArguments(int count, char** args) {
  program_arguments.clear();
  host_arguments.clear();
  lossy_arguments.clear();
  std::vector<std::string> lossy;
  for (int i = 0; i < count; ++i) {
    bool lost = false;
    program_arguments.push_back(Utf8ToCp437(args[i], lost));
    host_arguments.push_back(args[i]);
    if (lost) {
      lossy.push_back(args[i]);
      lossy_arguments.push_back({program_arguments.back(), args[i]});
    }
  }
  return lossy;
}

int ParamCount() {
  return static_cast<int>(program_arguments.size());
}

std::string ParamStr(int index) {
  if (index < 1 || index > ParamCount()) return std::string();
  return program_arguments[static_cast<size_t>(index - 1)];
}

namespace pc {

std::string HostArgument(int index) {
  if (index < 1 || index > ParamCount()) return std::string();
  return host_arguments[static_cast<size_t>(index - 1)];
}

}  // namespace pc

int OpenForReading(TextFile& file, const std::string& name) {
  Forget(file);
  file.name = name;
  if (DeviceNumber(name) != 0) return kAccessDenied;  // the COM channels are output only
  const std::string host = HostName(name);
  const HostResult opened = OpenRegularFile(host, false, file.fd);
  // A file that another process keeps locked is there: the program must not take it for a
  // missing one (and write another in its place), so the run ends here, as on a DOS sharing
  // violation.
  if (opened.kind == HostCodeKind::kTimeout) {
    RunError(HostError(opened, host), "cannot read " + name);
  }
  return HostError(opened, host);
}

int CreateForWriting(TextFile& file, const std::string& name) {
  Forget(file);
  file.name = name;
  if (const int device = DeviceNumber(name); device != 0) {
    file.device = device;
    file.writing = true;
    return 0;
  }
  const std::string host = HostName(name);
  if (const int error = HostError(OpenRegularFile(host, true, file.fd), host); error != 0) {
    return error;
  }
  file.writing = true;
  return 0;
}

int CreateReplacing(TextFile& file, const std::string& name) {
  if (DeviceNumber(name) != 0) return CreateForWriting(file, name);
  Forget(file);
  file.name = name;
  file.target = ResolveLinks(HostName(name));
  if (const int error = HostError(CheckRewrite(file.target), file.target); error != 0) return error;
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
      if (const int error = Flush(file); error != 0) return error;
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
  if (file.replace) {
    const int error = HostError(RewriteFile(file.target, file.content), file.target);
    Forget(file);
    file.content.clear();
    return error;
  }
  if (file.fd < 0) return kFileNotOpen;
  int error = 0;
  if (file.writing) error = Flush(file);
  const HostResult closed = CloseRegularFile(file.fd);
  if (file.writing && error == 0) error = HostError(closed, HostName(file.name));
  const bool written = file.writing && error == 0;
  Forget(file);
  if (written) {
    if (void (*said)(const std::string&) = file_written.load()) said(HostName(file.name));
  }
  return error;
}

namespace pc {

void OnFileWritten(void (*written)(const std::string& host_name)) {
  file_written.store(written);
}

}  // namespace pc

void AtProgramExit(void (*hook)()) {
  const int slot = hook_count.fetch_add(1);
  if (slot < kMaxHooks) exit_hooks[slot] = hook;
}

void RunExitHooks() {
  if (hooks_ran.exchange(true)) return;
  const int count = hook_count.load() < kMaxHooks ? hook_count.load() : kMaxHooks;
  for (int i = count - 1; i >= 0; --i) {
    if (exit_hooks[i] != nullptr) exit_hooks[i]();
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
  const std::string report =
      TerminalText("Runtime error " + std::to_string(code) + ": " + ErrorText(code) + " (" +
                       WithFullPath(Cp437ToUtf8(reason)) + ")",
                   kTerminalLineLimit);
  std::fprintf(stderr, "%s\n", report.c_str());
  AddExitReport(report);
  ExitProgram(code);
}
