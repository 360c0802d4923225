// SPDX-License-Identifier: GPL-2.0-or-later
// The working folder on Windows: the user's data folder is %APPDATA%\fqm.
#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/system/folder.h"
#include "platform/host/system/win32_text.h"

bool UserDataFolder(std::string& folder, std::string& error) {
  const wchar_t* data = _wgetenv(L"APPDATA");
  if (data == nullptr || data[0] == L'\0') {
    error = "APPDATA names no folder";
    return false;
  }
  folder = WideToUtf8(data) + "\\fqm";
  return true;
}

bool UserConfigFolder(std::string& folder, std::string& error) {
  return UserDataFolder(folder, error);
}

bool MakeFolders(const std::string& folder, unsigned /*mode*/, std::string& error) {
  // Each missing folder along the path is made in turn; a drive ("C:") or the root of a
  // share (\\server\share) is not a folder to make.
  size_t start = 0;
  if (folder.size() >= 2 && folder[1] == ':') start = 2;
  if (folder.rfind("\\\\", 0) == 0 || folder.rfind("//", 0) == 0) {
    start = folder.find_first_of("/\\", 2);
    start = start == std::string::npos ? folder.size() : folder.find_first_of("/\\", start + 1);
  }
  for (size_t end = folder.find_first_of("/\\", start + 1);;
       end = folder.find_first_of("/\\", end + 1)) {
    const std::string part = folder.substr(0, end);
    if (part.size() > start && _wmkdir(Utf8ToWide(part).c_str()) != 0 && errno != EEXIST) {
      error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  return true;
}

bool EnterFolder(const std::string& folder, unsigned mode, std::string& error) {
  if (!MakeFolders(folder, mode, error)) return false;
  if (_wchdir(Utf8ToWide(folder).c_str()) != 0) {
    error = "cannot enter " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
