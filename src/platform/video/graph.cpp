// SPDX-License-Identifier: GPL-2.0-or-later
// BGI-style drawing on the 640 x 480, 16-colour framebuffer: viewport and clipping, lines,
// pixels and the two fonts. Only the main line draws, and only it touches the drawing state;
// how other threads read the pixels meanwhile is the framebuffer's business.
#include "platform/graph.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/machine_state.h"
#include "platform/video/font_data.h"
#include "platform/video/framebuffer.h"
#include "platform/video/screenshot.h"

namespace pc {

// Turns drawing calls into palette indices in the current machine's framebuffer. Coordinates
// arrive relative to the viewport; lines and text pass through Plot, which adds the viewport's
// origin and drops what falls outside the limits, while whole-area fills store pixels directly.
// Each drawing operation ends with one FrameChanged, so readers are told once per operation and
// not per pixel. Failing calls leave a code in last_error, which GraphResult hands out and clears.
// The asserted sizes must agree because pixel indices are computed here with the screen's width
// but split into rows by the framebuffer's.
static_assert(kScreenWidth == kFrameWidth && kScreenHeight == kFrameHeight);

namespace {

// The current machine's drawing state.
GraphicsState& Graphics() {
  return CurrentMachine().graphics;
}
// The rectangle that drawing may touch, in screen coordinates, the viewport's origin, and the
// framebuffer drawn into: taken once per drawing operation.
struct Limits {
  int left, top, right, bottom;
  int origin_x, origin_y;
  FrameStore& frame;
};
// Turning clipping off widens the rectangle to the whole screen, but the origin stays at the
// viewport's corner, so coordinates mean the same either way.
inline Limits DrawLimits(Machine& machine) {
  const GraphicsState::Drawing& state = machine.graphics.drawing;
  if (state.clip)
    return {state.left, state.top, state.right, state.bottom, state.left, state.top, machine.frame};
  return {0, 0, kScreenWidth - 1, kScreenHeight - 1, state.left, state.top, machine.frame};
}

// A pixel at viewport-relative (x, y), dropped outside the limits.
inline void Plot(const Limits& limits, int64_t x, int64_t y, uint8_t colour) {
  // The sums are 64-bit, so int coordinates near their limits cannot overflow; the casts to int
  // below come after the range check.
  x += limits.origin_x;
  y += limits.origin_y;
  if (x < limits.left || x > limits.right || y < limits.top || y > limits.bottom) return;
  StorePixel(limits.frame, static_cast<int>(y) * kScreenWidth + static_cast<int>(x), colour);
}

// Keeps the part of the segment (x1, y1)-(x2, y2) that can reach the screen, so that a line
// with far-away end points does not walk millions of invisible steps. Lines of sensible
// length are left exactly as given.
bool ShortenFarLine(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
  constexpr int64_t kNear = 4096;
  // If all four coordinates lie strictly within 4096 of zero the line is walked unchanged, which
  // keeps its exact pixel pattern.
  auto near = [](int64_t v) { return v > -kNear && v < kNear; };
  if (near(x1) && near(y1) && near(x2) && near(y2)) return true;
  // Liang-Barsky against a box a little larger than any viewport.
  const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
  // t0 and t1 bound the part of the segment still kept, as fractions of the way from the first
  // point to the second. A negative p enters the box at that side and can raise t0; a positive one
  // leaves it and can lower t1. The line (-10000, 100)-(10000, 100) gets t0 = 0.4999 and t1 =
  // 0.5321, so it becomes (-2, 100)-(642, 100).
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {static_cast<double>(x1 + 2), static_cast<double>(kScreenWidth + 2 - x1),
                       static_cast<double>(y1 + 2), static_cast<double>(kScreenHeight + 2 - y1)};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: there is no crossing to divide for, so the segment is either wholly
    // beyond the side or not limited by it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  // Both new ends are measured from the original first point, so all four values are computed
  // before any is overwritten.
  const int64_t nx1 = x1 + std::llround(t0 * dx), ny1 = y1 + std::llround(t0 * dy);
  const int64_t nx2 = x1 + std::llround(t1 * dx), ny2 = y1 + std::llround(t1 * dy);
  x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
  return true;
}

// Bresenham's line, both end points included, in viewport-relative coordinates.
void DrawLine(const Limits& limits, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
              uint8_t colour) {
  if (!ShortenFarLine(x1, y1, x2, y2)) return;
  // dy is kept negative, so error holds the balance of both axes in one number. For (0, 0)-(3, 1)
  // it starts at 3 - 1 = 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
  const int64_t dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
  const int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t error = dx + dy;
  for (;;) {
    Plot(limits, x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    // Both tests use the error from before this step; when both hold, the step is diagonal.
    const int64_t e2 = 2 * error;
    if (e2 >= dy) error += dy, x1 += sx;
    if (e2 <= dx) error += dx, y1 += sy;
  }
}

// Limits and colour are read once for the whole string, and x moves on by each glyph's advance.
// The pen position is left alone; OutText moves it itself. Codes are taken as unsigned char
// because those above 127 would otherwise index the tables negatively.
void DrawText(Machine& machine, int64_t x, int64_t y, const std::string& text) {
  GraphicsState::Drawing& state = machine.graphics.drawing;
  const Limits limits = DrawLimits(machine);
  const uint8_t colour = static_cast<uint8_t>(state.colour);
  for (unsigned char code : text) {
    if (state.font == kDefaultFont) {
      const int size = state.size;
      for (int row = 0; row < 8; ++row) {
        const uint8_t bits = kBitmapFont[code][row];
        for (int column = 0; column < 8; ++column) {
          // Each set bit becomes a size x size block: at size 2, column 3 fills x + 6 and x + 7.
          // Clear bits draw nothing, so the background shows through.
          if (!(bits & (0x80 >> column))) continue;
          for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx)
              Plot(limits, x + column * size + dx, y + row * size + dy, colour);
        }
      }
      x += 8 * size;
    } else {
      const StrokeGlyph& glyph = kSmallGlyphs[code];
      // Two table entries make one point, hence the doubled index.
      const int8_t* point = kSmallFontPoints + 2 * glyph.first;
      bool pen_down = false;
      int64_t px = 0, py = 0;
      for (int i = 0; i < glyph.count; ++i, point += 2) {
        if (point[0] == kPenUp) {
          pen_down = false;
          continue;
        }
        const int64_t nx = x + point[0], ny = y + point[1];
        // A polyline of one point is a single pixel; otherwise each segment is a line.
        const bool single = !pen_down && (i + 1 == glyph.count || point[2] == kPenUp);
        if (pen_down) DrawLine(limits, px, py, nx, ny, colour);
        if (single) Plot(limits, nx, ny, colour);
        px = nx, py = ny;
        pen_down = true;
      }
      x += glyph.advance;
    }
  }
  FrameChanged(limits.frame);
}

// How wide `text` is in the font of `state`.
int Width(const GraphicsState::Drawing& state, const std::string& text) {
  // Must match the advances in DrawText, or the pen would not land where the text ends. Three
  // characters at size 2 give 3 * 8 * 2 = 48 pixels.
  if (state.font == kDefaultFont) return static_cast<int>(text.size()) * 8 * state.size;
  int width = 0;
  for (unsigned char code : text) width += kSmallGlyphs[code].advance;
  return width;
}

// Samples a few entries rather than checking the tables in full: some ink in the bitmap 'A',
// points in the stroked 'A', and an advance of 4 for the stroked full stop.
bool FontTablesPresent() {
  bool bitmap = false;
  for (int row = 0; row < 8; ++row) bitmap = bitmap || kBitmapFont['A'][row] != 0;
  return bitmap && kSmallGlyphs['A'].count > 0 && kSmallGlyphs['.'].advance == 4;
}

}  // namespace

}  // namespace pc

