// SPDX-License-Identifier: GPL-2.0-or-later
// The host files of files.h and the primitives of files_host.h on Windows: Win32 handles, opened
// binary and turned into the C runtime's file descriptors, MoveFileEx to put a rewritten file in
// place (the C runtime's rename does not replace a file that exists), and a lock on the whole
// file (LockFileEx) from its create to its close, so that two runs writing the same file one
// after the other leave the text of one of them, whole.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host/system/files.h"
#include "platform/host/system/files_host.h"
#include "platform/host/system/terminal_text.h"
#include "platform/host/system/translate.h"
#include "platform/host/system/win32_text.h"

namespace pc {

namespace {

// A failure with errno `error`: at the stage of writing, or of opening, creating or renaming.
HostResult Failed(int error, bool writing = false, const std::string& subject = {}) {
  return HostErrno(writing ? HostOp::kWrite : HostOp::kOpen, subject, error);
}

// errno for a Win32 error, as the C runtime's own calls would set it.
int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    default:
      return EACCES;
  }
}

int LastErrno() {
  return ErrnoFor(GetLastError());
}

// A file name holds 255 UTF-16 units at most.
constexpr size_t kLongestName = 255;

// errno for a call on `name` that failed with `error`: a name with a part longer than a file
// name may be is too long, whatever Windows said (it may say "not found", wine does).
int ErrnoFor(DWORD error, const std::string& name) {
  const std::wstring wide = Utf8ToWide(name);
  size_t part = 0;
  for (const wchar_t c : wide) {
    part = c == L'\\' || c == L'/' ? 0 : part + 1;
    if (part > kLongestName) return ENAMETOOLONG;
  }
  return ErrnoFor(error);
}

bool WriteAllTo(HANDLE file, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
    if (!WriteFile(file, content.data() + done, chunk, &written, nullptr)) return false;
    done += written;
  }
  return true;
}

// Tries the lock on the whole of `file` once: false only while another holds it. A file
// system without locks leaves the file unlocked.
bool TryLock(HANDLE file, bool exclusive) {
  OVERLAPPED from_start{};
  const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &from_start)) return true;
  return GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING;
}

// Takes the lock on the whole of `file`, the file `name` (`exclusive`, or shared with other
// readers); it ends with the handle. Where another holds it: a line that says what is waited
// for, then tried again every little while until it is free, the time limit has passed or a
// request to end the run has come (a kTimeout failure then, as on POSIX hosts).
HostResult Lock(HANDLE file, bool exclusive, const std::string& name) {
  if (TryLock(file, exclusive)) return {};
  std::fprintf(stderr, "%s\n",
               TerminalText(Tr("fqm: %s is locked%s: waiting up to %s s for it",
                               {name, "", std::to_string(kLockWaitLimitMs / 1000)}),
                            kTerminalLineLimit)
                   .c_str());
  const ULONGLONG deadline = GetTickCount64() + kLockWaitLimitMs;
  bool ended = false;
  while (!(ended = LockWaitEnded()) && GetTickCount64() < deadline) {
    ::Sleep(20);
    if (TryLock(file, exclusive)) return {};
  }
  HostResult failure{HostOp::kOpen, name, kLockWaitLimitMs, HostCodeKind::kTimeout};
  failure.detail =
      ended ? Tr("locked%s; the wait for it ended at the request to end the run", {""})
            : Tr("locked%s for more than %s s", {"", std::to_string(kLockWaitLimitMs / 1000)});
  return failure;
}

