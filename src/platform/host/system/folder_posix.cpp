// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/system/folder.h"

namespace pc {

namespace {

// $VARIABLE/fqm, else $HOME/`fallback`/fqm.
HostResult BaseFolder(const char* variable, const char* fallback, std::string& folder) {
  const char* base = std::getenv(variable);
  // A relative one is not valid and is passed over, as the base directory rules say.
  if (base != nullptr && base[0] == '/') {
    folder = std::string(base) + "/fqm";
    return {};
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    // `folder` is left as it was here; the failure names `variable` as its subject and HOME as the
    // detail.
    return HostResult{HostOp::kFindFolder, variable, 0, HostCodeKind::kNoFolder, "HOME"};
  }
  folder = std::string(home) + "/" + fallback + "/fqm";
  return {};
}

}  // namespace

const char kFolderSeparators[] = "/";

HostResult UserDocumentsFolder(std::string& folder) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return HostResult{HostOp::kFindFolder, "HOME", 0, HostCodeKind::kNoFolder};
  }
  // A relative XDG_CONFIG_HOME is not valid and is passed over, as the base directory rules say.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs =
      (config != nullptr && config[0] == '/' ? std::string(config)
                                             : std::string(home) + "/.config") +
      "/user-dirs.dirs";
  std::ifstream file(dirs, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened leaves the text empty, so DocumentsInUserDirs returns "" and the
  // Documents folder under HOME is used instead.
  if (file) text << file.rdbuf();
  std::string documents = DocumentsInUserDirs(text.str(), home);
  if (documents.empty()) documents = std::string(home) + "/Documents";
  // DocumentsInUserDirs strips trailing slashes except from the root itself, so only "/" needs the
  // name without a slash: "/fqm", not "//fqm".
  folder = documents + (documents == "/" ? "fqm" : "/fqm");
  return {};
}

HostResult UserConfigFolder(std::string& folder) {
  return BaseFolder("XDG_CONFIG_HOME", ".config", folder);
}

HostResult MakeFolders(const std::string& folder, unsigned mode) {
  // Each missing folder along the path is made in turn, as mkdir -p does.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    // The search starts at index 1, so a leading slash is no part of its own: "/a/b" gives "/a",
    // then, with `end` at npos, the whole "/a/b". An empty `folder` makes nothing and succeeds.
    const std::string part = folder.substr(0, end);
    // EEXIST also comes back when the name belongs to something other than a folder; in
    // EnterFolder it is ChangeFolder that then fails.
    if (!part.empty() && mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return HostErrno(HostOp::kMakeFolder, part, errno);
    }
    if (end == std::string::npos) break;
  }
  return {};
}

bool IsFolder(const std::string& name) {
  struct stat entry;
  // stat follows symbolic links, so a link to a folder counts as one.
  return ::stat(name.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

HostResult ChangeFolder(const std::string& folder) {
  // This holds for the whole process: relative names, CurrentFolder and FullPath go by the new
  // folder afterwards.
  if (chdir(folder.c_str()) != 0) return HostErrno(HostOp::kEnterFolder, folder, errno);
  return {};
}

std::string CurrentFolder() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means only that the buffer is too short, so it doubles (256, 512, ...) and the call
    // is repeated.
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  // Going through c_str() ends the string at the first NUL and drops the unused rest of the
  // buffer.
  return buffer.c_str();
}

std::string FullPath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  const std::string folder = CurrentFolder();
  // Without a current folder the result stays relative, so callers cannot count on a leading
  // slash.
  if (folder.empty()) return name;
  return folder == "/" ? folder + name : folder + "/" + name;
}

}  // namespace pc
