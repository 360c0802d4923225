// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated tester: variant names, request decoding, the filter, the detector.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sim/tester.h"

namespace {

// A tuning word is the frequency as a fraction of the 100 MHz clock, scaled to 2^32 and rounded:
// 10.7 MHz gives 0.107 * 4294967296 = 459561500.67, so 459561501. One step is about 0.023 Hz. The
// frequency must be non-negative and below the clock, or the result won't fit 32 bits.
uint32_t WordFor(double hz) {
  return static_cast<uint32_t>(std::llround(hz / 100e6 * 4294967296.0));
}

TEST(SimTester, VariantNames) {
  const struct {
    const char* name;
    bool ok;
    TesterKind kind;
    int count, delay_ms;
  } cases[] = {
      {"", true, TesterKind::kFilter, 0, 0},
      {"filter", true, TesterKind::kFilter, 0, 0},
      {"through", true, TesterKind::kThrough, 0, 0},
      {"open", true, TesterKind::kOpen, 0, 0},
      {"silent", true, TesterKind::kSilent, 0, 0},
      {"double", true, TesterKind::kDouble, 0, 0},
      {"silent-after:12", true, TesterKind::kSilentAfter, 12, 0},
      {"silent-after:0", true, TesterKind::kSilentAfter, 0, 0},
      {"late", true, TesterKind::kLate, 0, 150},
      {"late:25", true, TesterKind::kLate, 0, 25},
      {"silent-after", false, TesterKind::kFilter, 0, 0},
      {"silent-after:", false, TesterKind::kFilter, 0, 0},
      {"silent-after:-1", false, TesterKind::kFilter, 0, 0},
      {"silent-after:1x", false, TesterKind::kFilter, 0, 0},
      {"late:9999999999", false, TesterKind::kFilter, 0, 0},
      {"through:1", false, TesterKind::kFilter, 0, 0},
      {"Through", false, TesterKind::kFilter, 0, 0},
      {"bogus", false, TesterKind::kFilter, 0, 0},
  };
  for (const auto& c : cases) {
    TesterVariant variant;
    std::string error;
    EXPECT_EQ(ParseTesterVariant(c.name, variant, error), c.ok) << c.name;
    // For refused names the kind and numbers in the table are only fillers. What counts there is
    // that the error repeats the name as typed.
    if (c.ok) {
      EXPECT_EQ(variant.kind, c.kind) << c.name;
      EXPECT_EQ(variant.count, c.count) << c.name;
      EXPECT_EQ(variant.delay_ms, c.delay_ms) << c.name;
    } else {
      EXPECT_NE(error.find(c.name), std::string::npos) << error;
    }
  }
}

// The rows follow 178 + 1.6 * dB, rounded and held to 0..255. For example, -40 dB gives 178 - 64 =
// 114, -80.3 dB gives 49.52 and so 50, -80.4 dB gives 49.36 and so 49, and 50 dB would be 258 and
// stops at 255.
TEST(SimTester, DetectorScale) {
  const struct {
    double db;
    int level;
  } cases[] = {{-80, 50}, {0, 178},  {-40, 114}, {-50, 98}, {-80.3, 50}, {-80.4, 49},
               {48, 255}, {50, 255}, {-111, 0},  {-200, 0}, {1e9, 255},  {-1e9, 0}};
  for (const auto& c : cases) EXPECT_EQ(DetectorLevel(c.db), c.level) << c.db;
}

TEST(SimTester, FilterPeaksNearTenPointSevenWithItsWidthAndStopBand) {
  double peak_db = -1000, peak_hz = 0;
  for (double hz = 10e6; hz <= 12e6; hz += 1e3) {
    // Scans in 1 kHz steps and keeps the first highest point, so the peak is known only to the
    // step. The 5 kHz tolerance leaves room for that.
    if (BandPassResponseDb(hz) > peak_db) {
      peak_db = BandPassResponseDb(hz);
      peak_hz = hz;
    }
  }
  EXPECT_NEAR(peak_hz, 10.7e6, 5e3);
  double low = 0, high = 0;
  for (double hz = 10e6; hz <= 12e6; hz += 1e3) {
    if (BandPassResponseDb(hz) >= peak_db - 6) {
      // Zero means that no point has been within 6 dB of the peak yet, which works because the
      // scan starts at 10 MHz. high keeps moving to the last such point, so high - low is the 6 dB
      // width.
      if (low == 0) low = hz;
      high = hz;
    }
  }
  EXPECT_NEAR(high - low, 250e3, 5e3);
  // Well away from the peak the response must be low but also bounded: between -71 and -60 dB, not
  // falling without end.
  for (double hz : {10e6, 12e6, 1e6, 30e6}) {
    EXPECT_LT(BandPassResponseDb(hz), -60) << hz;
    EXPECT_GT(BandPassResponseDb(hz), -71) << hz;
  }
  // Exact equality also rules out NaN, which is unequal to itself.
  EXPECT_EQ(BandPassResponseDb(0), BandPassResponseDb(-5));
}

TEST(SimTester, DecoderFindsRequestsAndItsStepAgain) {
  // A request is four word bytes, lowest first, then 0xAA: 9A 99 99 19 AA gives 0x1999999A. Five
  // 0xAA bytes make just one request, so bytes already used don't count again. After the lost
  // byte, the fifth byte is 0x11 and not 0xAA. Moving the start on by one byte at a time then
  // reaches 11 22 33 44 AA.
  const std::vector<uint8_t> stream = {
      0x9A, 0x99, 0x99, 0x19, 0xAA,  // one request
      0xAA, 0xAA, 0xAA, 0xAA, 0xAA,  // 0xAA is also a word byte
      0x01, 0x02, 0x03, 0xAA,        // a byte lost: no request yet ...
      0x11, 0x22, 0x33, 0x44, 0xAA,  // ... found again on the next
      0x55,                          // a stray byte before a request
      0x01, 0x00, 0x00, 0x00, 0xAA,
  };
  EXPECT_EQ(DecodeRequests(stream.data(), stream.size()),
            (std::vector<uint32_t>{0x1999999A, 0xAAAAAAAA, 0x44332211, 1}));
  EXPECT_TRUE(DecodeRequests(nullptr, 0).empty());
}

TEST(SimTester, DecoderTakesAnyBytes) {
  // The fixed seed makes the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(200000);
  // Forces about a quarter of the bytes to 0xAA, so that complete requests and misleading end
  // bytes are both frequent.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? 0xAA : random());
  // Every request found stands in the stream as four bytes and 0xAA.
  FrameDecoder decoder;
  size_t found = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint32_t word = 0;
    if (!decoder.Feed(bytes[i], word)) continue;
    ++found;
    // Has to stop the test before the next checks: with i below 4, the unsigned index i - 4 would
    // wrap round.
    ASSERT_GE(i, 4u);
    ASSERT_EQ(bytes[i], 0xAA);
    ASSERT_EQ(word, uint32_t{bytes[i - 4]} | uint32_t{bytes[i - 3]} << 8 |
                        uint32_t{bytes[i - 2]} << 16 | uint32_t{bytes[i - 1]} << 24);
  }
  // Without a lower bound, a decoder that never finds a request would pass the loop above.
  EXPECT_GT(found, 1000u);
}

