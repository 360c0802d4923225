// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/port_recorder.h"

#include <cstdio>

#include "platform/machine_control.h"

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

// Stands in the port bus and logs each read and write with its machine time, either answering
// reads itself or passing accesses to the machine's devices. `mutex_` guards the log and the
// scripted values. LateBytes uses the passing mode and counts transmitter writes to choose when to
// inject input.
std::string ToString(const PortAccess& access) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %03X %02X", access.out ? "out" : "in ", access.port,
                access.value);
  return text;
}

std::vector<std::string> ToStrings(const std::vector<PortAccess>& accesses) {
  std::vector<std::string> texts;
  for (const PortAccess& access : accesses) texts.push_back(ToString(access));
  return texts;
}

uint8_t PortRecorder::In(uint16_t port) {
  uint8_t value = 0;
  if (pass_on_) {
    // Called without holding `mutex_`, so a device that comes back to this recorder cannot
    // deadlock.
    value = MachinePortBus().In(port);
  } else {
    std::lock_guard lock(mutex_);
    if (port == 0x21) {
      value = pic_mask_;
    } else if ((port & 0x0FF8) == 0x3F8 || (port & 0x0FF8) == 0x2F8) {
      if ((port & 7) == 5) value = 0x60;  // transmitter empty
      // Once the queue is used up, this register reads 0.
      if ((port & 7) == 0 && next_received_ < received_.size()) value = received_[next_received_++];
    }
  }
  std::lock_guard lock(mutex_);
  log_.push_back({false, port, value, MachineTimeNs()});
  return value;
}

void PortRecorder::Out(uint16_t port, uint8_t value) {
  if (pass_on_) MachinePortBus().Out(port, value);
  std::lock_guard lock(mutex_);
  if (!pass_on_ && port == 0x21) pic_mask_ = value;
  log_.push_back({true, port, value, MachineTimeNs()});
}

std::vector<PortAccess> PortRecorder::Take() {
  std::lock_guard lock(mutex_);
  std::vector<PortAccess> taken;
  taken.swap(log_);
  return taken;
}

void PortRecorder::SetPicMask(uint8_t mask) {
  std::lock_guard lock(mutex_);
  pic_mask_ = mask;
}

void PortRecorder::QueueReceived(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  received_ = std::move(bytes);
  // Bytes of an earlier queue not yet read are dropped.
  next_received_ = 0;
}

void LateBytes::Out(uint16_t port, uint8_t value) {
  PortRecorder::Out(port, value);
  // A request is five bytes, and writes to other ports are not counted. The very first byte is
  // passed over; the sixth makes `written_` 6, so late_(1) is asked, and the eleventh asks
  // late_(2).
  if (port != 0x2F8 || written_++ % 5 != 0 || written_ == 1) return;
  const std::vector<uint8_t> bytes = late_(written_ / 5);
  if (bytes.empty()) return;
  AdvanceMachineClock(CharacterTimeNs(2) / 2);
  InjectLineInput(2, bytes);
}
