// SPDX-License-Identifier: GPL-2.0-or-later
// A port bus for tests: records every port access in order and, in place of the machine's
// devices, answers reads with scripted values (the 8259 mask, LSR ready, RBR bytes). Set it
// with `ScopedPortBus`; with `pass_on` it records and reaches the machine's devices instead.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ports.h"

struct PortAccess {
  bool out;
  uint16_t port;
  uint8_t value;
  int64_t time_ns;  // machine time of the access
  bool operator==(const PortAccess& other) const {
    return out == other.out && port == other.port && value == other.value;
  }
};
std::string ToString(const PortAccess& access);
std::vector<std::string> ToStrings(const std::vector<PortAccess>& accesses);

inline PortAccess Out(uint16_t port, uint8_t value) {
  return {true, port, value, 0};
}
inline PortAccess In(uint16_t port, uint8_t value) {
  return {false, port, value, 0};
}

class PortRecorder : public PortBus {
 public:
  explicit PortRecorder(bool pass_on = false) : pass_on_(pass_on) {}
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  std::vector<PortAccess> Take();
  void SetPicMask(uint8_t mask);
  void QueueReceived(std::vector<uint8_t> bytes);

 private:
  bool pass_on_;
  std::mutex mutex_;
  std::vector<PortAccess> log_;
  uint8_t pic_mask_ = 0xB8;
  std::vector<uint8_t> received_;
  size_t next_received_ = 0;
};

// A device whose bytes after a level come late, at a chosen instant of machine time (the clock
// virtual or manual): as the first byte of tuning word n + 1 (n from 1) goes to COM2's
// transmitter, half a character time passes and `late(n)` starts to arrive, one character time
// apart. The word's other bytes follow on the transmitter's whole-character steps: its third
// byte goes out one character time after the first, its last two; so the late bytes arrive at
// 1/2, 3/2, 5/2 ... character times, each clear of every byte of the word.
class LateBytes : public PortRecorder {
 public:
  explicit LateBytes(std::function<std::vector<uint8_t>(int)> late)
      : PortRecorder(/*pass_on=*/true), late_(std::move(late)) {}
  void Out(uint16_t port, uint8_t value) override;

 private:
  std::function<std::vector<uint8_t>(int)> late_;
  int written_ = 0;
};

class ScopedPortBus {
 public:
  explicit ScopedPortBus(PortBus* bus) : previous_(SetPortBus(bus)) {}
  ~ScopedPortBus() { SetPortBus(previous_); }
  ScopedPortBus(const ScopedPortBus&) = delete;
  ScopedPortBus& operator=(const ScopedPortBus&) = delete;

 private:
  PortBus* previous_;
};
