// SPDX-License-Identifier: GPL-2.0-or-later
// The 640 x 480 picture fitted into a window of any size: whole, centred, 4:3 kept and as large
// as the window allows. At a whole multiple every framebuffer pixel becomes a crisp block; at
// any other scale each window pixel takes the colours of the framebuffer pixels it covers, in
// proportion to the area covered (so only the pixels on a block's edge are mixed, and lines
// thinner than a window pixel still show below 640 x 480).
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

// Where the picture stands in a window of `width` x `height`: centred, the largest 4:3
// rectangle that fits (at least 1 x 1).
PictureRect FitPicture(int width, int height);
// The picture point (0-639, 0-479) shown at window point (x, y) of a picture at `fit`; false
// when the point is outside the picture.
bool PicturePoint(const PictureRect& fit, int& x, int& y);

// The box of framebuffer pixels in which `now` differs from `before` (both 640 x 480 palette
// indices) among the rows marked in `rows`; false when they are the same there.
bool ChangedBox(const uint8_t* now, const uint8_t* before, const bool* rows, PictureRect& box);

class PictureScaler {
 public:
  // Prepares the mixing for a picture of `width` x `height` window pixels.
  void Prepare(int width, int height);
  int width() const { return static_cast<int>(columns_.size()); }
  int height() const { return static_cast<int>(rows_.size()); }

  // The picture pixels (in picture coordinates) that framebuffer box `box` reaches.
  PictureRect Reach(const PictureRect& box) const;
  // Draws the picture pixels of `rect` (picture coordinates) from the palette indices `frame`
  // (640 x 480) with the palette in `mapped`: 32-bit colours of four 8-bit channels in any
  // order. `out` points at picture pixel (0, 0); `pitch` is in bytes.
  void Draw(const uint8_t* frame, const uint32_t* mapped, const PictureRect& rect, uint8_t* out,
            int pitch) const;

 private:
  // One picture column or row: the first framebuffer pixel it covers and how many, with their
  // weights (out of 256) from `weights_` at `weight`.
  struct Taps {
    int first = 0, count = 0, weight = 0;
  };
  static void Spread(int source, int size, std::vector<Taps>& taps, std::vector<uint16_t>& weights);
  uint32_t Mix(const uint8_t* frame, const uint32_t* mapped, const Taps& column,
               const Taps& row) const;
  // Framebuffer row `row` mixed across into the picture columns of `rect`.
  void MixRow(const uint8_t* frame, const uint32_t* mapped, int row, const PictureRect& rect,
              uint32_t* out) const;

  std::vector<Taps> columns_, rows_;
  std::vector<uint16_t> weights_;
  bool at_most_two_ = true;  // no picture pixel covers more than two framebuffer pixels a side
  // Two framebuffer rows mixed across, reused from one picture row to the next.
  mutable std::vector<uint32_t> upper_, lower_;
};

}  // namespace pc
