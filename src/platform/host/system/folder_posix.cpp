// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/system/folder.h"

namespace {

// $VARIABLE/fqm, else $HOME/`fallback`/fqm.
bool BaseFolder(const char* variable, const char* fallback, std::string& folder,
                std::string& error) {
  const char* base = std::getenv(variable);
  // A relative one is not valid and is passed over, as the base directory rules say.
  if (base != nullptr && base[0] == '/') {
    folder = std::string(base) + "/fqm";
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    error = std::string("neither ") + variable + " nor HOME names a folder";
    return false;
  }
  folder = std::string(home) + "/" + fallback + "/fqm";
  return true;
}

}  // namespace

bool UserDataFolder(std::string& folder, std::string& error) {
  return BaseFolder("XDG_DATA_HOME", ".local/share", folder, error);
}

bool UserConfigFolder(std::string& folder, std::string& error) {
  return BaseFolder("XDG_CONFIG_HOME", ".config", folder, error);
}

bool MakeFolders(const std::string& folder, unsigned mode, std::string& error) {
  // Each missing folder along the path is made in turn, as mkdir -p does.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (!part.empty() && mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  return true;
}

bool EnterFolder(const std::string& folder, unsigned mode, std::string& error) {
  if (!MakeFolders(folder, mode, error)) return false;
  if (chdir(folder.c_str()) != 0) {
    error = "cannot enter " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
