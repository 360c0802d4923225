// SPDX-License-Identifier: GPL-2.0-or-later
// The 8250 model: registers, paced transmitter, one-byte receiver.
#include "platform/hardware/uart.h"

#include <algorithm>
#include <cstdlib>

namespace pc {

namespace {

constexpr int kData = 0, kInterruptEnable = 1, kInterruptId = 2, kLineControl = 3,
              kModemControl = 4, kLineStatus = 5, kModemStatus = 6, kScratch = 7;
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kOut2 = 0x08;
constexpr size_t kMaxPending = 65536;  // a far end at line rate may queue this much ahead
constexpr size_t kMaxSentKept = 4096;

// The standard rates a line is set to: the nearest one to the UART's.
constexpr uint32_t kStandardRates[] = {50,   75,   110,  134,  150,   200,   300,   600,   1200,
                                       1800, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};

int64_t DivisorValue(uint16_t divisor) {
  return divisor == 0 ? 65536 : divisor;
}

// Start bit, data bits, parity and stop bits in half bits, for one and a half stop bits.
int64_t HalfBits(const LineFrame& frame) {
  const int64_t stop = frame.stop_bits == LineFrame::StopBits::kOne          ? 2
                       : frame.stop_bits == LineFrame::StopBits::kOneAndHalf ? 3
                                                                             : 4;
  return 2 * (1 + frame.data_bits + (frame.parity != LineFrame::Parity::kNone ? 1 : 0)) + stop;
}

}  // namespace

LineFrame DecodeLineFrame(uint16_t divisor, uint8_t line_control) {
  LineFrame frame;
  const int64_t baud = 115200 / DivisorValue(divisor);
  frame.baud = kStandardRates[0];
  for (const uint32_t rate : kStandardRates) {
    if (std::llabs(rate - baud) < std::llabs(frame.baud - baud)) frame.baud = rate;
  }
  frame.data_bits = static_cast<uint8_t>(5 + (line_control & 0x03));
  if ((line_control & 0x04) != 0) {
    // The second stop bit is half long with five data bits.
    frame.stop_bits =
        frame.data_bits == 5 ? LineFrame::StopBits::kOneAndHalf : LineFrame::StopBits::kTwo;
  }
  if ((line_control & 0x08) != 0) {
    const bool even = (line_control & 0x10) != 0;
    if ((line_control & 0x20) != 0) {
      // Stick parity: the bit is always the inverse of the even-parity select.
      frame.parity = even ? LineFrame::Parity::kSpace : LineFrame::Parity::kMark;
    } else {
      frame.parity = even ? LineFrame::Parity::kEven : LineFrame::Parity::kOdd;
    }
  }
  return frame;
}

void Uart::Reset() {
  // As the BIOS leaves a port: 9600 baud, 8N1, interrupts off, modem lines off.
  lcr_ = 0x03;
  ier_ = 0;
  mcr_ = 0;
  dll_ = 12;
  dlm_ = 0;
  scratch_ = 0;
  applied_frame_.reset();
  shifting_ = false;
  shift_byte_ = 0;
  shift_end_ = 0;
  holding_full_ = false;
  holding_ = 0;
  ++transmitter_changes_;
  data_ready_ = false;
  overrun_ = false;
  rbr_ = 0;
  incoming_.clear();
  last_arrival_ = 0;
  any_arrival_ = false;
  sent_.clear();
}

void Uart::SetLine(SerialLine* line) {
  line_ = line;
  if (line_ == nullptr) return;
  applied_frame_.reset();
  LineSettingsChanged();
  line_->ModemControl(mcr_ & 0x03);
}

Nanos Uart::CharacterTime() const {
  // At the UART's own rate, not the standard one nearest to it.
  const uint16_t divisor = Divisor();
  const int64_t half_bits = HalfBits(DecodeLineFrame(divisor, lcr_));
  return (half_bits * DivisorValue(divisor) * 1000000000 + 115200) / 230400;
}

bool Uart::InterruptRequest() const {
  return data_ready_ && (ier_ & 0x01) != 0 && (mcr_ & kOut2) != 0;
}

void Uart::StartShift(uint8_t byte, Nanos when) {
  shifting_ = true;
  shift_byte_ = byte;
  shift_end_ = when + CharacterTime();
  ++transmitter_changes_;
}

void Uart::CatchUp(Nanos now) {
  while (shifting_ && shift_end_ <= now) {
    const Nanos done = shift_end_;
    const uint8_t byte = shift_byte_;
    shifting_ = false;
    ++transmitter_changes_;
    if (sent_.size() == kMaxSentKept) sent_.pop_front();
    sent_.push_back(byte);
    if (line_ != nullptr) line_->CharacterSent(byte, done);
    if (holding_full_) {
      holding_full_ = false;
      StartShift(holding_, done);
    }
  }
  ReceiverCatchUp(now);
}

void Uart::ReceiverCatchUp(Nanos now) {
  while (!incoming_.empty() && incoming_.front().arrival <= now) {
    const Pending next = incoming_.front();
    const bool lost = data_ready_;
    if (lost) {
      // The buffer register is still full: the byte waits in the shift register, and is lost
      // once the next character could have pushed it out.
      if (now < next.arrival + CharacterTime()) return;
      overrun_ = true;
    } else {
      rbr_ = next.byte;
      data_ready_ = true;
    }
    if (log_ != nullptr) {
      log_->Byte(log_com_, lost ? LineLog::kLost : LineLog::kIn, next.byte, next.arrival);
    }
    incoming_.pop_front();
  }
}

Nanos Uart::NextReceiverEvent() const {
  return !data_ready_ && !incoming_.empty() ? incoming_.front().arrival : kNever;
}

Nanos Uart::NextEvent() const {
  return std::min(NextTransmitterEvent(), NextReceiverEvent());
}

void Uart::QueueReceived(uint8_t byte, Nanos arrival) {
  if (any_arrival_) arrival = std::max(arrival, last_arrival_ + CharacterTime());
  Push(byte, arrival);
}

void Uart::HandOver(uint8_t byte, Nanos handed) {
  Nanos arrival = handed;
  if (any_arrival_) arrival = std::max(arrival, last_arrival_ + CharacterTime());
  if (incoming_.size() >= kHostBacklog) {
    overrun_ = true;
    return;
  }
  Push(byte, arrival);
}

void Uart::Push(uint8_t byte, Nanos arrival) {
  last_arrival_ = arrival;
  any_arrival_ = true;
  if (incoming_.size() == kMaxPending) incoming_.pop_front();
  incoming_.push_back(Pending{byte, arrival});
}

std::vector<uint8_t> Uart::TakeSent() {
  std::vector<uint8_t> bytes(sent_.begin(), sent_.end());
  sent_.clear();
  return bytes;
}

void Uart::LineSettingsChanged() {
  if ((lcr_ & kDlab) != 0 || line_ == nullptr) return;
  const LineFrame frame = DecodeLineFrame(Divisor(), lcr_);
  if (applied_frame_ == frame) return;
  applied_frame_ = frame;
  line_->Configure(frame);
}

uint8_t Uart::Read(int offset, Nanos now) {
  CatchUp(now);
  switch (offset) {
    case kData: {
      if ((lcr_ & kDlab) != 0) return dll_;
      const uint8_t value = rbr_;
      data_ready_ = false;
      ReceiverCatchUp(now);
      return value;
    }
    case kInterruptEnable:
      return (lcr_ & kDlab) != 0 ? dlm_ : ier_;
    case kInterruptId:
      return InterruptRequest() ? 0x04 : 0x01;
    case kLineControl:
      return lcr_;
    case kModemControl:
      return mcr_;
    case kLineStatus: {
      const uint8_t status = static_cast<uint8_t>((data_ready_ ? 0x01 : 0) | (overrun_ ? 0x02 : 0) |
                                                  (holding_full_ ? 0 : 0x20) |
                                                  (holding_full_ || shifting_ ? 0 : 0x40));
      overrun_ = false;
      return status;
    }
    case kModemStatus:
      // CTS, DSR and carrier while something is wired to the port.
      return line_ != nullptr ? 0xB0 : 0x00;
    case kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart::Write(int offset, uint8_t value, Nanos now) {
  CatchUp(now);
  switch (offset) {
    case kData:
      if ((lcr_ & kDlab) != 0) {
        dll_ = value;
        break;
      }
      if (line_ != nullptr) {
        // Behind the character shifting out, or straight into the shift register.
        const Nanos leaves = (shifting_ ? shift_end_ : now) + CharacterTime();
        line_->CharacterWritten(value, now, leaves);
        if (log_ != nullptr) log_->Byte(log_com_, LineLog::kOut, value, now);
      }
      if (!shifting_) {
        StartShift(value, now);
      } else {
        // A byte written over a full holding register replaces it, as on the chip.
        holding_ = value;
        holding_full_ = true;
        ++transmitter_changes_;
      }
      break;
    case kInterruptEnable:
      if ((lcr_ & kDlab) != 0) {
        dlm_ = value;
      } else {
        ier_ = value & 0x0F;
      }
      break;
    case kLineControl:
      lcr_ = value;
      LineSettingsChanged();
      break;
    case kModemControl:
      mcr_ = value & 0x1F;
      if (line_ != nullptr) line_->ModemControl(mcr_ & 0x03);
      break;
    case kScratch:
      scratch_ = value;
      break;
    default:
      break;  // FIFO control: an 8250 has none
  }
}

}  // namespace pc
