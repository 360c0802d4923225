// SPDX-License-Identifier: GPL-2.0-or-later
// The board of the emulated PC: port decoding, the interrupt vector table, the CPU's interrupt
// flag, and the platform thread that delivers interrupts and runs the devices' timed events.
//
// One platform thread delivers interrupts one at a time while the main line has them enabled,
// and runs the UARTs' timed events and the timer tick. The vectors are empty until whoever
// assembles the machine installs the power-on ones.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hardware/com_port.h"
#include "platform/hardware/pic.h"
#include "platform/hardware/serial_line.h"
#include "platform/hardware/timer.h"
#include "platform/host/system/alarm.h"
#include "platform/host/system/host_os.h"
#include "platform/registers.h"

namespace pc {

// One per machine (machine_state.h).
class Board : private LineReceiver {
 public:
  Board() = default;
  // Stops the platform thread and detaches the lines.
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Port I/O. A read of LSR while the holding register is full waits until the transmitter
  // next changes (at most one character time), except in manual time. A read by the main line
  // with interrupts enabled returns once a request that waits by then has been served, as on
  // the PC, where it is taken before the next instruction.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  InterruptHandler GetVector(uint8_t vector) const { return vectors_[vector].load(); }
  void SetVector(uint8_t vector, InterruptHandler handler) { vectors_[vector].store(handler); }

  // CLI/STI/HLT for the main line (any thread but the platform thread). Inside a handler they
  // do nothing: handlers already run one at a time with delivery held off.
  void Disable();
  void Enable();
  void Halt();
  void CallAsInterrupt(InterruptHandler handler, Registers& regs);

  // COM `index` (0 or 1) wired to `line` (nullptr: nothing).
  void Attach(int index, std::unique_ptr<SerialLine> line);
  std::string Describe(int index);
  // Bytes from the far end of COM `index`, arriving from now on.
  void Inject(int index, const uint8_t* bytes, size_t count);
  std::vector<uint8_t> TakeSent(int index);
  // Both ports' bytes to `log` from now on (null: no log).
  void LogLines(LineLog* log) {
    std::lock_guard lock(mutex_);
    for (int index = 0; index < 2; ++index) ports_[index].uart().LogTo(log, index + 1);
  }
  // Whether the program has opened COM `index` (OUT2 on in its modem control register).
  bool Opened(int index) {
    std::lock_guard lock(mutex_);
    return (ports_[index].uart().modem_control() & 0x08) != 0;
  }
  Nanos CharacterTime(int index) {
    std::lock_guard lock(mutex_);
    return ports_[index].uart().CharacterTime();
  }

  void Start();
  // Back to power-on: delivery stopped, lines detached, devices and clock reset, vectors empty.
  void Reset();
  void SetClockMode(MachineClock mode);
  Nanos Now() {
    std::lock_guard lock(mutex_);
    return clock_.Now();
  }
  // Moves manual or virtual time on by `duration` and returns once every event due by then has
  // been handled and every interrupt that could be delivered has been.
  void Advance(Nanos duration);

 private:
  struct Waiter {
    const Uart* uart;  // null: waiting in Halt for a delivery
    uint64_t seen;     // deliveries or transmitter changes when the wait began
  };
  static bool OnPlatformThread();
  void Run();
  // The main line's wait for the delivery of a request that waits (see In).
  void ServeRequests(std::unique_lock<std::mutex>& lock);
  bool DeliverOne(std::unique_lock<std::mutex>& lock);
  bool RequestPending() const;
  int PickIrq() const;  // -1: none
  void StepTo(Nanos when);
  Nanos NextEvent() const;
  bool TransmitterNeedsPlatform(const Uart& uart) const;
  bool MainLineIdle() const;
  uint8_t WaitForTransmitter(std::unique_lock<std::mutex>& lock, Uart& uart);
  void StopThread();
  // After a change by another thread: moves the platform thread's alarm forward to an earlier
  // timed event, or marks it to be woken for an interrupt that can be delivered now.
  void WakePlatform();
  // Unlocks, then wakes whom the locked section marked: a thread woken while the lock is still
  // held would only go to sleep again on the lock.
  void Release(std::unique_lock<std::mutex>& lock);
  // The platform thread sleeps until its alarm rings, with the lock released.
  void Sleep(std::unique_lock<std::mutex>& lock);
  Uart* UartAt(uint16_t port, int& offset);
  // Bytes arriving now: handed over by a host line, or sent at the line's rate (Inject).
  void QueueNow(int index, const uint8_t* bytes, size_t count, bool from_host);
  void LineReceived(int index, const SerialLine* line, const uint8_t* bytes, size_t count) override;

  mutable std::mutex mutex_;
  TimedCondition changed_;  // for the main line's waits
  Alarm alarm_;             // the platform thread's sleep
  bool platform_waiting_ = false;
  Nanos platform_deadline_ = kNever;
  bool wake_platform_ = false;   // the alarm to be rung once the lock is released
  bool wake_main_line_ = false;  // changed_ likewise
  std::array<std::atomic<InterruptHandler>, 256> vectors_{};  // empty until installed
  std::array<ComPort, 2> ports_{ComPort(*this, 0), ComPort(*this, 1)};
  Pic pic_;
  Timer timer_;
  Clock clock_;
  bool interrupts_enabled_ = true;
  bool handler_running_ = false;
  uint64_t delivered_ = 0;
  uint64_t halt_seen_ = 0;
  uint64_t settled_ = 0;
  uint64_t generation_ = 0;  // one more on every reset: wakes whoever still waits
  std::vector<Waiter*> waiters_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace pc
