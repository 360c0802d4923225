// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots: the framebuffer as an 8-bit palette PNG in the VGA colours, through libpng.
#include "platform/video/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/dos/console.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"
#include "platform/video/framebuffer.h"

namespace pc {

namespace {

// libpng reports failures by longjmp; nothing with a destructor lives in this frame. Returns
// how it failed (HostCodeKind::kErrno when it did not).
HostCodeKind WriteRows(FILE* file, const uint8_t* pixels, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return HostCodeKind::kOutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return HostCodeKind::kImageNotWritten;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A 17th entry, fully transparent, where the picture has clear pixels.
  const size_t count = static_cast<size_t>(width) * height;
  const bool clear = std::find(pixels, pixels + count, kClearPixel) != pixels + count;
  png_color palette[17] = {};
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = PaletteColour(i);
    palette[i] = {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                  static_cast<png_byte>(rgb)};
  }
  png_set_PLTE(png, info, palette, clear ? 17 : 16);
  png_byte alpha[17];
  std::fill(alpha, alpha + 16, png_byte{255});
  alpha[16] = 0;
  if (clear) png_set_tRNS(png, info, alpha, 17, nullptr);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return HostCodeKind::kErrno;
}

}  // namespace

HostResult WritePng(const std::string& path, const uint8_t* pixels) {
  return WritePalettePng(path, pixels, kFrameWidth, kFrameHeight);
}

HostResult WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return HostErrno(HostOp::kWriteImage, path, errno);
  HostResult result;
  if (const HostCodeKind failed = WriteRows(file, pixels, width, height);
      failed != HostCodeKind::kErrno) {
    result = HostResult{HostOp::kWriteImage, path, 0, failed};
  }
  if (std::fflush(file) != 0 && result.ok()) result = HostErrno(HostOp::kWriteImage, path, errno);
  if (std::fclose(file) != 0 && result.ok()) result = HostErrno(HostOp::kWriteImage, path, errno);
  if (result.failed()) std::remove(path.c_str());
  return result;
}

HostResult SaveScreenshot(FrameStore& frame, const std::string& path) {
  // Taken on another thread while the main line draws, a copy may mix two pictures: copy
  // again until one comes out whole (a few tries; drawing rarely goes on that long).
  std::vector<uint8_t> pixels(kFramePixels);
  for (int tries = 0; tries < 10; ++tries) {
    const uint64_t before = FrameGeneration(frame);
    CopyFrameBuffer(frame, pixels.data());
    if (FrameGeneration(frame) == before) break;
  }
  return WritePng(path, pixels.data());
}

HostResult SaveScreenshot(const std::string& path) {
  return SaveScreenshot(CurrentMachine().frame, path);
}

bool TakeScreenshot(FrameStore& frame, const std::string& path) {
  const HostResult saved = SaveScreenshot(frame, path);
  if (saved.failed()) SayNote(HostMessage(saved));
  return saved.ok();
}

bool TakeScreenshot(const std::string& path) {
  return TakeScreenshot(CurrentMachine().frame, path);
}

void SetScreenshotOnClose(const std::string& path) {
  CurrentMachine().graphics.screenshot_on_close = path;
}

const std::string& ScreenshotOnClose() {
  return CurrentMachine().graphics.screenshot_on_close;
}

}  // namespace pc
