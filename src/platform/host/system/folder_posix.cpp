// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/system/folder.h"

bool UserDataFolder(std::string& folder, std::string& error) {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is not valid and is passed over, as the base directory rules say.
  if (data != nullptr && data[0] == '/') {
    folder = std::string(data) + "/fqm";
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    error = "neither XDG_DATA_HOME nor HOME names a folder";
    return false;
  }
  folder = std::string(home) + "/.local/share/fqm";
  return true;
}

bool EnterFolder(const std::string& folder, unsigned mode, std::string& error) {
  // Each missing folder along the path is made in turn, as mkdir -p does.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (!part.empty() && mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  if (chdir(folder.c_str()) != 0) {
    error = "cannot enter " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
