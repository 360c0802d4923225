// SPDX-License-Identifier: GPL-2.0-or-later
// Builds the glyph tables of the two screen fonts from Debian's font data, at build time.
//
// The 8 x 8 bitmap font comes from the console fonts: the code page 865 font is code page 437
// but for three glyphs (0x9B, 0x9D, 0xAF), which are taken from the code page 850 font of the
// same family. The small stroked font comes from the Hershey simplex roman and Greek fonts,
// scaled onto the pixel grid (capitals 7 rows, descenders 2 rows); accented letters are
// composed from their base letters, and the other code page 437 characters are drawn here.
//
// Usage: make_fonts OUT.cpp CP865.psf.gz CP850.psf.gz ROMAN.jhf GREEK.jhf [--dump]
// --dump prints every small glyph as text, to look at the shapes.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_fonts: %s\n", message.c_str());
  std::exit(1);
}

// ---- 8 x 8 bitmap font ----

std::vector<unsigned char> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot open " + path);
  std::vector<unsigned char> data;
  unsigned char buffer[4096];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  gzclose(file);
  if (got < 0) Fail("cannot read " + path);
  return data;
}

// The 256 glyphs of an 8-row PSF version 1 font.
std::vector<unsigned char> ReadPsf8x8(const std::string& path) {
  const std::vector<unsigned char> data = ReadGzip(path);
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) Fail(path + ": not a PSF1 font");
  if (data[3] != 8) Fail(path + ": not an 8-row font");
  if (data.size() < 4 + 256 * 8) Fail(path + ": too short");
  return std::vector<unsigned char>(data.begin() + 4, data.begin() + 4 + 256 * 8);
}

// ---- small stroked font ----

struct Point {
  int x, y;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
using Stroke = std::vector<Point>;
struct Glyph {
  int advance = 6;
  std::vector<Stroke> strokes;
};

// A Hershey glyph in its own units: x around 0, capitals from y -12 to the baseline at 9.
struct HersheyGlyph {
  std::vector<std::vector<Point>> strokes;
};

// Reads a .jhf file: per glyph a 5-character number, a 3-character count of coordinate
// pairs (the first pair being the left and right bounds) and the pairs, as letters offset
// from 'R'; " R" lifts the pen. Long glyphs may run over several lines.
std::vector<HersheyGlyph> ReadJhf(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot open " + path);
  std::vector<HersheyGlyph> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 8) continue;
    const int count = std::atoi(line.substr(5, 3).c_str());
    std::string pairs = line.substr(8);
    while (static_cast<int>(pairs.size()) < 2 * count && std::getline(in, line)) pairs += line;
    if (static_cast<int>(pairs.size()) < 2 * count) Fail(path + ": glyph cut short");
    HersheyGlyph glyph;
    std::vector<Point> stroke;
    for (int i = 1; i < count; ++i) {
      const char a = pairs[2 * i], b = pairs[2 * i + 1];
      if (a == ' ' && b == 'R') {
        if (!stroke.empty()) glyph.strokes.push_back(stroke);
        stroke.clear();
        continue;
      }
      stroke.push_back({a - 'R', b - 'R'});
    }
    if (!stroke.empty()) glyph.strokes.push_back(stroke);
    glyphs.push_back(glyph);
  }
  if (glyphs.size() < 95) Fail(path + ": fewer than 95 glyphs");
  return glyphs;
}

// Advance widths: narrow characters 5, the point 4, all others 6.
int AdvanceOf(int code) {
  switch (code) {
    case '(':
    case ')':
    case ':':
    case 'I':
    case 'f':
    case 'i':
    case 'l':
    case 't':
      return 5;
    case '.':
      return 4;
    default:
      return 6;
  }
}

