// SPDX-License-Identifier: GPL-2.0-or-later
// The host files of files.h on Windows: Win32 handles, opened binary and turned into the C
// runtime's file descriptors, and MoveFileEx to put a rewritten file in place (the C runtime's
// rename does not replace a file that exists).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/system/files.h"
#include "platform/host/system/win32_text.h"

namespace {

FileResult Failed(int error, bool writing = false) {
  return FileResult{error, writing};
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

// The folder part of `path` with its separator ("" for the current folder).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Errors on which the rewrite through a temporary file gives way to writing in place: the
// folder takes no new file, the rename is refused (the file is open in another program
// without leave to replace it), or the disk has no room for a second copy.
bool TemporaryRefused(int error) {
  return error == EACCES || error == EBUSY || error == EROFS || error == EXDEV ||
         error == ENAMETOOLONG || error == ENOSPC;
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

// What a rewrite finds at `target`: whether a file is there, its attributes and its number
// of names; refused before anything is written when it is no plain file or may not be written.
struct OldFile {
  bool exists = false;
  DWORD attributes = 0;
  DWORD links = 1;
};

FileResult Inspect(const std::string& target, OldFile& old_file) {
  const HANDLE probe = CreateFileW(Utf8ToWide(target).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return Failed(ErrnoFor(error, target));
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
  old_file.exists = true;
  old_file.attributes = info.dwFileAttributes;
  old_file.links = info.nNumberOfLinks;
  return {};
}

// A name beside `target` that no file has yet: the process, a count and the clock, after as
// much of the target's name as a file name has room for.
std::string TemporaryName(const std::string& target, unsigned attempt) {
  static unsigned count = 0;
  const std::string folder = FolderOf(target);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%lx%x%llx", GetCurrentProcessId(), ++count + attempt,
                static_cast<unsigned long long>(GetTickCount64()) & 0xFFFFFF);
  std::wstring name = Utf8ToWide("." + target.substr(folder.size()));
  const std::wstring tail = Utf8ToWide(suffix);
  if (name.size() + tail.size() > kLongestName) {
    size_t keep = kLongestName - tail.size();
    if (IS_HIGH_SURROGATE(name[keep - 1])) --keep;  // not half a character
    name.resize(keep);
  }
  return folder + WideToUtf8((name + tail).c_str());
}

// The rewrite through a temporary file beside `target`, moved over it. `in_place` is set
// where writing over the old file has to do instead.
FileResult Replace(const std::string& target, const std::string& content, const OldFile& old_file,
                   bool& in_place) {
  in_place = false;
  // The new file takes the old one's attributes (hidden, say), for the move keeps its own.
  const DWORD attributes =
      old_file.exists ? (old_file.attributes &
                         (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE))
                      : 0;
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    temporary = TemporaryName(target, attempt);
    file = CreateFileW(Utf8ToWide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  if (file == INVALID_HANDLE_VALUE) {
    const int failed = ErrnoFor(error, temporary);
    in_place = old_file.exists ? TemporaryRefused(failed) : failed == ENAMETOOLONG;
    return Failed(failed);
  }
  FileResult result;
  if (!WriteAllTo(file, content) || !FlushFileBuffers(file)) result = Failed(LastErrno(), true);
  CloseHandle(file);
  if (result.error == 0 && !MoveFileExW(Utf8ToWide(temporary).c_str(), Utf8ToWide(target).c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    result = Failed(LastErrno());
  }
  if (result.error != 0 && old_file.exists && TemporaryRefused(result.error)) in_place = true;
  if (result.error != 0) DeleteFileW(Utf8ToWide(temporary).c_str());
  return result;
}

// The rewrite over the old file itself. Room for a longer text is reserved first, so that a
// full disk stops it before the old text has changed.
FileResult WriteInPlace(const std::string& target, const std::string& content, bool exists) {
  const HANDLE file =
      CreateFileW(Utf8ToWide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  exists ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(ErrnoFor(GetLastError(), target));
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Failed(EACCES);
  }
  FileResult result;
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
  if (result.error == 0 &&
      (!WriteAllTo(file, content) || !SetFilePointerEx(file, end, nullptr, FILE_BEGIN) ||
       !SetEndOfFile(file) || !FlushFileBuffers(file))) {
    result = Failed(LastErrno(), true);
  }
  CloseHandle(file);
  return result;
}

}  // namespace

FileResult OpenRegularFile(const std::string& name, bool writing, int& fd) {
  fd = -1;
  const std::wstring wide = Utf8ToWide(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Failed(EACCES);
  }
  const HANDLE file =
      CreateFileW(wide.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                  writing ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(ErrnoFor(GetLastError(), name));
  // A device name (NUL, CON, COM3, ...) opens the device: refused as on any host.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Failed(EACCES);
  }
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                     (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  if (opened < 0) {
    CloseHandle(file);
    return Failed(EMFILE);
  }
  fd = opened;
  return {};
}

long ReadFromFile(int fd, char* buffer, size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

bool WriteToFile(int fd, const char* data, size_t size) {
  while (size > 0) {
    const int written = _write(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
    if (written < 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int CloseRegularFile(int fd) {
  return _close(fd) == 0 ? 0 : errno;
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

FileResult CheckRewrite(const std::string& target) {
  OldFile old_file;
  return Inspect(target, old_file);
}

FileResult RewriteFile(const std::string& target, const std::string& content) {
  OldFile old_file;
  if (const FileResult refused = Inspect(target, old_file); refused.error != 0) return refused;
  // Another name for the same file would keep the old text after a move.
  if (!old_file.exists || old_file.links <= 1) {
    bool in_place = false;
    const FileResult replaced = Replace(target, content, old_file, in_place);
    if (!in_place) return replaced;
  }
  return WriteInPlace(target, content, old_file.exists);
}
