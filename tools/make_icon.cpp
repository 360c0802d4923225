// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the program's icon (the window's own drawing) as PNG files for the desktop's icon
// theme, at build time: OUT_DIR/NxN/fqm.png for each size given.
// Usage: make_icon OUT_DIR SIZE...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/video/icon.h"
#include "platform/video/screenshot.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icon OUT_DIR SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string folder =
        std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string error;
    if (size < 8 || size > 1024 ||
        !WritePalettePng(folder + "/fqm.png", DrawIcon(size).data(), size, size, error)) {
      std::fprintf(stderr, "make_icon: %s/fqm.png: %s\n", folder.c_str(),
                   error.empty() ? "size not from 8 to 1024" : error.c_str());
      return 1;
    }
  }
  return 0;
}
