// STUB until the graphics and front end land: replaced by the real files.
#include "platform/crt.h"
#include "platform/frontend.h"
#include "platform/graph.h"

// Lets callers of the graphics and window functions link and run with nothing drawn. Drawing calls
// do nothing, queries give fixed values and the frame stays all zero. GraphResult reports success,
// but OpenWindow and SaveScreenshot report failure, so a caller can tell that there is no window
// or picture.
static uint8_t fb[kScreenWidth * kScreenHeight];
int RegisterBGIdriver() { return 0; }
int RegisterBGIfont() { return 0; }
void InitGraph(int&, int&, const std::string&) {}
int GraphResult() { return 0; }
std::string GraphErrorMsg(int) { return "Graphics error"; }
void CloseGraph() {}
void SetBkColor(int) {}
void SetColor(int) {}
int GetColor() { return 15; }
void SetViewPort(int, int, int, int, bool) {}
void ClearViewPort() {}
void Line(int, int, int, int) {}
void PutPixel(int, int, int) {}
int GetPixel(int, int) { return 0; }
void MoveTo(int, int) {}
int GetX() { return 0; }
int GetY() { return 0; }
void OutTextXY(int, int, const std::string&) {}
void OutText(const std::string&) {}
void SetTextStyle(int, int, int) {}
int TextWidth(const std::string&) { return 0; }
const uint8_t* FrameBuffer() { return fb; }
// The counter never moves, so a reader waiting for a changed frame sees none.
uint64_t FrameGeneration() { return 0; }
uint32_t PaletteColour(int) { return 0; }
bool SaveScreenshot(const std::string&, std::string& e) { e = "no graphics"; return false; }
void ResetGraphics() {}
bool OpenWindow(const MachineOptions&) { return false; }
void RunWindow() {}
void SetScreenshotOnClose(const std::string&) {}
void Sound(unsigned) {}
void NoSound() {}
