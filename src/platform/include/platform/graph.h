// SPDX-License-Identifier: GPL-2.0-or-later
// BGI-style graphics on a 640 x 480, 16-colour framebuffer with the standard VGA palette.
// Only the main line draws. Coordinates are relative to the viewport; with clipping on
// nothing is drawn outside it.
#pragma once
#include <cstdint>
#include <string>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

constexpr int kVga = 9;
constexpr int kVgaHi = 2;
constexpr int kDefaultFont = 0;  // 8 x 8 bitmap font
constexpr int kSmallFont = 2;    // small stroked font
constexpr int kHorizDir = 0;

constexpr int kGrOk = 0;
constexpr int kGrNotDetected = -2;
constexpr int kGrFileNotFound = -3;
constexpr int kGrInvalidDriver = -4;
constexpr int kGrNoLoadMem = -5;
constexpr int kGrError = -11;
constexpr int kGrInvalidFont = -13;

// What stands for registering the linked-in driver and font: makes the framebuffer and the
// fonts ready. A negative result is a failure; GraphResult then holds its code.
int RegisterBGIdriver();
int RegisterBGIfont();

void InitGraph(int& driver, int& mode, const std::string& path);
int GraphResult();  // the last error code, reset to kGrOk by reading it
std::string GraphErrorMsg(int code);
void CloseGraph();

void SetBkColor(int colour);
void SetColor(int colour);
int GetColor();
void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
void ClearViewPort();
void Line(int x1, int y1, int x2, int y2);
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);
void MoveTo(int x, int y);
int GetX();
int GetY();
void OutTextXY(int x, int y, const std::string& text);
void OutText(const std::string& text);
void SetTextStyle(int font, int direction, int size);
int TextWidth(const std::string& text);

// Test hook: registration of the driver or the font fails with `code` (0: succeeds).
void SetRegistrationFaults(int driver_code, int font_code);
