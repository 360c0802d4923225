// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the platform: the framebuffer as the front end and the screenshot writer read it.
// The main line draws; any other thread takes a copy with CopyFrameBuffer, which reads each
// pixel atomically (a copy taken while drawing goes on may mix old and new pixels, but the
// generation then has moved on, so the next copy brings the rest).
#pragma once
#include <cstdint>
#include <string>

constexpr int kFramePixels = 640 * 480;

// Copies the palette indices into `out` (kFramePixels bytes).
void CopyFrameBuffer(uint8_t* out);
// Copies into `out` only the rows drawn on since the last call, and marks them in `rows`
// (kScreenHeight flags); false when no row was drawn on. One reader at a time (the window).
bool CopyDrawnRows(uint8_t* out, bool* rows);
// An idle front end: WakeOnNextChange asks that the next drawing operation call the hook (on
// the drawing thread; it must be cheap and thread-safe). The request may, rarely, be missed
// by a change made at the same moment, so the front end still looks now and then.
void SetFrameWakeHook(void (*hook)());
void WakeOnNextChange();
// Writes palette indices as a PNG file of the VGA colours.
bool WritePng(const std::string& path, const uint8_t* pixels, std::string& error);
// The file that CloseGraph writes first ("" for none).
const std::string& ScreenshotOnClose();

// Test hooks: registration of the driver or the font fails with `code` (0: succeeds).
void SetRegistrationFaults(int driver_code, int font_code);
