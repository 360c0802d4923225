// SPDX-License-Identifier: GPL-2.0-or-later
// The icon is drawn from one geometry at every size: a light grey bezel with round corners, the
// blue screen, a grey grid (where there is room for one) and the white trace of a band-pass
// sweep. Pixels are tested at their centres, so every pixel is one of the palette's colours.
#include "platform/video/icon.h"

#include <algorithm>
#include <cmath>

#include "platform/video/palette.h"
#include "platform/video/screenshot.h"

namespace pc {

namespace {

constexpr uint8_t kBezel = 7;   // light grey
constexpr uint8_t kScreen = 1;  // blue
constexpr uint8_t kGrid = 8;    // dark grey
constexpr uint8_t kTrace = 15;  // white

// The response drawn: a band-pass filter with its peak left of the middle, in dB (0 to -70).
double ResponseDb(double t) {
  const double detuning = (t - 0.42) / 0.15;
  const double d2 = detuning * detuning;
  const double passed = 1.0 / (1.0 + 3.0 * d2 * d2 * d2 * d2);
  return 10.0 * std::log10(passed * 0.8 + 3e-7);
}

// Inside a square of side `size` with corners rounded by `radius`, at pixel centre (x, y)?
bool InsideRounded(double x, double y, double left, double top, double side, double radius) {
  const double right = left + side, bottom = top + side;
  if (x < left || x > right || y < top || y > bottom) return false;
  const double cx = std::clamp(x, left + radius, right - radius);
  const double cy = std::clamp(y, top + radius, bottom - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double qx = ax + t * dx - px, qy = ay + t * dy - py;
  return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

std::vector<uint8_t> DrawIcon(int size) {
  size = std::clamp(size, 8, 1024);
  const double s = size;
  const double margin = std::floor(s / 32);
  const double side = s - 2 * margin;
  const double bezel = std::max(1.0, std::round(s / 16));
  const double radius = s / 8;
  const double inner = side - 2 * bezel;
  // The trace's box within the screen, and its polyline.
  const double pad = std::max(1.0, std::round(s / 16));
  const double box_left = margin + bezel + pad, box_top = margin + bezel + pad;
  const double box_side = inner - 2 * pad;
  const double half_width = std::max(0.6, 0.125 * std::pow(s, 0.6));
  constexpr int kPoints = 64;
  double px[kPoints + 1], py[kPoints + 1];
  for (int i = 0; i <= kPoints; ++i) {
    const double t = static_cast<double>(i) / kPoints;
    px[i] = box_left + t * box_side;
    py[i] = box_top + (-ResponseDb(t) / 70.0) * box_side;
  }
  // Four columns and four rows over the trace's box, as on the screen, on whole pixels.
  const bool grid = size >= 32;
  const int grid_width = std::max(1, static_cast<int>(std::lround(s / 128)));
  int grid_at[5], grid_row[5];
  for (int line = 0; line <= 4; ++line) {
    grid_at[line] =
        static_cast<int>(std::lround(box_left + box_side * line / 4 - grid_width / 2.0));
    grid_row[line] =
        static_cast<int>(std::lround(box_top + box_side * line / 4 - grid_width / 2.0));
  }

  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size, kClearPixel);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      uint8_t colour = kClearPixel;
      if (InsideRounded(cx, cy, margin + bezel, margin + bezel, inner,
                        std::max(0.0, radius - bezel))) {
        colour = kScreen;
        if (grid) {
          const bool in_box = x >= grid_at[0] && x < grid_at[4] + grid_width && y >= grid_row[0] &&
                              y < grid_row[4] + grid_width;
          for (int line = 0; line <= 4 && in_box; ++line) {
            if ((x >= grid_at[line] && x < grid_at[line] + grid_width) ||
                (y >= grid_row[line] && y < grid_row[line] + grid_width))
              colour = kGrid;
          }
        }
        double distance = 1e9;
        for (int i = 0; i < kPoints; ++i)
          distance =
              std::min(distance, SegmentDistance(cx, cy, px[i], py[i], px[i + 1], py[i + 1]));
        if (distance <= half_width) colour = kTrace;
      } else if (InsideRounded(cx, cy, margin, margin, side, radius)) {
        colour = kBezel;
      }
      pixels[static_cast<size_t>(y) * size + x] = colour;
    }
  }
  return pixels;
}

std::vector<uint32_t> IconArgb(int size) {
  const std::vector<uint8_t> indices = DrawIcon(size);
  std::vector<uint32_t> argb(indices.size());
  for (size_t i = 0; i < indices.size(); ++i)
    argb[i] = indices[i] == kClearPixel ? 0 : 0xFF000000u | PaletteColour(indices[i]);
  return argb;
}

}  // namespace pc
