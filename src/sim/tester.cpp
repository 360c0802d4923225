// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated network tester: request decoding, the device under test, the detector.
#include "sim/tester.h"

#include <cmath>
#include <cstdlib>

namespace {

// Plays the tester one byte at a time: the decoder gathers a request, its word becomes a
// frequency, the chosen variant gives a level in dB with some noise, and that is scaled to the
// byte sent back. Delays are only reported in the answer, and waiting is left to the caller. The
// decoder's held bytes, the answer count and the random generator persist between calls, so
// results depend on the order of requests.
constexpr uint8_t kMeasureCommand = 0xAA;

constexpr double kFilterCentreHz = 10.7e6;
constexpr double kFilterWidthHz = 250e3;  // at -6 dB below the peak
constexpr double kFilterLossDb = 3.0;     // insertion loss at the centre
constexpr double kStopBandDb = -70.0;     // leakage past the filter
constexpr double kOpenFloorDb = -100.0;   // nothing connected: the detector's own floor
constexpr double kNoiseDb = 0.3;          // reading noise, one standard deviation
constexpr int kDefaultLateMs = 150;

bool ParseCount(const std::string& text, int& value) {
  // Nine digits at most keep the value below the int limit, so atoi cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::atoi(text.c_str());
  return true;
}

}  // namespace

bool ParseTesterVariant(const std::string& name, TesterVariant& variant, std::string& error) {
  variant = TesterVariant();
  variant.name = name.empty() ? "filter" : name;
  const size_t colon = name.find(':');
  const std::string head = name.substr(0, colon);
  const std::string tail = colon == std::string::npos ? std::string() : name.substr(colon + 1);
  // Kept apart from the tail's text so that "late" and "late:" differ: the first takes the default
  // delay, the second fails on its empty count.
  const bool has_tail = colon != std::string::npos;
  if ((head.empty() || head == "filter") && !has_tail) {
    variant.kind = TesterKind::kFilter;
  } else if (head == "through" && !has_tail) {
    variant.kind = TesterKind::kThrough;
  } else if (head == "open" && !has_tail) {
    variant.kind = TesterKind::kOpen;
  } else if (head == "silent" && !has_tail) {
    variant.kind = TesterKind::kSilent;
  } else if (head == "double" && !has_tail) {
    variant.kind = TesterKind::kDouble;
  } else if (head == "silent-after" && ParseCount(tail, variant.count)) {
    variant.kind = TesterKind::kSilentAfter;
  } else if (head == "late" && (!has_tail || ParseCount(tail, variant.delay_ms))) {
    variant.kind = TesterKind::kLate;
    if (!has_tail) variant.delay_ms = kDefaultLateMs;
  } else {
    error = "unknown simulator variant \"" + name +
            "\" (known: filter, through, open, silent, double, silent-after:N, late, late:MS)";
    return false;
  }
  return true;
}

double BandPassResponseDb(double hz) {
  // Written as a negation so that NaN is caught along with zero and negative values, before the
  // division by hz.
  if (!(hz > 0.0)) return kStopBandDb;
  // Four resonators, geometrically symmetric about the centre: the detuning f/f0 - f0/f is
  // exactly width/f0 at both -6 dB edges.
  const double detuning =
      (hz / kFilterCentreHz - kFilterCentreHz / hz) * kFilterCentreHz / kFilterWidthHz;
  const double d2 = detuning * detuning;
  // At an edge the detuning is 1, so a quarter of the power passes, about -6 dB; at the centre it
  // is 0 and all of it does.
  const double passed = 1.0 / (1.0 + 3.0 * d2 * d2 * d2 * d2);
  const double loss = std::pow(10.0, -kFilterLossDb / 10.0);
  const double leak = std::pow(10.0, kStopBandDb / 10.0);
  // Powers are added, not dB values, so far from the centre the curve levels out near -70 instead
  // of falling on.
  return 10.0 * std::log10(passed * loss + leak);
}

uint8_t DetectorLevel(double db) {
  // Each dB is 1.6 counts: 0 dB gives 178, -80 gives 50 and -100 gives 18. The clamps below come
  // before the cast, which is undefined for values outside the byte's range.
  const double level = std::round(50.0 + (db + 80.0) * 1.6);
  if (!(level > 0.0)) return 0;
  if (level > 255.0) return 255;
  return static_cast<uint8_t>(level);
}

bool FrameDecoder::Feed(uint8_t byte, uint32_t& word) {
  // The command byte counts only after four held bytes, so 0xAA inside the word is ordinary data.
  // The lowest byte comes first: 01 00 00 00 AA gives 1.
  if (held_ == 4 && byte == kMeasureCommand) {
    word = uint32_t{bytes_[0]} | uint32_t{bytes_[1]} << 8 | uint32_t{bytes_[2]} << 16 |
           uint32_t{bytes_[3]} << 24;
    held_ = 0;
    return true;
  }
  // The window slides by one byte to get back in step: after a stray 99, the bytes 01 00 00 00
  // push it out and the following AA still completes word 1.
  if (held_ == 4) {
    // Out of step: the oldest byte was not part of this request.
    bytes_[0] = bytes_[1];
    bytes_[1] = bytes_[2];
    bytes_[2] = bytes_[3];
    bytes_[3] = byte;
  } else {
    bytes_[held_++] = byte;
  }
  return false;
}

std::vector<uint32_t> DecodeRequests(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words;
  FrameDecoder decoder;
  for (size_t i = 0; i < size; ++i) {
    uint32_t word = 0;
    if (decoder.Feed(data[i], word)) words.push_back(word);
  }
  return words;
}

SimTester::SimTester(const TesterVariant& variant, double reference_clock_hz, uint32_t seed)
    : variant_(variant),
      clock_hz_(reference_clock_hz > 0.0 ? reference_clock_hz : 100e6),
      random_(seed) {}

double SimTester::FrequencyOf(uint32_t word) const {
  // The word is a fraction of the clock in units of 1/2^32: at 100 MHz, 2147483648 gives 50 MHz.
  return static_cast<double>(word) * clock_hz_ / 4294967296.0;
}

uint8_t SimTester::LevelAt(double hz) {
  switch (variant_.kind) {
    case TesterKind::kThrough:
      return DetectorLevel(kNoiseDb * noise_(random_));
    case TesterKind::kOpen:
      return DetectorLevel(kOpenFloorDb + kNoiseDb * noise_(random_));
    // The late, double and silent-after variants measure the filter too.
    default:
      return DetectorLevel(BandPassResponseDb(hz) + kNoiseDb * noise_(random_));
  }
}

TesterAnswer SimTester::Measure(uint32_t word) {
  TesterAnswer answer;
  switch (variant_.kind) {
    case TesterKind::kSilent:
      return answer;
    case TesterKind::kSilentAfter:
      // With a count of 3, the fourth request and later ones get nothing.
      if (answers_ >= variant_.count) return answer;
      break;
    case TesterKind::kLate:
      answer.delay_ns = int64_t{variant_.delay_ms} * 1000000;
      break;
    default:
      break;
  }
  const double hz = FrequencyOf(word);
  answer.bytes[answer.count++] = LevelAt(hz);
  // Measured again with fresh noise, so the two bytes may differ, yet they count as one answer.
  if (variant_.kind == TesterKind::kDouble) answer.bytes[answer.count++] = LevelAt(hz);
  ++answers_;
  return answer;
}

TesterAnswer SimTester::Receive(uint8_t byte) {
  uint32_t word = 0;
  if (!decoder_.Feed(byte, word)) return TesterAnswer();
  return Measure(word);
}
