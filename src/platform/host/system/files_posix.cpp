// SPDX-License-Identifier: GPL-2.0-or-later
// The host files of files.h and the primitives of files_host.h on a POSIX system. A file is
// written under an advisory lock (flock) from its create to its close, so that two runs writing
// the same file one after the other leave the text of one of them, whole.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/host/system/files.h"
#include "platform/host/system/files_host.h"
#include "platform/host/system/lock_holder.h"
#include "platform/host/system/terminal_text.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {

// A failure with errno `error`: at the stage of writing, or of opening, creating or renaming.
HostResult Failed(int error, bool writing = false, const std::string& subject = {}) {
  return HostErrno(writing ? HostOp::kWrite : HostOp::kOpen, subject, error);
}

// The open of `name` failed with `error`. A file too large for this program's file offsets
// (EOVERFLOW, EFBIG) is one that cannot be read or written, not one that may not be opened.
HostResult OpenFailed(int error, bool writing, const std::string& name) {
  if (error == EOVERFLOW || error == EFBIG)
    return HostErrno(writing ? HostOp::kWrite : HostOp::kRead, name, error);
  return Failed(error, false, name);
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

// Takes the lock `how` on `fd` if it is free now. A file system that has no locks leaves the
// file unlocked, as it would be anyway.
bool TryLock(int fd, int how) {
  for (;;) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EINTR) return errno != EWOULDBLOCK;
  }
}

// Who holds a lock on the file open as `fd`: " by process N (NAME)", "" where that cannot be told.
std::string LockHolder(int fd) {
  struct stat file;
  return ::fstat(fd, &file) == 0 ? ByProcess(LockHolderOf(file, true)) : "";
}

// Waits until `deadline` for the lock `how` on `fd`, which another holds now: 1 once it is
// taken, 0 when the time has run out, -1 when a request to end the run came first. A thread of
// its own waits in the host's lock on a second descriptor of the same open file (so the lock,
// once it comes, is this file's, and the host shows the wait as one); given up, it takes the
// lock later for nobody and lets it go with that descriptor. Where no thread can be had, the
// lock is tried again every little while instead.
int AwaitLock(int fd, int how, std::chrono::steady_clock::time_point deadline) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
  };
  auto wait = std::make_shared<Wait>();
  bool waiting = false;
  if (const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); second >= 0) {
    try {
      std::thread([wait, second, how] {
        // Another failure is a file system without locks: the file goes unlocked, as before.
        while (::flock(second, how) != 0 && errno == EINTR) {
        }
        ::close(second);
        {
          std::lock_guard<std::mutex> lock(wait->mutex);
          wait->done = true;
        }
        wait->done_cv.notify_all();
      }).detach();
      waiting = true;
    } catch (const std::system_error&) {
      ::close(second);
    }
  }
  std::unique_lock<std::mutex> lock(wait->mutex);
  for (;;) {
    if (waiting ? wait->done : TryLock(fd, how)) return 1;
    if (LockWaitEnded()) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    wait->done_cv.wait_for(lock, std::chrono::milliseconds(20));
  }
}

// Waits for the lock on `fd`, the file `name` (`exclusive`, or shared with other readers): at
// once where it is free, else with a line that says what is waited for, until it is free, the
// time limit has passed or a request to end the run has come (a kTimeout failure then).
HostResult Lock(int fd, bool exclusive, const std::string& name) {
  const int how = exclusive ? LOCK_EX : LOCK_SH;
  if (TryLock(fd, how)) return {};
  const std::string holder = LockHolder(fd);
  std::fprintf(stderr, "%s\n",
               TerminalText(Tr("fqm: %s is locked%s: waiting up to %s s for it",
                               {name, holder, std::to_string(kLockWaitLimitMs / 1000)}),
                            kTerminalLineLimit)
                   .c_str());
  const int waited = AwaitLock(
      fd, how, std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitLimitMs));
  if (waited == 1) return {};
  HostResult failure{HostOp::kOpen, name, kLockWaitLimitMs, HostCodeKind::kTimeout};
  failure.detail =
      waited < 0 ? Tr("locked%s; the wait for it ended at the request to end the run", {holder})
                 : Tr("locked%s for more than %s s",
                      {LockHolder(fd), std::to_string(kLockWaitLimitMs / 1000)});
  return failure;
}

// Whether the kernel's rule for links in shared folders (protected_symlinks) lets `path` be
// followed: in a folder that is sticky and writable by all, only a link of this user's own or
// of the folder's owner is; elsewhere every link, and anything that is no link. The program
// follows links by itself (a rewrite goes to the link's target), so it keeps the rule itself,
// whether the kernel does or not.
bool MayFollow(const std::string& path) {
  struct stat link, folder;
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  const std::string parent = FolderOf(path);
  if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The refusal of a link that may not be followed, with why.
HostResult LinkRefused(const std::string& subject = {}) {
  HostResult refused = Failed(EACCES, false, subject);
  refused.detail =
      Tr("a link of another user in a shared folder, which is followed only when it is the "
         "user's own or the folder owner's");
  return refused;
}

}  // namespace

const char kPathSeparators[] = "/";