// Scales a Hershey glyph onto the pixel grid: rows 0 (capital top) to 6 (on the baseline),
// descenders to row 8; the ink is at most advance - 1 columns wide and centred in the advance.
Glyph Quantize(const HersheyGlyph& source, int advance) {
  Glyph glyph;
  glyph.advance = advance;
  int min_x = 1000, max_x = -1000;
  for (const auto& stroke : source.strokes)
    for (const Point& p : stroke) min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
  if (min_x > max_x) return glyph;
  const int max_span = advance - 2;
  double scale_x = 2.0 / 7.0;
  const int width = max_x - min_x;
  if (width * scale_x > max_span) scale_x = static_cast<double>(max_span) / width;
  const int span = static_cast<int>(std::lround(width * scale_x));
  const int left = (advance - (span + 1)) / 2;
  for (const auto& stroke : source.strokes) {
    Stroke out;
    for (const Point& p : stroke) {
      // Brackets and the like reach above the capitals: kept inside the 10-row cell.
      const int row = static_cast<int>(std::lround((p.y + 12) * 6.0 / 21.0));
      const Point q{left + static_cast<int>(std::lround((p.x - min_x) * scale_x)),
                    std::clamp(row, 0, 9)};
      if (out.empty() || !(out.back() == q)) out.push_back(q);
    }
    glyph.strokes.push_back(out);
  }
  return glyph;
}

// Parses strokes written here: "x,y x,y ...; x,y ..." in pixel units, rows as above.
std::vector<Stroke> Drawn(const std::string& text) {
  std::vector<Stroke> strokes;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ';')) {
    Stroke stroke;
    std::stringstream points(part);
    std::string point;
    while (points >> point) {
      const size_t comma = point.find(',');
      if (comma == std::string::npos) Fail("bad point " + point);
      stroke.push_back(
          {std::atoi(point.substr(0, comma).c_str()), std::atoi(point.substr(comma + 1).c_str())});
    }
    if (!stroke.empty()) strokes.push_back(stroke);
  }
  return strokes;
}

struct Box {
  int min_x, max_x, min_y, max_y;
};
Box InkBox(const Glyph& glyph) {
  Box box{1000, -1000, 1000, -1000};
  for (const auto& stroke : glyph.strokes)
    for (const Point& p : stroke) {
      box.min_x = std::min(box.min_x, p.x), box.max_x = std::max(box.max_x, p.x);
      box.min_y = std::min(box.min_y, p.y), box.max_y = std::max(box.max_y, p.y);
    }
  return box;
}

// The letter without its dot (i, j): strokes lying wholly above the x-height go.
Glyph Dotless(Glyph glyph) {
  std::vector<Stroke> kept;
  for (const Stroke& stroke : glyph.strokes) {
    bool above = true;
    for (const Point& p : stroke) above = above && p.y < 2;
    if (!above) kept.push_back(stroke);
  }
  glyph.strokes = kept;
  return glyph;
}

// Turned half round inside its own ink box (for the inverted marks).
Glyph Turned(Glyph glyph) {
  const Box box = InkBox(glyph);
  for (Stroke& stroke : glyph.strokes)
    for (Point& p : stroke) p = {box.min_x + box.max_x - p.x, box.min_y + box.max_y - p.y};
  return glyph;
}

enum Accent { kDiaeresis, kAcute, kGrave, kCircumflex, kRing, kTilde, kCedilla };

// Adds an accent above (or, for the cedilla, below) the letter's ink.
Glyph Accented(Glyph glyph, Accent accent) {
  const Box box = InkBox(glyph);
  const int c = (box.min_x + box.max_x) / 2;
  const int t = box.min_y;  // accents sit in the two rows above the letter
  std::vector<Stroke> mark;
  switch (accent) {
    case kDiaeresis:
      mark = {{{c - 1, t - 2}}, {{c + 1, t - 2}}};
      break;
    case kAcute:
      mark = {{{c, t - 1}, {c + 1, t - 2}}};
      break;
    case kGrave:
      mark = {{{c - 1, t - 2}, {c, t - 1}}};
      break;
    case kCircumflex:
      mark = {{{c - 1, t - 1}, {c, t - 2}, {c + 1, t - 1}}};
      break;
    case kRing:
      mark = {{{c, t - 3}, {c + 1, t - 2}, {c, t - 1}, {c - 1, t - 2}, {c, t - 3}}};
      break;
    case kTilde:
      mark = {{{c - 2, t - 1}, {c - 1, t - 2}, {c + 1, t - 1}, {c + 2, t - 2}}};
      break;
    case kCedilla:
      mark = {{{c, box.max_y + 1}, {c + 1, box.max_y + 2}, {c - 1, box.max_y + 2}}};
      break;
  }
  glyph.strokes.insert(glyph.strokes.end(), mark.begin(), mark.end());
  return glyph;
}

