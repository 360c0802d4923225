// SPDX-License-Identifier: GPL-2.0-or-later
// The folder the program works in: --folder DIR, or --data-folder for the user's data folder
// (what the desktop entry uses, so that a menu launch keeps its files together).
#pragma once
#include <string>

// The user's data folder for fqm: $XDG_DATA_HOME/fqm when that is an absolute path, else
// $HOME/.local/share/fqm. False (with a reason) when neither can be had.
bool UserDataFolder(std::string& folder, std::string& error);

// The user's configuration folder for fqm (where the ports file lives): $XDG_CONFIG_HOME/fqm
// when that is an absolute path, else $HOME/.config/fqm; on Windows %APPDATA%\fqm.
bool UserConfigFolder(std::string& folder, std::string& error);

// Makes `folder` and its missing parents (with `mode`), as mkdir -p does.
bool MakeFolders(const std::string& folder, unsigned mode, std::string& error);
// Makes `folder` (and its missing parents, with `mode`) and makes it the current folder.
bool EnterFolder(const std::string& folder, unsigned mode, std::string& error);
