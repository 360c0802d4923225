// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the program's icon (the window's own drawing) at build time: as PNG files for the
// desktop's icon theme, OUT_DIR/NxN/fqm.png for each size given, or as one Windows icon file
// holding every size given (32-bit bitmaps with their mask; 256 px and more as PNG, as the
// format has it).
// Usage: make_icon OUT_DIR SIZE...   or   make_icon --ico FILE.ico SIZE...
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video/icon.h"
#include "platform/video/screenshot.h"

namespace {

using namespace pc;

void Put16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The icon at `size` as a 32-bit RGBA PNG, in memory.
std::vector<uint8_t> PngImage(int size) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::vector<uint32_t> argb = IconArgb(size);
  std::vector<uint8_t> row(static_cast<size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * size + x];
      row[x * 4 + 0] = p >> 16 & 0xFF;
      row[x * 4 + 1] = p >> 8 & 0xFF;
      row[x * 4 + 2] = p & 0xFF;
      row[x * 4 + 3] = p >> 24 & 0xFF;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The icon at `size` as an icon file's bitmap: the header (of twice the height, for the
// mask), the BGRA rows bottom up, then the mask (1 for a clear pixel), rows of whole 32 bits.
std::vector<uint8_t> BitmapImage(int size) {
  const std::vector<uint32_t> argb = IconArgb(size);
  const int mask_row = (size + 31) / 32 * 4;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, static_cast<uint32_t>(2 * size));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, 0);   // no compression
  Put32(out, static_cast<uint32_t>(size * size * 4 + mask_row * size));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) Put32(out, argb[static_cast<size_t>(y) * size + x]);
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> bits(static_cast<size_t>(mask_row), 0);
    for (int x = 0; x < size; ++x) {
      if (argb[static_cast<size_t>(y) * size + x] == 0) bits[x / 8] |= 0x80 >> (x % 8);
    }
    out.insert(out.end(), bits.begin(), bits.end());
  }
  return out;
}

int WriteIco(const std::string& path, const std::vector<int>& sizes) {
  std::vector<std::vector<uint8_t>> images;
  for (int size : sizes) images.push_back(size >= 256 ? PngImage(size) : BitmapImage(size));
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, static_cast<unsigned>(sizes.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    out.push_back(static_cast<uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));  // 0 stands for 256
    out.push_back(static_cast<uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::vector<uint8_t>& image : images) {
    if (image.empty()) {
      std::fprintf(stderr, "make_icon: %s: the PNG image could not be made\n", path.c_str());
      return 1;
    }
    out.insert(out.end(), image.begin(), image.end());
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "make_icon: %s: cannot write it\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc > 1 && std::string(argv[1]) == "--ico";
  if (argc < (ico ? 4 : 3)) {
    std::fprintf(stderr,
                 "usage: make_icon OUT_DIR SIZE...  or  make_icon --ico FILE.ico SIZE...\n");
    return 2;
  }
  std::vector<int> sizes;
  for (int i = ico ? 3 : 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > (ico ? 256 : 1024)) {
      std::fprintf(stderr, "make_icon: size %s not from 8 to %d\n", argv[i], ico ? 256 : 1024);
      return 1;
    }
    sizes.push_back(size);
  }
  if (ico) return WriteIco(argv[2], sizes);
  for (const int size : sizes) {
    const std::string folder =
        std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (const HostResult written =
            WritePalettePng(folder + "/fqm.png", DrawIcon(size).data(), size, size);
        written.failed()) {
      std::fprintf(stderr, "make_icon: %s/fqm.png: %s\n", folder.c_str(),
                   HostReason(written).c_str());
      return 1;
    }
  }
  return 0;
}
