// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots: the framebuffer as an 8-bit palette PNG file in the VGA colours.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

struct FrameStore;  // video_state.h

// Writes the screen as it stands (in `frame`, or the current machine's) to a PNG file. A failure
// (HostOp::kWriteImage on the file) has the file removed.
HostResult SaveScreenshot(FrameStore& frame, const std::string& path);
HostResult SaveScreenshot(const std::string& path);
// SaveScreenshot, and a failure said on standard error ("fqm: screenshot FILE: REASON"): how
// every screenshot the machine takes (F12, <shot FILE>, --screenshot) reports one. True when
// saved.
bool TakeScreenshot(FrameStore& frame, const std::string& path);
bool TakeScreenshot(const std::string& path);
// Writes palette indices (kFramePixels of them) as a PNG file of the VGA colours.
HostResult WritePng(const std::string& path, const uint8_t* pixels);
// A transparent pixel for WritePalettePng (the 16 colours are 0 to 15).
constexpr uint8_t kClearPixel = 16;
// Writes `width` x `height` palette indices, kClearPixel among them, as a PNG file.
HostResult WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height);

// The file that CloseGraph writes the screen to first ("" for none).
void SetScreenshotOnClose(const std::string& path);
const std::string& ScreenshotOnClose();

}  // namespace pc
