// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the tests: temporary folders and running a child program.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh temporary folder, removed with its content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Files named in UTF-8, on every host.
std::filesystem::path HostPath(const std::string& utf8);
bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
// Sets environment variable `name` for this process and what it starts; nullptr removes it.
void SetEnvironment(const std::string& name, const char* value);
void WriteFile(const std::string& path, const std::string& content);
// The emulator that runs the tests ("" on the machine itself): FQM_UNDER_EMULATOR, which the
// cross builds' test presets set. A test that needs what the emulator lacks is skipped there,
// saying so; on the machine itself the same lack is a fault.
std::string Emulator();
#ifndef _WIN32
// "" when `path` is the character device `major`:`minor` (/dev/null 1:3, /dev/full 1:7), else
// what it is instead: a test that needs the device skips with this reason, since a regular file
// in its place would be locked and written into.
std::string NotTheDevice(const std::string& path, unsigned major, unsigned minor);
// Whether process `pid` waits for a lock (in /proc/locks, a blocked flock or fcntl lock).
bool WaitsForALock(int pid);
#endif

// A PNG file as 0xRRGGBB pixels, row-major; empty when it cannot be read.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Image ReadPng(const std::string& path);
