// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots: the framebuffer as an 8-bit palette PNG file in the VGA colours.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// Writes the screen as it stands to a PNG file. On failure returns false and says why.
bool SaveScreenshot(const std::string& path, std::string& error);
// Writes palette indices (kFramePixels of them) as a PNG file of the VGA colours.
bool WritePng(const std::string& path, const uint8_t* pixels, std::string& error);
// A transparent pixel for WritePalettePng (the 16 colours are 0 to 15).
constexpr uint8_t kClearPixel = 16;
// Writes `width` x `height` palette indices, kClearPixel among them, as a PNG file.
bool WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height,
                     std::string& error);

// The file that CloseGraph writes the screen to first ("" for none).
void SetScreenshotOnClose(const std::string& path);
const std::string& ScreenshotOnClose();

}  // namespace pc
