// SPDX-License-Identifier: GPL-2.0-or-later
// DOS services on the host: arguments, text files (and the COM device channels), run-time
// errors and the way out of the process.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/interrupts.h"

namespace {

std::vector<std::string> program_arguments;

// Which of the DOS serial device names `name` is: 1, 2, or 0 for an ordinary file.
int DeviceNumber(const std::string& name) {
  if (name.size() != 4) return 0;
  const bool com = (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'm';
  if (com && name[3] == '1') return 1;
  if (com && name[3] == '2') return 2;
  return 0;
}

int OpenError(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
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

void Forget(TextFile& file) {
  file.fd = -1;
  file.device = 0;
  file.writing = false;
  file.replace = false;
  file.at_end = false;
  file.buffered = 0;
  file.position = 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int Flush(TextFile& file) {
  if (file.buffered == 0) return 0;
  const int count = file.buffered;
  file.buffered = 0;
  if (!WriteAll(file.fd, file.buffer, static_cast<size_t>(count))) return WriteError(errno);
  return 0;
}

// The next byte of a file open for reading, or -1 at its end; `error` set on a read failure.
int NextByte(TextFile& file, int& error) {
  if (file.position == file.buffered) {
    ssize_t got;
    do {
      got = ::read(file.fd, file.buffer, sizeof file.buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      error = kDiskReadError;
      return -1;
    }
    file.buffered = static_cast<int>(got);
    file.position = 0;
    if (got == 0) return -1;
  }
  return static_cast<unsigned char>(file.buffer[file.position++]);
}

// The file a name finally stands for once symbolic links are followed, so a replacement goes
// to the link's target and the link stays a link.
std::string ResolveLinks(const std::string& name) {
  std::string path = name;
  for (int depth = 0; depth < 40; ++depth) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return path;
    target[length] = '\0';
    if (target[0] == '/') {
      path = target;
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
  }
  return path;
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

void SetProgramArguments(int count, char** args) {
  program_arguments.assign(args, args + count);
}

int ParamCount() {
  return static_cast<int>(program_arguments.size());
}

std::string ParamStr(int index) {
  if (index < 1 || index > ParamCount()) return std::string();
  return program_arguments[static_cast<size_t>(index - 1)];
}

int OpenForReading(TextFile& file, const std::string& name) {
  Forget(file);
  file.name = name;
  if (DeviceNumber(name) != 0) return kAccessDenied;  // the COM channels are output only
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OpenError(errno);
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  file.fd = fd;
  return 0;
}

int CreateForWriting(TextFile& file, const std::string& name) {
  Forget(file);
  file.name = name;
  if (const int device = DeviceNumber(name); device != 0) {
    file.device = device;
    file.writing = true;
    return 0;
  }
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return OpenError(errno);
  file.fd = fd;
  file.writing = true;
  return 0;
}

int CreateReplacing(TextFile& file, const std::string& name) {
  if (DeviceNumber(name) != 0) return CreateForWriting(file, name);
  Forget(file);
  file.name = name;
  const std::string target = ResolveLinks(name);
  struct stat old_file;
  const bool exists = ::stat(target.c_str(), &old_file) == 0;
  if (exists) {
    if (S_ISDIR(old_file.st_mode)) return kAccessDenied;
    if (!S_ISREG(old_file.st_mode)) return CreateForWriting(file, name);
    // A file that may not be written is refused, as creating it in place would be.
    if (::access(target.c_str(), W_OK) != 0) return OpenError(errno);
  }
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + base + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    // No room for a second file beside it (a folder we may not write to, say): write in place.
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG) {
      return CreateForWriting(file, name);
    }
    return OpenError(errno);
  }
  if (exists) {
    ::fchmod(fd, old_file.st_mode & 07777);
    if (::fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
      // Not our file to give away: it becomes ours, as a newly created file would.
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  file.fd = fd;
  file.writing = true;
  file.replace = true;
  file.target = target;
  file.temporary = temporary;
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
  if (file.fd < 0) return kFileNotOpen;
  int error = 0;
  if (file.writing) {
    error = Flush(file);
    if (error == 0 && file.replace && ::fsync(file.fd) != 0) error = WriteError(errno);
  }
  if (::close(file.fd) != 0 && error == 0 && file.writing) error = WriteError(errno);
  if (file.replace) {
    if (error == 0 && ::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
      error = OpenError(errno);
    }
    if (error != 0) ::unlink(file.temporary.c_str());
  }
  Forget(file);
  return error;
}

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
  ::_exit(code);
}

void RunError(int code, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %d: %s (%s)\n", code, ErrorText(code), reason.c_str());
  ExitProgram(code);
}
