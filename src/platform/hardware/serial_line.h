// SPDX-License-Identifier: GPL-2.0-or-later
// What an emulated UART is wired to: a host tty, a Windows COM port, a network connection (raw
// or with the COM-PORT option), the in-process tester, or nothing; the frame of line settings
// it is given; and the sink through which a line hands over what the far end sent.
// The UART calls a line with the machine locked; a line reaches the machine only through the
// sink it is connected to. A host line runs no thread of its own: it offers a handle that the
// machine's one wait watches, and is read by whichever machine thread finds it ready.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace pc {

using Nanos = int64_t;  // machine time, nanoseconds
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

// A line's settings as the UART decoded them from its divisor latch and LCR bits 0-5: what
// every kind of line maps to its own host form.
struct LineFrame {
  enum class Parity : uint8_t { kNone, kOdd, kEven, kMark, kSpace };
  enum class StopBits : uint8_t { kOne, kOneAndHalf, kTwo };
  uint32_t baud = 9600;  // the standard rate nearest to 115200 / divisor
  uint8_t data_bits = 8;
  Parity parity = Parity::kNone;
  StopBits stop_bits = StopBits::kOne;
  bool operator==(const LineFrame&) const = default;
};

// The receiving side of the UART a line is wired to.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Bytes that the host delivered just now; from inside ReadReady only (the machine is locked
  // there). Until the program opens the port (DTR rises) they are dropped.
  virtual void Received(const uint8_t* bytes, size_t count) = 0;
  // From inside a callback only: `byte` is complete on the line at `arrival` at the earliest.
  virtual void ReceivedAt(uint8_t byte, Nanos arrival) = 0;
  // One character time at the UART's programmed rate and frame; from inside a callback only.
  virtual Nanos CharacterTime() const = 0;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  virtual std::string Description() const = 0;
  // Wired to a UART: from now on what the far end sends goes to `sink`. Called once, with the
  // machine locked; the sink lives until after Shutdown.
  virtual void Connect(LineSink* sink) { sink_ = sink; }
  // The UART's line settings, whenever they change.
  virtual void Configure(const LineFrame& /*frame*/) {}
  // MCR bit 0 (DTR) and bit 1 (RTS).
  virtual void ModemControl(uint8_t /*lines*/) {}
  // A character handed to the UART at `when`; its last bit leaves the UART at `leaves`. A host
  // line passes it on at once and lets the host's own UART pace it, while the emulated one
  // paces the program; an in-process line schedules what the far end does with it. (A byte
  // written over a full holding register replaces the one there, which then never leaves; the
  // program never does that, as it waits for LSR bit 5.)
  virtual void CharacterWritten(uint8_t /*byte*/, Nanos /*when*/, Nanos /*leaves*/) {}
  // A character has left the UART completely at `when`: the far end has it now. Called on time
  // only for lines that want it, since it needs the platform thread at each character's end.
  virtual bool WantsCharacterSent() const { return false; }
  virtual void CharacterSent(uint8_t /*byte*/, Nanos /*when*/) {}
  // Stops what the line runs by itself; called without the machine lock, before deletion.
  virtual void Shutdown() {}

  // A host line: the handle that is ready when the host has something to read (a descriptor on
  // POSIX, an event on Windows), -1 for none (an in-process line, a line that has gone). Looked
  // at again after every ReadReady and Upkeep.
  virtual intptr_t ReadHandle() const { return -1; }
  // The handle is ready, or may be: takes what the host has without waiting and hands it to
  // the sink. With the machine locked. True when the line's description changed (it went away).
  virtual bool ReadReady() { return false; }
  // Work that may wait on the host (looking for a device that went away), called without the
  // machine lock on the platform thread when it is due. True when the description changed.
  virtual bool UpkeepDue() const { return false; }
  virtual bool Upkeep() { return false; }
  // The program opened the port (DTR rose): what waits on the host's side of the line is
  // from before and is dropped. With the machine locked.
  virtual void Discard() {}

 protected:
  LineSink* sink_ = nullptr;
};

}  // namespace pc
