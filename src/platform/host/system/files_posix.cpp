// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/host/system/files.h"

namespace {

FileResult Failed(int error, bool writing = false) {
  return FileResult{error, writing};
}

// The folder part of `path` with its slash ("" for the current folder).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool WriteAllAt(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t written =
        ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// Errors on which the rewrite through a temporary file gives way to writing in place: the
// folder takes no new file, the rename is refused, or the disk has no room for a second copy.
bool TemporaryRefused(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EXDEV:
    case EBUSY:
    case ENAMETOOLONG:
    case ENOSPC:
    case EDQUOT:
    case EMLINK:
      return true;
    default:
      return false;
  }
}

// What a rewrite of `target` finds: the old file, if it `exists`, and whether the rewrite is
// refused before anything is written.
FileResult Inspect(const std::string& target, struct stat& old_file, bool& exists) {
  exists = ::stat(target.c_str(), &old_file) == 0;
  if (exists) {
    if (!S_ISREG(old_file.st_mode)) return Failed(EACCES);
    if (::access(target.c_str(), W_OK) != 0) return Failed(errno);
    return {};
  }
  if (errno != ENOENT) return Failed(errno);
  if (FolderMissing(target)) return Failed(ENOENT);
  const std::string folder = FolderOf(target);
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) return Failed(errno);
  return {};
}

// The rewrite through a temporary file beside `target`, renamed over it. `in_place` is set
// where writing over the old file has to do instead.
FileResult Replace(const std::string& target, const std::string& content,
                   const struct stat& old_file, bool exists, bool& in_place) {
  in_place = false;
  const size_t slash = target.rfind('/');
  std::string temporary = FolderOf(target) + "." +
                          (slash == std::string::npos ? target : target.substr(slash + 1)) +
                          ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    in_place = exists ? TemporaryRefused(error) : error == ENAMETOOLONG;
    return Failed(error);
  }
  mode_t mode = 0666;
  if (exists) {
    mode = old_file.st_mode & 07777;
    if (::fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
      // Not ours to give away: the check below sends the text to the old file instead.
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  struct stat made;
  const bool kept = ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == mode &&
                    (!exists || (made.st_uid == old_file.st_uid && made.st_gid == old_file.st_gid));
  FileResult result;
  if (!kept) {
    in_place = true;
  } else if (!WriteAllAt(fd, content) || ::fsync(fd) != 0) {
    result = Failed(errno, true);
  }
  if (::close(fd) != 0 && result.error == 0 && !in_place) result = Failed(errno, true);
  if (result.error == 0 && !in_place && ::rename(temporary.c_str(), target.c_str()) != 0) {
    result = Failed(errno);
  }
  if (result.error != 0 && exists && TemporaryRefused(result.error)) in_place = true;
  if (result.error != 0 || in_place) ::unlink(temporary.c_str());
  return result;
}

// The rewrite over the old file itself. Room for a longer text is reserved first, so that a
// full disk stops it before the old text has changed.
FileResult WriteInPlace(const std::string& target, const std::string& content, bool exists) {
  const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL);
  const int fd = ::open(target.c_str(), flags, 0666);
  if (fd < 0) return Failed(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failed(EACCES);
  }
  FileResult result;
  const off_t size = static_cast<off_t>(content.size());
#ifdef __linux__
  if (size > info.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    result = Failed(errno, true);
  }
#endif
  if (result.error == 0 &&
      (!WriteAllAt(fd, content) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0)) {
    result = Failed(errno, true);
  }
  if (::close(fd) != 0 && result.error == 0) result = Failed(errno, true);
  return result;
}

}  // namespace

FileResult OpenRegularFile(const std::string& name, bool writing, int& fd) {
  fd = -1;
  // A special file is refused as it stands, without being opened: opening a FIFO would wait
  // for its other end, and opening a device may do something.
  struct stat info;
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return Failed(EACCES);
  const int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  const int opened = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (opened < 0) return Failed(errno);
  if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(opened);
    return Failed(EACCES);
  }
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  fd = opened;
  return {};
}

long ReadFromFile(int fd, char* buffer, size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

bool WriteToFile(int fd, const char* data, size_t size) {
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

int CloseRegularFile(int fd) {
  return ::close(fd) == 0 ? 0 : errno;
}

bool FolderMissing(const std::string& name) {
  const std::string folder = FolderOf(name);
  struct stat info;
  return !folder.empty() && (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode));
}

std::string ResolveLinks(const std::string& name) {
  std::string path = name;
  for (int depth = 0; depth < 40; ++depth) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return path;
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : FolderOf(path) + target;
  }
  return path;
}

FileResult CheckRewrite(const std::string& target) {
  struct stat old_file;
  bool exists = false;
  return Inspect(target, old_file, exists);
}

FileResult RewriteFile(const std::string& target, const std::string& content) {
  struct stat old_file;
  bool exists = false;
  if (const FileResult refused = Inspect(target, old_file, exists); refused.error != 0) {
    return refused;
  }
  // Another name for the same file would keep the old text after a rename.
  if (!exists || old_file.st_nlink <= 1) {
    bool in_place = false;
    const FileResult replaced = Replace(target, content, old_file, exists, in_place);
    if (!in_place) return replaced;
  }
  return WriteInPlace(target, content, exists);
}
