// SPDX-License-Identifier: GPL-2.0-or-later
// The picture fitted into a window: placement, and area-weighted mixing of the framebuffer's
// pixels into window pixels.
#include "platform/video/picture_fit.h"

#include <algorithm>
#include <cstring>

#include "platform/video/video_state.h"

namespace pc {

bool PicturePoint(const PictureRect& fit, int& x, int& y) {
  if (fit.width <= 0 || fit.height <= 0 || x < fit.x || y < fit.y) return false;
  x = static_cast<int>(int64_t{x - fit.x} * kFrameWidth / fit.width);
  y = static_cast<int>(int64_t{y - fit.y} * kFrameHeight / fit.height);
  return x < kFrameWidth && y < kFrameHeight;
}

PictureRect FitPicture(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  PictureRect fit;
  // Whichever side is the tighter decides; the other follows at 4:3.
  if (static_cast<int64_t>(width) * kFrameHeight <= static_cast<int64_t>(height) * kFrameWidth) {
    fit.width = width;
    fit.height = std::max(1, width * kFrameHeight / kFrameWidth);
  } else {
    fit.height = height;
    fit.width = std::max(1, height * kFrameWidth / kFrameHeight);
  }
  fit.x = (width - fit.width) / 2;
  fit.y = (height - fit.height) / 2;
  return fit;
}

// Picture pixel p of `size` covers the stretch [p * source, (p + 1) * source) of the axis, in
// units of 1/size framebuffer pixels; framebuffer pixel i covers [i * size, (i + 1) * size).
// Each tap's weight is its share of that stretch, rounded so that a pixel's weights add up to
// exactly 256. At a whole multiple every picture pixel lies in one framebuffer pixel.
void PictureScaler::Spread(int source, int size, std::vector<Taps>& taps,
                           std::vector<uint16_t>& weights) {
  taps.assign(static_cast<size_t>(size), Taps{});
  for (int p = 0; p < size; ++p) {
    const int64_t begin = static_cast<int64_t>(p) * source, end = begin + source;
    Taps& tap = taps[static_cast<size_t>(p)];
    tap.first = static_cast<int>(begin / size);
    tap.weight = static_cast<int>(weights.size());
    int64_t covered = 0;
    int given = 0;
    for (int i = tap.first; i < source && static_cast<int64_t>(i) * size < end; ++i) {
      const int64_t from = std::max(begin, static_cast<int64_t>(i) * size);
      const int64_t to = std::min(end, static_cast<int64_t>(i + 1) * size);
      covered += to - from;
      const int share = static_cast<int>((covered * 256 + source / 2) / source) - given;
      given += share;
      if (share == 0 && tap.count == 0) {
        ++tap.first;  // a sliver too thin to count
        continue;
      }
      weights.push_back(static_cast<uint16_t>(share));
      ++tap.count;
    }
    while (tap.count > 1 && weights.back() == 0) {
      weights.pop_back();
      --tap.count;
    }
  }
}

void PictureScaler::Prepare(int width, int height) {
  if (width == this->width() && height == this->height()) return;
  weights_.clear();
  Spread(kFrameWidth, std::max(width, 1), columns_, weights_);
  Spread(kFrameHeight, std::max(height, 1), rows_, weights_);
  at_most_two_ = true;
  for (const Taps& tap : columns_) at_most_two_ = at_most_two_ && tap.count <= 2;
  for (const Taps& tap : rows_) at_most_two_ = at_most_two_ && tap.count <= 2;
}

namespace {

// The range [first, last] of picture pixels whose taps reach framebuffer pixels [from, to].
template <typename TapList>
void Reached(const TapList& taps, int from, int to, int& first, int& last) {
  const int size = static_cast<int>(taps.size());
  first = 0;
  while (first < size &&
         taps[static_cast<size_t>(first)].first + taps[static_cast<size_t>(first)].count - 1 < from)
    ++first;
  last = size - 1;
  while (last >= 0 && taps[static_cast<size_t>(last)].first > to) --last;
}

}  // namespace

PictureRect PictureScaler::Reach(const PictureRect& box) const {
  int left, right, top, bottom;
  Reached(columns_, box.x, box.x + box.width - 1, left, right);
  Reached(rows_, box.y, box.y + box.height - 1, top, bottom);
  if (right < left || bottom < top) return PictureRect{};
  return PictureRect{left, top, right - left + 1, bottom - top + 1};
}

uint32_t PictureScaler::Mix(const uint8_t* frame, const uint32_t* mapped, const Taps& column,
                            const Taps& row) const {
  // Each 8-bit channel on its own, so the channel order of the colours does not matter.
  uint32_t sum[4] = {};
  for (int r = 0; r < row.count; ++r) {
    const uint8_t* line = frame + (row.first + r) * kFrameWidth + column.first;
    const uint32_t row_weight = weights_[static_cast<size_t>(row.weight + r)];
    for (int c = 0; c < column.count; ++c) {
      const uint32_t weight = row_weight * weights_[static_cast<size_t>(column.weight + c)];
      const uint32_t colour = mapped[line[c] & 15];
      for (int lane = 0; lane < 4; ++lane) sum[lane] += (colour >> (8 * lane) & 0xFF) * weight;
    }
  }
  uint32_t mixed = 0;
  for (int lane = 0; lane < 4; ++lane) mixed |= ((sum[lane] + 32768) >> 16) << (8 * lane);
  return mixed;
}

namespace {

// Two colours mixed, `weight` (out of 256) of the first: each 8-bit channel on its own, two at
// a time.
inline uint32_t Mix2(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t rest = 256 - weight;
  const uint32_t even = ((a & 0x00FF00FF) * weight + (b & 0x00FF00FF) * rest + 0x00800080) >> 8;
  const uint32_t odd = ((a >> 8 & 0x00FF00FF) * weight + (b >> 8 & 0x00FF00FF) * rest + 0x00800080);
  return (even & 0x00FF00FF) | (odd & 0xFF00FF00);
}

}  // namespace

void PictureScaler::MixRow(const uint8_t* frame, const uint32_t* mapped, int row,
                           const PictureRect& rect, uint32_t* out) const {
  const uint8_t* line = frame + row * kFrameWidth;
  for (int x = rect.x; x < rect.x + rect.width; ++x) {
    const Taps& column = columns_[static_cast<size_t>(x)];
    const uint32_t left = mapped[line[column.first] & 15];
    *out++ = column.count == 1 ? left
                               : Mix2(left, mapped[line[column.first + 1] & 15],
                                      weights_[static_cast<size_t>(column.weight)]);
  }
}

void PictureScaler::Draw(const uint8_t* frame, const uint32_t* mapped, const PictureRect& rect,
                         uint8_t* out, int pitch) const {
  if (!at_most_two_) {
    // Smaller than 640 x 480: each pixel from all it covers.
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      uint32_t* target = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        target[x] =
            Mix(frame, mapped, columns_[static_cast<size_t>(x)], rows_[static_cast<size_t>(y)]);
      }
    }
    return;
  }
  // As large or larger: each picture pixel covers at most two framebuffer pixels a side. The
  // framebuffer rows are mixed across first, each once, then down.
  const size_t width = static_cast<size_t>(rect.width);
  upper_.resize(width);
  lower_.resize(width);
  int upper_row = -1, lower_row = -1;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const Taps& row = rows_[static_cast<size_t>(y)];
    if (row.first != upper_row) {
      if (row.first == lower_row) {
        upper_.swap(lower_);
        std::swap(upper_row, lower_row);
      } else {
        MixRow(frame, mapped, row.first, rect, upper_.data());
        upper_row = row.first;
      }
    }
    uint32_t* target =
        reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch) + rect.x;
    if (row.count == 1) {
      std::copy(upper_.begin(), upper_.end(), target);
      continue;
    }
    if (lower_row != row.first + 1) {
      MixRow(frame, mapped, row.first + 1, rect, lower_.data());
      lower_row = row.first + 1;
    }
    const uint32_t weight = weights_[static_cast<size_t>(row.weight)];
    for (size_t x = 0; x < width; ++x) target[x] = Mix2(upper_[x], lower_[x], weight);
  }
}

bool ChangedBox(const uint8_t* now_frame, const uint8_t* before_frame, const bool* rows,
                PictureRect& box) {
  int left = kFrameWidth, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < kFrameHeight; ++y) {
    if (!rows[y]) continue;
    const uint8_t* now = now_frame + y * kFrameWidth;
    const uint8_t* before = before_frame + y * kFrameWidth;
    if (std::memcmp(now, before, kFrameWidth) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = 0;
    while (now[x] == before[x]) ++x;
    left = std::min(left, x);
    x = kFrameWidth - 1;
    while (now[x] == before[x]) --x;
    right = std::max(right, x);
  }
  if (top < 0) return false;
  box = {left, top, right - left + 1, bottom - top + 1};
  return true;
}

}  // namespace pc