using namespace pc;

// A fault set by SetRegistrationFaults is both returned and left for GraphResult.
int RegisterBGIdriver() {
  GraphicsState& g = Graphics();
  if (g.driver_fault != 0) return g.last_error = g.driver_fault;
  return kVga;
}

int RegisterBGIfont() {
  GraphicsState& g = Graphics();
  if (g.font_fault != 0) return g.last_error = g.font_fault;
  if (!FontTablesPresent()) return g.last_error = kGrInvalidFont;
  return kSmallFont;
}

void InitGraph(int& driver, int& mode, const std::string&) {
  Machine& machine = CurrentMachine();
  GraphicsState& g = machine.graphics;
  GraphicsState::Drawing& state = g.drawing;
  if (driver == 0) driver = kVga, mode = kVgaHi;  // detect: the VGA is there
  // On refusal the caller's driver variable is overwritten with the error code, while the picture
  // and drawing state stay untouched.
  if (driver != kVga || mode != kVgaHi) {
    g.last_error = driver != kVga ? kGrInvalidDriver : kGrError;
    driver = g.last_error;
    return;
  }
  // Puts viewport, colours, font and pen back to their defaults; the fault codes lie outside this
  // part and survive.
  state = {};
  for (int i = 0; i < kFramePixels; ++i) StorePixel(machine.frame, i, 0);
  FrameChanged(machine.frame);
  g.last_error = kGrOk;
}

// Reading the code resets it, so a second call in a row returns kGrOk; callers must keep the
// value.
int GraphResult() {
  GraphicsState& g = Graphics();
  const int code = g.last_error;
  g.last_error = kGrOk;
  return code;
}

std::string GraphErrorMsg(int code) {
  switch (code) {
    case kGrOk:
      return "No error";
    case kGrNotDetected:
      return "No graphics hardware found";
    case kGrFileNotFound:
      return "Driver file not found";
    case kGrInvalidDriver:
      return "Driver not usable";
    case kGrNoLoadMem:
      return "Not enough memory for the driver";
    case kGrError:
      return "Graphics error";
    case kGrInvalidFont:
      return "Font not usable";
    default:
      return "Graphics error " + std::to_string(code);
  }
}

