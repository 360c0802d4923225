// SPDX-License-Identifier: GPL-2.0-or-later
// The board of the emulated PC: port decoding, the interrupt vector table, the CPU's interrupt
// flag, the machine's clock as tests drive it, and the one loop (machine_loop) that delivers
// interrupts, runs the devices' timed events and reads the host lines.
//
// The loop runs on the platform thread, and on the main line while it is halted in real time:
// the halted main line waits on the lines and the timer itself and delivers what comes, with
// the same lock and the same one-at-a-time order as the platform thread, so that an answer
// costs it one wake-up. Interrupts are delivered one at a time while the main line has them
// enabled. The vectors are empty until whoever assembles the machine installs the power-on
// ones.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hardware/board_state.h"
#include "platform/hardware/machine_loop.h"
#include "platform/hardware/serial_line.h"
#include "platform/registers.h"

namespace pc {

// One per machine (machine_state.h), which it hands to its hooks.
class Board : private BoardState {
 public:
  explicit Board(Machine& owner) { machine = &owner; }
  // Stops the platform thread and detaches the lines.
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Port I/O. A read of LSR while the holding register is full waits until the transmitter
  // next changes (at most one character time; in real time a sleep until that instant), except
  // in manual time. A read by the main line with interrupts enabled returns once a request that
  // waits by then has been served, as on the PC, where it is taken before the next
  // instruction. A write that opens a COM port (see ComPort::Opens) is first reported to the
  // port-open hook, without the lock, so that it may wire the port before the write goes on.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  InterruptHandler GetVector(uint8_t vector) const { return vectors[vector].load(); }
  void SetVector(uint8_t vector, InterruptHandler handler) { vectors[vector].store(handler); }

  // CLI/STI/HLT for the main line (any thread but the platform thread). Inside a handler they
  // do nothing: handlers already run one at a time with delivery held off.
  void Disable();
  void Enable();
  void Halt();
  void CallAsInterrupt(InterruptHandler handler, Registers& regs);

  // COM `index` (0 or 1) wired to `line` (nullptr: nothing).
  void Attach(int index, std::unique_ptr<SerialLine> line);
  // Called, without the lock, with the board's machine, when a host line went away or came
  // back (its description changed), and when the program opens COM `index`.
  void OnLineChange(void (*hook)(Machine& machine)) { line_change_hook.store(hook); }
  void OnPortOpen(void (*hook)(Machine& machine, int index)) { port_open_hook.store(hook); }
  std::string Describe(int index);
  // Bytes from the far end of COM `index`, arriving from now on.
  void Inject(int index, const uint8_t* bytes, size_t count);
  std::vector<uint8_t> TakeSent(int index);
  // Both ports' bytes to `log` from now on (null: no log).
  void LogLines(LineLog* log) {
    std::lock_guard lock(mutex);
    for (int index = 0; index < 2; ++index) ports[index].uart().LogTo(log, index + 1);
  }
  // Whether the program has opened COM `index` (OUT2 on in its modem control register).
  bool Opened(int index) {
    std::lock_guard lock(mutex);
    return ports[index].Out2();
  }
  Nanos CharacterTime(int index) {
    std::lock_guard lock(mutex);
    return ports[index].uart().CharacterTime();
  }

  void Start();
  // Back to power-on: delivery stopped, lines detached, devices and clock reset, vectors empty.
  void Reset();
  void SetClockMode(MachineClock mode);
  Nanos Now() {
    std::lock_guard lock(mutex);
    return clock.Now();
  }
  // Moves manual or virtual time on by `duration` and returns once every event due by then has
  // been handled and every interrupt that could be delivered has been.
  void Advance(Nanos duration);

 private:
  // The main line's wait for the delivery of a request that waits (see In).
  void ServeRequests(std::unique_lock<std::mutex>& lock);
  uint8_t WaitForTransmitter(std::unique_lock<std::mutex>& lock, Uart& uart);
  ComPort* PortAt(uint16_t port, int& offset);

  MachineLoop loop_{*this};
};

}  // namespace pc