// Box drawing: arms up, down, left and right, each 0 (none), 1 (single) or 2 (double), over
// the whole 6 x 10 cell so that neighbouring cells join.
Glyph BoxDrawing(int up, int down, int left, int right) {
  Glyph glyph;
  const bool vertical_double = up == 2 || down == 2;
  const bool horizontal_double = left == 2 || right == 2;
  const bool has_horizontal = left != 0 || right != 0;
  const bool has_vertical = up != 0 || down != 0;
  auto columns = [](int kind) { return kind == 2 ? std::vector<int>{1, 3} : std::vector<int>{2}; };
  auto rows = [](int kind) { return kind == 2 ? std::vector<int>{3, 5} : std::vector<int>{4}; };
  // Arms run to the far line of the crossing arms so that corners close.
  const int up_end = has_horizontal ? (horizontal_double ? 5 : 4) : 4;
  const int down_start = has_horizontal ? (horizontal_double ? 3 : 4) : 4;
  const int left_end = has_vertical ? (vertical_double ? 3 : 2) : 2;
  const int right_start = has_vertical ? (vertical_double ? 1 : 2) : 2;
  if (up)
    for (int x : columns(up)) glyph.strokes.push_back({{x, 0}, {x, up_end}});
  if (down)
    for (int x : columns(down)) glyph.strokes.push_back({{x, down_start}, {x, 9}});
  if (left)
    for (int y : rows(left)) glyph.strokes.push_back({{0, y}, {left_end, y}});
  if (right)
    for (int y : rows(right)) glyph.strokes.push_back({{right_start, y}, {5, y}});
  return glyph;
}

