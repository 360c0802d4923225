// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated network tester: a DDS generator with its own reference clock and a log
// detector looking at a device under test. It takes the four tuning-word bytes (least
// significant first) and the command 0xAA, and answers with one level byte.
//
// Variants ("sim:NAME"): filter (the default: a band-pass near 10.7 MHz), through (0 dB),
// open (the noise floor), silent, double (answers twice), silent-after:N (goes silent after N
// answers), late (answers after 150 ms; late:MS after MS milliseconds).
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

enum class TesterKind { kFilter, kThrough, kOpen, kSilent, kDouble, kSilentAfter, kLate };

struct TesterVariant {
  TesterKind kind = TesterKind::kFilter;
  int count = 0;     // silent-after: answers given before going silent
  int delay_ms = 0;  // late: wait before the answer
  std::string name = "filter";
};

// Parses a variant name (the part after "sim:"; "" is the default). On an unknown name returns
// false and says which names there are.
bool ParseTesterVariant(const std::string& name, TesterVariant& variant, std::string& error);

// The device under test: a band-pass filter centred near 10.7 MHz, about 250 kHz wide at
// -6 dB below its peak, with its stop band near -70 dB. In dB at `hz`.
double BandPassResponseDb(double hz);

// The log detector: -80 dB gives level 50, 0 dB level 178 (1.6 level units per dB), rounded,
// held within 0 to 255.
uint8_t DetectorLevel(double db);

// Splits the byte stream into requests: four tuning-word bytes, then 0xAA. A fifth byte that is
// not 0xAA shifts the frame by one byte, so the decoder finds its step again after a lost or
// extra byte.
class FrameDecoder {
 public:
  // True when `byte` completes a request; `word` is then its tuning word.
  bool Feed(uint8_t byte, uint32_t& word);
  void Reset() { held_ = 0; }

 private:
  uint8_t bytes_[4] = {};
  int held_ = 0;
};

// Decodes a whole byte stream (any content) into the tuning words of its requests.
std::vector<uint32_t> DecodeRequests(const uint8_t* data, size_t size);

struct TesterAnswer {
  uint8_t bytes[2] = {};
  int count = 0;         // 0: no answer
  int64_t delay_ns = 0;  // before the first byte sets out
};

class SimTester {
 public:
  explicit SimTester(const TesterVariant& variant = TesterVariant(),
                     double reference_clock_hz = 100e6, uint32_t seed = 1);

  // One byte from the line; the answer when it completed a request.
  TesterAnswer Receive(uint8_t byte);
  // Forgets a request begun but not completed (a new connection starts afresh).
  void ForgetPartialRequest() { decoder_.Reset(); }
  // The answer to one complete request for `word`.
  TesterAnswer Measure(uint32_t word);

  double FrequencyOf(uint32_t word) const;
  // The detector's reading at `hz` for this variant's device, noise included.
  uint8_t LevelAt(double hz);
  int answers() const { return answers_; }

 private:
  TesterVariant variant_;
  double clock_hz_;
  FrameDecoder decoder_;
  std::mt19937 random_;
  std::normal_distribution<double> noise_{0.0, 1.0};
  int answers_ = 0;
};
