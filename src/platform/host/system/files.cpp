// SPDX-License-Identifier: GPL-2.0-or-later
// The rewrite of a whole file, as both hosts do it: through a temporary file beside the target
// that replaces it, or over the old file in place where that cannot keep the file as it was;
// and the clearing-away of temporary files that runs which have ended left behind. The hosts'
// primitives are in files_posix.cpp and files_win32.cpp.
#include "platform/host/system/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "platform/host/system/files_host.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {
std::atomic<bool (*)()> lock_wait_ends{nullptr};
}  // namespace

void EndLockWaitsWhen(bool (*asked)()) {
  lock_wait_ends.store(asked);
}

bool LockWaitEnded() {
  bool (*asked)() = lock_wait_ends.load();
  return asked != nullptr && asked();
}

// The folder part of `path` with its separator ("" for the current folder).
std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of(kPathSeparators);
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

namespace {

// Errors on which the rewrite through a temporary file gives way to writing in place: the
// folder takes no new file, the replace is refused (a bind-mounted file, a sticky folder,
// another file system, a file open in a program without leave to replace it), or the disk has
// no room for a second copy.
bool TemporaryRefused(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EXDEV:
    case EBUSY:
    case ENAMETOOLONG:
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EMLINK:
      return true;
    default:
      return false;
  }
}

// Temporary files are named ".NAME.PID.XXXXXX" beside NAME: the process that writes them, so
// that a later run can tell one whose run has ended, and six characters that make it new.
constexpr size_t kUniqueLength = 6;
constexpr char kUniqueCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A file name holds 255 bytes (on Windows 255 UTF-16 units, never more than the bytes of the
// same name in UTF-8): a long NAME is cut in the temporary's name, at a character's start, so
// that ".NAME.PID.XXXXXX" still fits with the longest process id.
constexpr size_t kLongestName = 255;
constexpr size_t kLongestTail = 1 + 10 + 1 + kUniqueLength;  // ".PID.XXXXXX"

std::string TemporaryPrefix(const std::string& target) {
  const std::string folder = FolderOf(target);
  std::string name = target.substr(folder.size());
  const size_t room = kLongestName - 1 - kLongestTail;
  if (name.size() > room) {
    size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return folder + "." + name + ".";
}

std::string TemporaryName(const std::string& target) {
  // Atomic: temporary names may be made on any thread.
  static std::atomic<uint64_t> state{
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                            static_cast<uint64_t>(CurrentProcessId()) << 32)};
  std::string name = TemporaryPrefix(target) + std::to_string(CurrentProcessId()) + ".";
  // splitmix64: a new value on every call, spread over all bits.
  uint64_t value = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  value ^= value >> 31;
  for (size_t i = 0; i < kUniqueLength; ++i) {
    name += kUniqueCharacters[value % (sizeof kUniqueCharacters - 1)];
    value /= sizeof kUniqueCharacters - 1;
  }
  return name;
}

// The process id in `name` if it is the name of a temporary file that starts with `prefix`
// (the folder left out), and so one of a rewrite of the same target.
bool TemporaryOf(const std::string& name, const std::string& prefix, unsigned long& id) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 10 || rest.size() != dot + 1 + kUniqueLength)
    return false;
  id = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    id = id * 10 + static_cast<unsigned long>(rest[i] - '0');
  }
  for (size_t i = dot + 1; i < rest.size(); ++i) {
    bool known = false;
    for (const char* c = kUniqueCharacters; *c != '\0'; ++c) known = known || *c == rest[i];
    if (!known) return false;
  }
  return id != 0;
}

// Removes the temporary files of rewrites of `target` whose process has ended (killed during
// its exit, say). Never one of a run still going: its process is there, and it holds its file
// open while it writes.
void RemoveAbandonedTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target).substr(folder.size());
  std::vector<std::string> names;
  if (const HostResult listed = FolderNames(folder, names); listed.failed()) {
    // The rewrite goes on; what was listed is still looked at.
    std::fprintf(stderr, Tr("fqm: %s (temporary files of ended runs there are left)\n"),
                 HostMessage(listed).c_str());
  }
  for (const std::string& name : names) {
    unsigned long id = 0;
    if (!TemporaryOf(name, prefix, id) || id == CurrentProcessId() || !ProcessEnded(id)) continue;
    RemoveAbandoned(folder + name);
  }
}

// `result` as a failure of the rewrite of `target`, whatever file of it failed.
HostResult Of(const std::string& target, HostResult result) {
  if (result.failed()) result.subject = target;
  return result;
}

// The rewrite through a temporary file beside `target`, moved over it. `in_place` is set where
// writing over the old file has to do instead.
HostResult Replace(const std::string& target, const std::string& content, const OldFile& old,
                   bool& in_place) {
  in_place = false;
  std::string temporary;
  HostFile file = 0;
  bool kept = true;
  HostResult made = HostErrno(HostOp::kOpen, "", EEXIST);
  for (int attempt = 0; attempt < 100 && made.code == EEXIST; ++attempt) {
    temporary = TemporaryName(target);
    made = CreateTemporary(temporary, old, file, kept);
  }
  if (made.code != 0) {
    in_place = old.exists ? TemporaryRefused(made.code) : made.code == ENAMETOOLONG;
    return made;
  }
  if (!kept) {
    // Not ours to give the old file's owner or mode: the text goes to the old file instead.
    CloseUnwritten(file);
    RemoveFile(temporary);
    in_place = true;
    return {};
  }
  HostResult result = WriteAndClose(file, content);
  if (result.code == 0) result = MoveOver(temporary, target);
  if (result.code != 0) {
    if (old.exists && TemporaryRefused(result.code)) in_place = true;
    RemoveFile(temporary);
  }
  return result;
}

}  // namespace

HostResult CheckRewrite(const std::string& target) {
  OldFile old;
  return Of(target, InspectTarget(target, old));
}

HostResult RewriteFile(const std::string& target, const std::string& content) {
  OldFile old;
  if (const HostResult refused = InspectTarget(target, old); refused.code != 0) {
    return Of(target, refused);
  }
  RemoveAbandonedTemporaries(target);
  // Another name for the same file would keep the old text after a replace.
  if (!old.exists || old.links <= 1) {
    bool in_place = false;
    const HostResult replaced = Replace(target, content, old, in_place);
    if (!in_place) return Of(target, replaced);
  }
  return Of(target, WriteInPlace(target, content, old.exists));
}

}  // namespace pc
