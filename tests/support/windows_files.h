// SPDX-License-Identifier: GPL-2.0-or-later
// Reads back Windows files on any host, as far as the tests of the Windows build need: what a
// program file says of itself (its subsystem, section names and resources: type, id and
// bytes, from the PE headers and the resource directory), and where a shortcut (.lnk) points.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PeResource {
  uint32_t type = 0;  // 3 icon, 14 icon group, 16 version, 24 manifest, ...
  uint32_t id = 0;    // 0 for a resource named by a string
  std::string bytes;
};

struct PeFile {
  bool valid = false;
  int subsystem = 0;  // 2 Windows GUI, 3 console
  std::vector<std::string> sections;
  std::vector<PeResource> resources;
  // The resources of `type`.
  std::vector<const PeResource*> Of(uint32_t type) const;
};

PeFile ReadPeFile(const std::string& path);

// `text` as the UTF-16LE bytes that resources hold their strings in.
std::string Utf16(const std::string& ascii);

struct ShellLink {
  bool valid = false;
  std::string target;  // the local path it points at (ANSI, as the file holds it)
  std::string arguments, working_folder;  // UTF-16 text taken to ASCII
};

ShellLink ReadShellLink(const std::string& path);