// Neither clears the picture nor resets the drawing state; its one effect is the screenshot, if a
// file name is set.
void CloseGraph() {
  Machine& machine = CurrentMachine();
  const std::string& file = machine.graphics.screenshot_on_close;
  if (!file.empty()) {
    TakeScreenshot(machine.frame, file);
  }
}

// Repaints nothing: the colour shows at the next ClearViewPort. Only the low four bits count, so
// 17 becomes 1.
void SetBkColor(int colour) {
  GraphicsState::Drawing& state = Graphics().drawing;
  state.background = colour & 15;
}
void SetColor(int colour) {
  GraphicsState::Drawing& state = Graphics().drawing;
  state.colour = colour & 15;
}
int GetColor() {
  GraphicsState::Drawing& state = Graphics().drawing;
  return state.colour;
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  GraphicsState& g = Graphics();
  GraphicsState::Drawing& state = g.drawing;
  // Corners are inclusive, so (0, 0, 639, 479) is the whole screen. A refused rectangle leaves the
  // old viewport and pen in place.
  if (x1 < 0 || y1 < 0 || x2 >= kScreenWidth || y2 >= kScreenHeight || x1 > x2 || y1 > y2) {
    g.last_error = kGrError;
    return;
  }
  state.left = x1, state.top = y1, state.right = x2, state.bottom = y2;
  state.clip = clip;
  state.x = state.y = 0;
}

// Fills the viewport whether or not clipping is on. It bypasses Plot's range check, so it relies
// on the corners being on the screen.
void ClearViewPort() {
  Machine& machine = CurrentMachine();
  GraphicsState::Drawing& state = machine.graphics.drawing;
  const uint8_t colour = static_cast<uint8_t>(state.background);
  for (int y = state.top; y <= state.bottom; ++y)
    for (int x = state.left; x <= state.right; ++x)
      StorePixel(machine.frame, y * kScreenWidth + x, colour);
  state.x = state.y = 0;
  FrameChanged(machine.frame);
}

void Line(int x1, int y1, int x2, int y2) {
  Machine& machine = CurrentMachine();
  GraphicsState::Drawing& state = machine.graphics.drawing;
  const Limits limits = DrawLimits(machine);
  DrawLine(limits, x1, y1, x2, y2, static_cast<uint8_t>(state.colour));
  FrameChanged(limits.frame);
}

void PutPixel(int x, int y, int colour) {
  const Limits limits = DrawLimits(CurrentMachine());
  Plot(limits, x, y, static_cast<uint8_t>(colour & 15));
  FrameChanged(limits.frame);
}

// Bounded by the screen, not by the viewport, even while clipping is on. Off-screen points read as
// 0, the same as a black pixel.
int GetPixel(int x, int y) {
  Machine& machine = CurrentMachine();
  GraphicsState::Drawing& state = machine.graphics.drawing;
  const int64_t ax = int64_t{x} + state.left, ay = int64_t{y} + state.top;
  if (ax < 0 || ax >= kScreenWidth || ay < 0 || ay >= kScreenHeight) return 0;
  return LoadPixel(machine.frame, static_cast<int>(ay * kScreenWidth + ax));
}

void MoveTo(int x, int y) {
  GraphicsState::Drawing& state = Graphics().drawing;
  state.x = x, state.y = y;
}
int GetX() {
  GraphicsState::Drawing& state = Graphics().drawing;
  return state.x;
}
int GetY() {
  GraphicsState::Drawing& state = Graphics().drawing;
  return state.y;
}

void OutTextXY(int x, int y, const std::string& text) {
  DrawText(CurrentMachine(), x, y, text);
}

// The pen moves right by the text's width and keeps its row, so successive calls continue one
// line.
void OutText(const std::string& text) {
  Machine& machine = CurrentMachine();
  GraphicsState::Drawing& state = machine.graphics.drawing;
  DrawText(machine, state.x, state.y, text);
  state.x += Width(state, text);
}

// An unknown font changes nothing but last_error. Bitmap sizes are held to 1 to 10: 0 becomes 1
// and 25 becomes 10.
void SetTextStyle(int font, int direction, int size) {
  GraphicsState& g = Graphics();
  GraphicsState::Drawing& state = g.drawing;
  if (font != kDefaultFont && font != kSmallFont) {
    g.last_error = kGrInvalidFont;
    return;
  }
  state.font = font;
  state.direction = direction;  // text is always drawn horizontally
  // The bitmap font scales by whole multiples; the small font has one size.
  state.size = font == kDefaultFont ? (size < 1 ? 1 : size > 10 ? 10 : size) : 0;
}

int TextWidth(const std::string& text) {
  return Width(Graphics().drawing, text);
}

// The codes last until set again; zero lets registration proceed.
void SetRegistrationFaults(int driver_code, int font_code) {
  GraphicsState& g = Graphics();
  g.driver_fault = driver_code;
  g.font_fault = font_code;
}
