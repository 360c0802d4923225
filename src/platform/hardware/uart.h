// SPDX-License-Identifier: GPL-2.0-or-later
// An 8250 UART as the program sees it through its eight registers, with a transmitter paced at
// the programmed line rate (holding register + shift register) and a receiver without a FIFO:
// a byte complete on the line goes into the receiver buffer register; one that finds it still
// full waits in the shift register for about a character time and is then lost as an overrun
// (LSR bit 1). Time is passed in; the caller holds the machine lock.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/hardware/line_log.h"
#include "platform/hardware/serial_line.h"

namespace pc {

// The frame of divisor (115200 / baud, 0 meaning 65536) and LCR bits 0-5 (word length, stop
// bits, parity with its stick bit); the other LCR bits are not the frame's.
LineFrame DecodeLineFrame(uint16_t divisor, uint8_t line_control);

class Uart {
 public:
  Uart() { Reset(); }
  void Reset();

  // Register access by offset 0-7 from the UART's first register, at machine time `now`.
  uint8_t Read(int offset, Nanos now);
  void Write(int offset, uint8_t value, Nanos now);

  // Runs transmitter and receiver up to `now`.
  void CatchUp(Nanos now);
  // The earliest time after which CatchUp changes something; kNever when idle. The
  // transmitter's alone: the end of the character on the line.
  Nanos NextEvent() const;
  Nanos NextTransmitterEvent() const { return shifting_ ? shift_end_ : kNever; }
  Nanos NextReceiverEvent() const;

  // The interrupt line as the PC wires it: data ready, IER bit 0 and MCR OUT2.
  bool InterruptRequest() const;
  // When the holding register frees (valid while it is full).
  Nanos HoldingFreeTime() const { return shift_end_; }
  // Counts every change of the transmitter's state.
  uint64_t transmitter_changes() const { return transmitter_changes_; }

  // One character time at the programmed rate and frame.
  Nanos CharacterTime() const;

  // A byte from a far end that sends at the line's rate: it is complete on the line at
  // `arrival` at the earliest, and follows the byte before it by at least one character time.
  void QueueReceived(uint8_t byte, Nanos arrival);
  // A byte that a host line handed over at `handed`: queued, and complete on the line at
  // `handed` at the earliest and one character time after the byte before it, however the host
  // bunched them. Only a host that delivers far faster than the line's rate for long (a
  // pseudo-terminal's far end may) fills the queue (kHostBacklog); what comes beyond is lost as
  // an overrun.
  static constexpr size_t kHostBacklog = 4096;
  void HandOver(uint8_t byte, Nanos handed);

  void SetLine(SerialLine* line);
  SerialLine* line() const { return line_; }

  // The last bytes that left the UART completely (bounded), oldest first; emptied by Take.
  std::vector<uint8_t> TakeSent();

  // Every byte written to the line and presented from it goes to `log` as COM `com` (null:
  // none). Kept over a reset.
  void LogTo(LineLog* log, int com) {
    log_ = log;
    log_com_ = com;
  }

 private:
  struct Pending {
    uint8_t byte;
    Nanos arrival;
  };

  void StartShift(uint8_t byte, Nanos when);
  void LineSettingsChanged();
  void ReceiverCatchUp(Nanos now);
  void Push(uint8_t byte, Nanos arrival);

  SerialLine* line_ = nullptr;
  uint8_t lcr_ = 0, ier_ = 0, mcr_ = 0, dll_ = 0, dlm_ = 0, scratch_ = 0;
  std::optional<LineFrame> applied_frame_;
  // The divisor latch as one number.
  uint16_t Divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }

  // Transmitter.
  bool shifting_ = false;
  uint8_t shift_byte_ = 0;
  Nanos shift_end_ = 0;
  bool holding_full_ = false;
  uint8_t holding_ = 0;
  uint64_t transmitter_changes_ = 0;

  // Receiver.
  bool data_ready_ = false;
  bool overrun_ = false;  // LSR bit 1, until LSR is read
  uint8_t rbr_ = 0;
  std::deque<Pending> incoming_;
  Nanos last_arrival_ = 0;
  bool any_arrival_ = false;

  std::deque<uint8_t> sent_;

  LineLog* log_ = nullptr;
  int log_com_ = 0;
};

}  // namespace pc
