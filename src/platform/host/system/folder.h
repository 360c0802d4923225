// SPDX-License-Identifier: GPL-2.0-or-later
// The folder the program works in: --folder DIR, or --data-folder for the fqm folder in the
// user's documents (what the desktop entry uses, so that a menu launch keeps its files where the
// user finds them), and full paths of files named in it.
#pragma once
#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

// The fqm folder in the user's documents. POSIX: the desktop's documents folder,
// XDG_DOCUMENTS_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (~/.config without it), else
// ~/Documents. Windows: the Documents known folder. A failure (HostOp::kFindFolder) when none can
// be had.
HostResult UserDocumentsFolder(std::string& folder);

// The documents folder that the text of a user-dirs.dirs file names, with $HOME standing for
// `home`; "" when it names none (or only a relative one, which does not count).
std::string DocumentsInUserDirs(const std::string& text, const std::string& home);

// The user's configuration folder for fqm (where the ports file lives): $XDG_CONFIG_HOME/fqm
// when that is an absolute path, else $HOME/.config/fqm; on Windows %APPDATA%\fqm. A failure
// (HostOp::kFindFolder) when none can be had.
HostResult UserConfigFolder(std::string& folder);

// Makes `folder` and its missing parents (with `mode`), as mkdir -p does.
HostResult MakeFolders(const std::string& folder, unsigned mode);
// True when `name` is a folder.
bool IsFolder(const std::string& name);
// Makes `folder` the current folder (HostOp::kEnterFolder).
HostResult ChangeFolder(const std::string& folder);
// Makes `folder` (and its missing parents, as the user's file mask allows) and makes it the
// current folder.
HostResult EnterFolder(const std::string& folder);

// The characters that end a folder in a path.
extern const char kFolderSeparators[];
// The current folder in full (UTF-8); "" when it cannot be had.
std::string CurrentFolder();
// `name` in full: as it stands when it is a full path, else in the current folder.
std::string FullPath(const std::string& name);

}  // namespace pc