HostResult OpenRegularFile(const std::string& name, bool writing, int& fd) {
  fd = -1;
  // The links are followed here, each as the kernel's rule allows; the file they end at is
  // opened without following another that has taken its place since.
  const std::string file = ResolveLinks(name);
  if (!MayFollow(file)) return LinkRefused(name);
  // A special file is refused as it stands, without being opened: opening a FIFO would wait
  // for its other end, and opening a device may do something.
  struct stat info;
  if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return Failed(EACCES, false, name);
  // Emptied only once the lock is held: another run may still be writing it.
  const int flags = writing ? O_WRONLY | O_CREAT : O_RDONLY;
  const int opened = ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (opened < 0) return OpenFailed(errno, writing, name);
  if (::fstat(opened, &info) != 0) {
    const int error = errno;
    ::close(opened);
    return OpenFailed(error, writing, name);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(opened);
    return Failed(EACCES, false, name);
  }
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  if (const HostResult locked = Lock(opened, writing, name); locked.failed()) {
    ::close(opened);
    return locked;
  }
  if (writing && ::ftruncate(opened, 0) != 0) {
    const int error = errno;
    ::close(opened);
    return Failed(error, true, name);
  }
  fd = opened;
  return {};
}

HostResult CreateNewRegularFile(const std::string& name, int& fd) {
  fd = -1;
  const int made = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (made < 0) return Failed(errno, false, name);
  // Nobody else has it yet.
  ::flock(made, LOCK_EX | LOCK_NB);
  fd = made;
  return {};
}

HostResult ReadFromFile(int fd, char* buffer, size_t size, size_t& got) {
  got = 0;
  ssize_t read;
  do {
    read = ::read(fd, buffer, size);
  } while (read < 0 && errno == EINTR);
  if (read < 0) return HostErrno(HostOp::kRead, "", errno);
  got = static_cast<size_t>(read);
  return {};
}

HostResult WriteToFile(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failed(errno, true);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return {};
}

HostResult CloseRegularFile(int fd) {
  return ::close(fd) == 0 ? HostResult{} : Failed(errno, true);
}

bool FolderMissing(const std::string& name) {
  const std::string folder = FolderOf(name);
  struct stat info;
  return !folder.empty() && (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode));
}

std::string ResolveLinks(const std::string& name) {
  std::string path = name;
  for (int depth = 0; depth < 40 && MayFollow(path); ++depth) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return path;
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : FolderOf(path) + target;
  }
  return path;
}

HostResult InspectTarget(const std::string& target, OldFile& old) {
  struct stat info;
  old = OldFile{};
  if (!MayFollow(target)) return LinkRefused();
  if (::stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return Failed(EACCES);
    if (::access(target.c_str(), W_OK) != 0) return Failed(errno);
    old.exists = true;
    old.links = static_cast<unsigned>(info.st_nlink);
    old.mode = info.st_mode & 07777;
    old.owner = info.st_uid;
    old.group = info.st_gid;
    return {};
  }
  if (errno != ENOENT) return OpenFailed(errno, true, target);
  if (FolderMissing(target)) return Failed(ENOENT);
  const std::string folder = FolderOf(target);
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) return Failed(errno);
  return {};
}

HostResult CreateTemporary(const std::string& name, const OldFile& old, HostFile& file,
                           bool& kept) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Failed(errno);
  ::flock(fd, LOCK_EX | LOCK_NB);  // nobody else has it yet
  mode_t mode = 0666;
  if (old.exists) {
    mode = old.mode;
    if (::fchown(fd, old.owner, old.group) != 0) {
      // Not ours to give away: the check below sends the text to the old file instead.
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  struct stat made;
  kept = ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == mode &&
         (!old.exists || (made.st_uid == old.owner && made.st_gid == old.group));
  file = fd;
  return {};
}

HostResult WriteAndClose(HostFile file, const std::string& content) {
  const int fd = static_cast<int>(file);
  HostResult result;
  if (!WriteAllAt(fd, content) || ::fsync(fd) != 0) result = Failed(errno, true);
  if (::close(fd) != 0 && result.code == 0) result = Failed(errno, true);
  return result;
}

void CloseUnwritten(HostFile file) {
  ::close(static_cast<int>(file));
}

HostResult MoveOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? HostResult{} : Failed(errno);
}

void RemoveFile(const std::string& name) {
  ::unlink(name.c_str());
}

HostResult WriteInPlace(const std::string& target, const std::string& content, bool exists) {
  const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL);
  const int fd = ::open(target.c_str(), flags, 0666);
  if (fd < 0) return Failed(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failed(EACCES);
  }
  // Another run that writes the file now finishes first; its size is the one to go by then.
  HostResult result = Lock(fd, true, target);
  if (result.failed()) {
    ::close(fd);
    return result;
  }
  const off_t size = static_cast<off_t>(content.size());
  if (::fstat(fd, &info) != 0) result = Failed(errno, true);
#ifdef __linux__
  if (result.code == 0 && size > info.st_size &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    result = Failed(errno, true);
  }
#endif
  if (result.code == 0 &&
      (!WriteAllAt(fd, content) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0)) {
    result = Failed(errno, true);
  }
  if (::close(fd) != 0 && result.code == 0) result = Failed(errno, true);
  return result;
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(::getpid());
}

bool ProcessEnded(unsigned long id) {
  // EPERM: it is there, another user's.
  return id <= static_cast<unsigned long>(INT_MAX) && ::kill(static_cast<pid_t>(id), 0) != 0 &&
         errno == ESRCH;
}

HostResult FolderNames(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  const std::string path = folder.empty() ? "." : folder;
  DIR* listing = ::opendir(path.c_str());
  if (listing == nullptr) return HostErrno(HostOp::kRead, path, errno);
  // readdir's end and its failure look alike but for errno (EOVERFLOW where a folder offset or
  // an inode number does not fit, an I/O error on a network file system).
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return HostErrno(HostOp::kRead, path, error);
}

void RemoveAbandoned(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  // A run in another process namespace, whose id means nothing here, still holds its lock.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

}  // namespace pc