TEST(SimTester, VariantsAnswer) {
  // One tester serves all the requests of a call, so a variant that counts its answers keeps its
  // count between them, as silent-after:3 needs.
  auto answers = [](const char* name, uint32_t word, int requests) {
    TesterVariant variant;
    std::string error;
    EXPECT_TRUE(ParseTesterVariant(name, variant, error));
    SimTester tester(variant);
    std::vector<TesterAnswer> all;
    for (int i = 0; i < requests; ++i) all.push_back(tester.Measure(word));
    return all;
  };
  for (const TesterAnswer& a : answers("through", WordFor(1e6), 50)) {
    ASSERT_EQ(a.count, 1);
    // 178 is the detector level of 0 dB. The margin of 3 levels, a little under 2 dB, leaves room
    // for noise.
    EXPECT_NEAR(a.bytes[0], 178, 3);
  }
  for (const TesterAnswer& a : answers("open", WordFor(10.7e6), 50)) {
    ASSERT_EQ(a.count, 1);
    EXPECT_LT(a.bytes[0], 35);
  }
  for (const TesterAnswer& a : answers("filter", WordFor(10.7e6), 50)) {
    ASSERT_EQ(a.count, 1);
    // The expected value comes from the filter and detector functions without noise, so this
    // checks that the tester joins the two.
    EXPECT_NEAR(a.bytes[0], DetectorLevel(BandPassResponseDb(10.7e6)), 3);
  }
  for (const TesterAnswer& a : answers("silent", WordFor(10.7e6), 5)) EXPECT_EQ(a.count, 0);
  for (const TesterAnswer& a : answers("double", WordFor(10.7e6), 5)) EXPECT_EQ(a.count, 2);
  const auto after = answers("silent-after:3", WordFor(10.7e6), 6);
  // Requests 0, 1 and 2 are answered, and those from 3 on get a count of zero.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i].count, i < 3 ? 1 : 0) << i;
  // The variant holds milliseconds and the answer nanoseconds: the default of 150 becomes 150 *
  // 1000000.
  EXPECT_EQ(answers("late", 0, 1)[0].delay_ns, 150000000);
  EXPECT_EQ(answers("late:25", 0, 1)[0].delay_ns, 25000000);
  EXPECT_EQ(answers("filter", 0, 1)[0].delay_ns, 0);
}

TEST(SimTester, HasItsOwnReferenceClockAndNoise) {
  SimTester fast(TesterVariant(), 100e6);
  // The same word on half the clock means half the frequency, 5.35 MHz, which lies outside the
  // filter's pass band. That is why the levels below must differ by more than 50, or about 31 dB.
  SimTester slow(TesterVariant(), 50e6);
  EXPECT_NEAR(fast.FrequencyOf(WordFor(10.7e6)), 10.7e6, 0.05);
  EXPECT_NEAR(slow.FrequencyOf(WordFor(10.7e6)), 5.35e6, 0.05);
  EXPECT_GT(fast.Measure(WordFor(10.7e6)).bytes[0], slow.Measure(WordFor(10.7e6)).bytes[0] + 50);
  // Readings at one frequency scatter by a fraction of a dB.
  SimTester tester;
  double sum = 0, squares = 0;
  for (int i = 0; i < 400; ++i) {
    const double level = tester.Measure(WordFor(1e6)).bytes[0];
    sum += level;
    squares += level * level;
  }
  // Standard deviation as the root of the mean square less the squared mean. Readings that were
  // half 178 and half 179 would give 0.5, while a tester without noise gives 0 and fails the lower
  // bound.
  const double spread = std::sqrt(squares / 400 - (sum / 400) * (sum / 400));
  EXPECT_GT(spread, 0.1);
  EXPECT_LT(spread, 1.6);  // level units: 1.6 per dB
}

}  // namespace