HANDLE Handle(HostFile file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

const char kPathSeparators[] = "/\\";

HostResult OpenRegularFile(const std::string& name, bool writing, int& fd) {
  fd = -1;
  const std::wstring wide = Utf8ToWide(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Failed(EACCES, false, name);
  }
  // Another run may hold the file open to write it: this one waits for its lock, and empties
  // the file only then.
  const HANDLE file = CreateFileW(
      wide.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, writing ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(ErrnoFor(GetLastError(), name), false, name);
  // A device name (NUL, CON, COM3, ...) opens the device: refused as on any host.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Failed(EACCES, false, name);
  }
  if (HostResult locked = Lock(file, writing, name); !locked.ok()) {
    CloseHandle(file);
    return locked;
  }
  if (writing && !SetEndOfFile(file)) {
    const int error = LastErrno();
    CloseHandle(file);
    return Failed(error, true, name);
  }
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                     (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  if (opened < 0) {
    CloseHandle(file);
    return Failed(EMFILE, false, name);
  }
  fd = opened;
  return {};
}

HostResult CreateNewRegularFile(const std::string& name, int& fd) {
  fd = -1;
  const HANDLE file =
      CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(ErrnoFor(GetLastError(), name), false, name);
  // A device name opens the device, which always exists.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Failed(EEXIST, false, name);
  }
  if (HostResult locked = Lock(file, true, name); !locked.ok()) {
    CloseHandle(file);
    return locked;
  }
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (opened < 0) {
    CloseHandle(file);
    return Failed(EMFILE, false, name);
  }
  fd = opened;
  return {};
}

HostResult ReadFromFile(int fd, char* buffer, size_t size, size_t& got) {
  got = 0;
  const int read = _read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
  if (read < 0) return HostErrno(HostOp::kRead, "", errno);
  got = static_cast<size_t>(read);
  return {};
}

HostResult WriteToFile(int fd, const char* data, size_t size) {
  while (size > 0) {
    const int written = _write(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
    if (written < 0) return Failed(errno, true);
    data += written;
    size -= static_cast<size_t>(written);
  }
  return {};
}

HostResult CloseRegularFile(int fd) {
  return _close(fd) == 0 ? HostResult{} : Failed(errno, true);
}

bool FolderMissing(const std::string& name) {
  std::string folder = FolderOf(name);
  if (folder.empty()) return false;
  // "C:\" and "\" stand for themselves; "C:\data\" is asked for as "C:\data".
  if (folder.size() > 1 && folder[folder.size() - 2] != ':') folder.pop_back();
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(folder).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ResolveLinks(const std::string& name) {
  // Windows programs replace a symbolic link's target rarely enough that the link itself
  // is taken for the file.
  return name;
}

HostResult InspectTarget(const std::string& target, OldFile& old) {
  old = OldFile{};
  const HANDLE probe = CreateFileW(Utf8ToWide(target).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return Failed(ErrnoFor(error, target), false, target);
    if (ErrnoFor(error, target) == ENAMETOOLONG) return Failed(ENAMETOOLONG, false, target);
    if (FolderMissing(target)) return Failed(ENOENT);
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk =
      GetFileType(probe) == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info);
  CloseHandle(probe);
  if (!disk || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    return Failed(EACCES);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return Failed(EACCES);
  old.exists = true;
  old.mode = info.dwFileAttributes;
  old.links = info.nNumberOfLinks;
  return {};
}

HostResult CreateTemporary(const std::string& name, const OldFile& old, HostFile& file,
                           bool& kept) {
  // The new file takes the old one's attributes (hidden, say), for the move keeps its own.
  // Opened without sharing: nothing else can open or delete it while it is written.
  const DWORD attributes =
      old.exists
          ? (old.mode & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE))
          : 0;
  const HANDLE made = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) return Failed(ErrnoFor(GetLastError(), name), false, name);
  file = reinterpret_cast<HostFile>(made);
  kept = true;
  return {};
}

HostResult WriteAndClose(HostFile file, const std::string& content) {
  HostResult result;
  if (!WriteAllTo(Handle(file), content) || !FlushFileBuffers(Handle(file)))
    result = Failed(LastErrno(), true);
  CloseHandle(Handle(file));
  return result;
}

void CloseUnwritten(HostFile file) {
  CloseHandle(Handle(file));
}

HostResult MoveOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return Failed(LastErrno());
}

void RemoveFile(const std::string& name) {
  DeleteFileW(Utf8ToWide(name).c_str());
}

HostResult WriteInPlace(const std::string& target, const std::string& content, bool exists) {
  const HANDLE file =
      CreateFileW(Utf8ToWide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, exists ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(ErrnoFor(GetLastError(), target), false, target);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Failed(EACCES);
  }
  // Another run that writes the file now finishes first; its size is the one to go by then.
  if (HostResult locked = Lock(file, true, target); !locked.ok()) {
    CloseHandle(file);
    return locked;
  }
  HostResult result;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  const LONGLONG wanted = static_cast<LONGLONG>(content.size());
  if (wanted > size.QuadPart) {
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = wanted;
    if (!SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room) &&
        (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL)) {
      result = Failed(ENOSPC, true);
    }
  }
  LARGE_INTEGER end{};
  end.QuadPart = wanted;
  if (result.code == 0 &&
      (!WriteAllTo(file, content) || !SetFilePointerEx(file, end, nullptr, FILE_BEGIN) ||
       !SetEndOfFile(file) || !FlushFileBuffers(file))) {
    result = Failed(LastErrno(), true);
  }
  CloseHandle(file);
  return result;
}

unsigned long CurrentProcessId() {
  return GetCurrentProcessId();
}

bool ProcessEnded(unsigned long id) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

HostResult FolderNames(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  const std::string path = folder.empty() ? std::string(".\\") : folder;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Utf8ToWide(path + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};  // nothing in it, not even "." (a drive's root)
    return HostResult{HostOp::kRead, path, static_cast<int>(error), HostCodeKind::kWin32};
  }
  do {
    names.push_back(WideToUtf8(found.cFileName));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return {};
  return HostResult{HostOp::kRead, path, static_cast<int>(error), HostCodeKind::kWin32};
}

void RemoveAbandoned(const std::string& path) {
  // A file still being written is open without leave to delete it: the delete fails.
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return;
  }
  DeleteFileW(Utf8ToWide(path).c_str());
}

}  // namespace pc
