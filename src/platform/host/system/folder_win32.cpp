// SPDX-License-Identifier: GPL-2.0-or-later
// The working folder on Windows: the user's documents are the Documents known folder; the
// configuration folder is %APPDATA%\fqm.
#include <direct.h>
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/system/folder.h"
#include "platform/host/system/win32_text.h"

namespace pc {

const char kFolderSeparators[] = "\\/";

HostResult UserDocumentsFolder(std::string& folder) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path);
  if (FAILED(result) || path == nullptr || path[0] == L'\0') {
    CoTaskMemFree(path);
    // The HRESULT as the host gave it; a success without a path is a missing one.
    const int code = FAILED(result) ? static_cast<int>(result) : ERROR_PATH_NOT_FOUND;
    return HostResult{HostOp::kFindFolder, "the Documents folder", code, HostCodeKind::kWin32};
  }
  folder = WideToUtf8(path) + "\\fqm";
  CoTaskMemFree(path);
  return {};
}

HostResult UserConfigFolder(std::string& folder) {
  const wchar_t* data = _wgetenv(L"APPDATA");
  if (data == nullptr || data[0] == L'\0') {
    return HostResult{HostOp::kFindFolder, "APPDATA", 0, HostCodeKind::kNoFolder};
  }
  folder = WideToUtf8(data) + "\\fqm";
  return {};
}

HostResult MakeFolders(const std::string& folder, unsigned /*mode*/) {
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
      return HostErrno(HostOp::kMakeFolder, part, errno);
    }
    if (end == std::string::npos) break;
  }
  return {};
}

bool IsFolder(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HostResult ChangeFolder(const std::string& folder) {
  if (_wchdir(Utf8ToWide(folder).c_str()) != 0) {
    return HostErrno(HostOp::kEnterFolder, folder, errno);
  }
  return {};
}

std::string CurrentFolder() {
  wchar_t* folder = _wgetcwd(nullptr, 0);
  if (folder == nullptr) return "";
  std::string utf8 = WideToUtf8(folder);
  std::free(folder);
  return utf8;
}

std::string FullPath(const std::string& name) {
  // A drive with a path ("C:\x"), a share or a path from the drive's root stands as it is.
  const bool full = (name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) ||
                    (!name.empty() && (name[0] == '\\' || name[0] == '/'));
  if (full) return name;
  const std::string folder = CurrentFolder();
  if (folder.empty()) return name;
  return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

}  // namespace pc
