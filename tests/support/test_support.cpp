// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/test_support.h"

#include <png.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

// Gives tests scratch folders, environment changes, whole-file reading and writing, PNG decoding
// and two probes of the host's state. A failed read shows as an empty value: "" from ReadFile, an
// Image without pixels from ReadPng. FileExists, ReadFile and WriteFile turn their UTF-8 names
// into paths through HostPath, and WaitsForALock gets the kernel's lock table through ReadFile.
TempDir::TempDir() {
  // A new folder of our own: create_directory says whether it made it, on every host.
  static std::atomic<unsigned> count{0};
  std::random_device entropy;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[32];
    // The mask keeps the counter to four hex digits, so a count of 0x10001 prints as 0001 and the
    // name is 21 characters long.
    std::snprintf(name, sizeof name, "fqm-test-%08x%04x", entropy(), ++count & 0xFFFF);
    std::error_code error;
    // A name already taken gives false without an error, and the loop draws another; after 100
    // failures path_ stays empty.
    if (std::filesystem::create_directory(base / name, error)) path_ = (base / name).string();
  }
  // The programs and tests name files as path_ + "/" + name, which every host takes.
  std::replace(path_.begin(), path_.end(), '\\', '/');
}

TempDir::~TempDir() {
  std::error_code ignored;
  // An empty path_ means no folder was made. The error_code overload keeps a failed removal from
  // throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string Emulator() {
  const char* name = std::getenv("FQM_UNDER_EMULATOR");
  return name != nullptr ? name : "";
}

void SetEnvironment(const std::string& name, const char* value) {
#ifdef _WIN32
  // Windows has no empty variables: "" removes one as nullptr does.
  _putenv_s(name.c_str(), value != nullptr ? value : "");
#else
  // On POSIX only nullptr removes the variable; "" leaves it set but empty.
  if (value == nullptr) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value, 1);
  }
#endif
}

std::filesystem::path HostPath(const std::string& utf8) {
  // The names are UTF-8; a narrow name on Windows would be taken in the ANSI code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(HostPath(path), ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(HostPath(path), std::ios::binary);
  std::ostringstream out;
  // Copies to the end of the stream without asking for a size, since files under /proc report a
  // size of 0.
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
  out << content;
}

Image ReadPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // Must come before PNG_IMAGE_SIZE, which depends on the format: three bytes a pixel here.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  // Width and height are filled in only after this succeeds, so a failed decode still returns a 0
  // by 0 image.
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // Bytes 12 34 56 (hex) become 0x123456.
    image.pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return image;
}

#ifndef _WIN32
std::string NotTheDevice(const std::string& path, unsigned major_number, unsigned minor_number) {
  struct stat found {};
  if (stat(path.c_str(), &found) != 0) return path + " is missing";
  if (!S_ISCHR(found.st_mode)) return path + " is not a character device";
  // st_rdev is the device the node stands for; st_dev would be the file system that holds the
  // node.
  if (major(found.st_rdev) != major_number || minor(found.st_rdev) != minor_number) {
    return path + " is the character device " + std::to_string(major(found.st_rdev)) + ":" +
           std::to_string(minor(found.st_rdev)) + ", not " + std::to_string(major_number) + ":" +
           std::to_string(minor_number);
  }
  return "";
}

bool WaitsForALock(int pid) {
  // "1: -> FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF": the arrow marks a request that waits.
  std::istringstream locks(ReadFile("/proc/locks"));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, mode, holder;
    // A lock already held has no arrow, so its words shift by one: `arrow` takes "FLOCK" and the
    // line is passed over.
    if (words >> number >> arrow >> kind >> advisory >> mode >> holder && arrow == "->" &&
        holder == std::to_string(pid)) {
      return true;
    }
  }
  return false;
}
#endif