// Fills the cell pixels for which `on` holds, row by row as horizontal runs.
template <typename Pattern>
Glyph Filled(Pattern on) {
  Glyph glyph;
  for (int y = 0; y <= 9; ++y) {
    int x = 0;
    while (x <= 5) {
      if (!on(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 <= 5 && on(end + 1, y)) ++end;
      glyph.strokes.push_back(end == x ? Stroke{{x, y}} : Stroke{{x, y}, {end, y}});
      x = end + 1;
    }
  }
  return glyph;
}

// The mark for codes without a glyph: a dotted box, unlike any character.
Glyph MissingGlyph() {
  Glyph glyph;
  for (int y = 0; y <= 6; ++y)
    for (int x = 1; x <= 4; ++x)
      if ((x == 1 || x == 4 || y == 0 || y == 6) && (x + y) % 2 == 0)
        glyph.strokes.push_back({{x, y}});
  return glyph;
}

std::vector<Glyph> BuildSmallFont(const std::vector<HersheyGlyph>& roman,
                                  const std::vector<HersheyGlyph>& greek) {
  std::vector<Glyph> font(256);
  auto letter = [&](char c) { return Quantize(roman[c - 32], AdvanceOf(c)); };
  auto greek_letter = [&](char c) { return Quantize(greek[c - 32], 6); };
  for (int code = 0; code < 256; ++code) font[code] = MissingGlyph();
  for (int code = 32; code < 127; ++code) font[code] = letter(static_cast<char>(code));

  struct Composed {
    int code;
    char base;
    Accent accent;
  };
  const Composed composed[] = {
      {0x80, 'C', kCedilla},    {0x81, 'u', kDiaeresis}, {0x82, 'e', kAcute},
      {0x83, 'a', kCircumflex}, {0x84, 'a', kDiaeresis}, {0x85, 'a', kGrave},
      {0x86, 'a', kRing},       {0x87, 'c', kCedilla},   {0x88, 'e', kCircumflex},
      {0x89, 'e', kDiaeresis},  {0x8A, 'e', kGrave},     {0x8B, 'i', kDiaeresis},
      {0x8C, 'i', kCircumflex}, {0x8D, 'i', kGrave},     {0x8E, 'A', kDiaeresis},
      {0x8F, 'A', kRing},       {0x90, 'E', kAcute},     {0x93, 'o', kCircumflex},
      {0x94, 'o', kDiaeresis},  {0x95, 'o', kGrave},     {0x96, 'u', kCircumflex},
      {0x97, 'u', kGrave},      {0x98, 'y', kDiaeresis}, {0x99, 'O', kDiaeresis},
      {0x9A, 'U', kDiaeresis},  {0xA0, 'a', kAcute},     {0xA1, 'i', kAcute},
      {0xA2, 'o', kAcute},      {0xA3, 'u', kAcute},     {0xA4, 'n', kTilde},
      {0xA5, 'N', kTilde},
  };
  for (const Composed& c : composed) {
    Glyph base = letter(c.base);
    if (c.base == 'i') base = Dotless(base);
    base.advance = 6;
    font[c.code] = Accented(base, c.accent);
  }

  // Drawn here, in pixel units: columns 0..4, rows 0 (capital top) .. 6 (baseline) .. 8.
  // The digits, a, e, o, s and the punctuation are drawn here too: at seven rows the scaled
  // Hershey shapes of these close up or lose their baseline.
  const std::map<int, const char*> drawn = {
      {'.', "1,6"},
      {',', "2,6 2,7 1,8"},
      {':', "2,2; 2,6"},
      {';', "2,2; 2,6 2,7 1,8"},
      {'!', "2,0 2,4; 2,6"},
      {'?', "0,1 1,0 3,0 4,1 4,2 3,3 2,3 2,4; 2,6"},
      {'=', "0,2 4,2; 0,4 4,4"},
      {'~', "0,4 1,3 3,4 4,3"},
      {'*', "2,1 2,5; 0,2 4,4; 0,4 4,2"},
      {'a', "1,2 3,2 4,3 4,6 2,6 1,5 2,4 4,4"},
      {'0', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
      {'1', "1,1 2,0 2,6"},
      {'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
      {'3', "0,0 4,0 2,2 3,2 4,3 4,5 3,6 1,6 0,5"},
      {'4', "3,6 3,0 0,3 0,4 4,4"},
      {'5', "4,0 0,0 0,2 3,2 4,3 4,5 3,6 1,6 0,5"},
      {'6', "3,0 2,0 0,2 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
      {'7', "0,0 4,0 4,1 1,4 1,6"},
      {'8', "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0; 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
      {'9', "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,4 2,6 1,6"},
      {'e', "1,4 4,4 4,3 3,2 2,2 1,3 1,5 2,6 4,6"},
      {'o', "2,2 3,2 4,3 4,5 3,6 2,6 1,5 1,3 2,2"},
      {'s', "4,2 2,2 1,3 2,4 3,4 4,5 3,6 1,6"},
      {0x7F, "0,6 0,3 2,1 4,3 4,6 0,6"},
      {0x91, "0,2 1,2 2,3 2,6 1,6 0,5 1,4 2,4; 2,4 4,4 4,3 3,2 2,3; 2,6 4,6"},
      {0x92, "0,6 2,0 4,0; 2,0 2,6 4,6; 1,3 3,3"},
      {0x9C, "3,0 2,0 1,1 1,6; 0,3 3,3; 0,6 4,6"},
      {0x9D, "0,0 2,3 4,0; 2,3 2,6; 0,4 4,4"},
      {0x9E, "0,6 0,0 2,0 2,3 0,3; 3,1 3,5 4,6; 3,2 4,2"},
      {0x9F, "4,0 3,0 2,1 2,7 1,8 0,8; 1,3 3,3"},
      {0xA6, "1,0 3,0 3,3; 3,1 1,1 0,2 1,3 3,3; 0,5 3,5"},
      {0xA7, "1,0 2,0 3,1 3,2 2,3 1,3 0,2 0,1 1,0; 0,5 3,5"},
      {0xA9, "0,5 0,3 4,3"},
      {0xAA, "0,3 4,3 4,5"},
      {0xAB, "0,1 1,0 1,3; 4,0 0,6; 3,4 4,4 4,5 3,6 4,6"},
      {0xAC, "0,1 1,0 1,3; 4,0 0,6; 3,4 3,5 4,5; 4,4 4,6"},
      {0xAE, "2,2 0,4 2,6; 4,2 2,4 4,6"},
      {0xAF, "0,2 2,4 0,6; 2,2 4,4 2,6"},
      {0xEC, "0,4 1,3 2,4 3,5 4,4 3,3 2,4 1,5 0,4"},
      {0xEF, "0,6 0,3 1,2 3,2 4,3 4,6"},
      {0xF0, "0,2 4,2; 0,4 4,4; 0,6 4,6"},
      {0xF1, "2,1 2,5; 0,3 4,3; 0,6 4,6"},
      {0xF2, "0,0 4,2 0,4; 0,6 4,6"},
      {0xF3, "4,0 0,2 4,4; 0,6 4,6"},
      {0xF4, "4,0 3,0 2,1 2,9"},
      {0xF5, "2,0 2,7 1,8 0,8"},
      {0xF6, "2,1; 0,3 4,3; 2,5"},
      {0xF7, "0,3 1,2 3,3 4,2; 0,5 1,4 3,5 4,4"},
      {0xF8, "1,0 2,0 3,1 2,2 1,2 0,1 1,0"},
      {0xF9, "1,3 2,3; 1,4 2,4"},
      {0xFA, "2,3"},
      {0xFB, "0,4 1,6 3,0 4,0"},
      {0xFC, "0,3 0,0; 0,1 1,0 2,0 3,1 3,3"},
      {0xFD, "0,1 1,0 2,0 3,1 0,4 3,4"},
      {0xFE, "1,2 3,2; 1,3 3,3; 1,4 3,4; 1,5 3,5"},
  };
  for (const auto& [code, text] : drawn) {
    font[code].advance = code < 127 ? AdvanceOf(code) : 6;
    font[code].strokes = Drawn(text);
  }
  // The cent sign is the c with a stroke through it.
  font[0x9B] = letter('c');
  font[0x9B].advance = 6;
  font[0x9B].strokes.push_back({{2, 1}, {2, 7}});
  font[0xA8] = Turned(letter('?'));
  font[0xAD] = Turned(letter('!'));

  font[0xB0] = Filled([](int x, int y) { return y % 2 == 0 && (x + y) % 4 == 0; });
  font[0xB1] = Filled([](int x, int y) { return (x + y) % 2 == 0; });
  font[0xB2] = Filled([](int x, int y) { return !(y % 2 == 0 && (x + y) % 4 == 0); });
  const int arms[][4] = {
      {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},
      {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},
      {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},
      {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
      {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},
      {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},
      {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
  };
  for (int i = 0; i < 40; ++i)
    font[0xB3 + i] = BoxDrawing(arms[i][0], arms[i][1], arms[i][2], arms[i][3]);
  font[0xDB] = Filled([](int, int) { return true; });
  font[0xDC] = Filled([](int, int y) { return y >= 5; });
  font[0xDD] = Filled([](int x, int) { return x <= 2; });
  font[0xDE] = Filled([](int x, int) { return x >= 3; });
  font[0xDF] = Filled([](int, int y) { return y <= 4; });

  const std::pair<int, char> greek_letters[] = {
      {0xE0, 'a'}, {0xE1, 'b'}, {0xE2, 'G'}, {0xE3, 'p'}, {0xE4, 'S'}, {0xE5, 's'}, {0xE6, 'm'},
      {0xE7, 't'}, {0xE8, 'F'}, {0xE9, 'Q'}, {0xEA, 'W'}, {0xEB, 'd'}, {0xED, 'f'}, {0xEE, 'e'},
  };
  for (const auto& [code, c] : greek_letters) font[code] = greek_letter(c);
  for (int code = 0x80; code < 0xFF; ++code) font[code].advance = 6;
  return font;
}

// ---- output ----

void Plot(std::vector<std::string>& grid, int x, int y) {
  x += 2, y += 3;
  if (y >= 0 && y < static_cast<int>(grid.size()) && x >= 0 && x < static_cast<int>(grid[y].size()))
    grid[y][x] = '#';
}

void Dump(const std::vector<Glyph>& font) {
  for (int code = 32; code < 256; ++code) {
    std::vector<std::string> grid(15, std::string(10, '.'));
    for (const Stroke& stroke : font[code].strokes) {
      if (stroke.size() == 1) Plot(grid, stroke[0].x, stroke[0].y);
      for (size_t i = 1; i < stroke.size(); ++i) {
        int x0 = stroke[i - 1].x, y0 = stroke[i - 1].y;
        const int x1 = stroke[i].x, y1 = stroke[i].y;
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
          Plot(grid, x0, y0);
          if (x0 == x1 && y0 == y1) break;
          const int e2 = 2 * error;
          if (e2 >= dy) error += dy, x0 += sx;
          if (e2 <= dx) error += dx, y0 += sy;
        }
      }
    }
    std::printf("0x%02X advance %d\n", code, font[code].advance);
    for (const std::string& row : grid) std::printf("  %s\n", row.c_str());
  }
}

void Write(const std::string& path, const std::vector<unsigned char>& bitmap,
           const std::vector<Glyph>& small) {
  std::ostringstream out;
  out << "// Generated at build time by tools/make_fonts from Debian's console and Hershey font\n"
         "// data; do not edit. See tools/fonts-notice.txt.\n"
         "//\n"
         "// The Hershey Fonts were originally created by Dr. A. V. Hershey while working at the\n"
         "// U. S. National Bureau of Standards. The format of the Font data in this distribution\n"
         "// was originally created by James Hurt, Cognition, Inc.\n"
         "#include \"platform/video/font_data.h\"\n\n"
         "namespace pc {\n\n";
  out << "const uint8_t kBitmapFont[256][8] = {\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {";
    for (int row = 0; row < 8; ++row) {
      char text[8];
      std::snprintf(text, sizeof text, "0x%02X", bitmap[code * 8 + row]);
      out << text << (row < 7 ? ", " : "");
    }
    out << "},\n";
  }
  out << "};\n\n";
  std::vector<int> points;
  std::vector<std::string> glyphs;
  for (int code = 0; code < 256; ++code) {
    const size_t first = points.size() / 2;
    for (const Stroke& stroke : small[code].strokes) {
      if (points.size() / 2 > first) points.insert(points.end(), {-128, -128});
      for (const Point& p : stroke) {
        if (p.x < -100 || p.x > 100 || p.y < -100 || p.y > 100) Fail("point out of range");
        points.insert(points.end(), {p.x, p.y});
      }
    }
    const size_t count = points.size() / 2 - first;
    glyphs.push_back("{" + std::to_string(first) + ", " + std::to_string(count) + ", " +
                     std::to_string(small[code].advance) + "}");
  }
  if (points.size() / 2 > 65535) Fail("too many points");
  out << "const int8_t kSmallFontPoints[] = {\n";
  for (size_t i = 0; i < points.size(); i += 16) {
    out << "   ";
    for (size_t j = i; j < std::min(points.size(), i + 16); ++j) out << " " << points[j] << ",";
    out << "\n";
  }
  out << "};\n\nconst StrokeGlyph kSmallGlyphs[256] = {\n";
  for (int code = 0; code < 256; ++code) out << "    " << glyphs[code] << ",\n";
  out << "};\n\n}  // namespace pc\n";
  const std::string text = out.str();
  // Rewrite only on change, so that an unchanged table does not rebuild the library.
  std::ifstream old(path, std::ios::binary);
  std::stringstream old_text;
  old_text << old.rdbuf();
  if (old && old_text.str() == text) return;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6)
    Fail("usage: make_fonts OUT.cpp CP865.psf.gz CP850.psf.gz ROMAN.jhf GREEK.jhf [--dump]");
  std::vector<unsigned char> bitmap = ReadPsf8x8(argv[2]);
  const std::vector<unsigned char> cp850 = ReadPsf8x8(argv[3]);
  // Code page 865 has o and O with stroke and the currency sign where 437 has the cent and
  // yen signs and the right guillemet; code page 850 has those three.
  const std::pair<int, int> patches[] = {{0x9B, 0xBD}, {0x9D, 0xBE}, {0xAF, 0xAF}};
  for (const auto& [to, from] : patches)
    std::copy_n(cp850.begin() + from * 8, 8, bitmap.begin() + to * 8);
  const std::vector<Glyph> small = BuildSmallFont(ReadJhf(argv[4]), ReadJhf(argv[5]));
  if (argc > 6 && std::string(argv[6]) == "--dump") {
    Dump(small);
    return 0;
  }
  Write(argv[1], bitmap, small);
  return 0;
}
