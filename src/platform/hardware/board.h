// SPDX-License-Identifier: GPL-2.0-or-later
// The serial side of the emulated PC in one place: the two UARTs, the 8259, the interrupt
// vector table, the CPU's interrupt flag, the timer and the clock they all run on.
//
// One platform thread delivers interrupts one at a time while the main line has them enabled,
// and runs the UARTs' timed events and the timer tick. The clock is real time, or machine time
// that only moves when told to (manual) or when the main line waits for it (virtual).
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/interrupts.h"
#include "platform/serial_line.h"
#include "platform/uart.h"

enum class ClockMode {
  kReal,     // time is the host's monotonic clock
  kManual,   // time moves only by Advance
  kVirtual,  // like manual, and jumps to the next event whenever the main line waits for one
};

// The BIOS timer: 1193182 / 65536 Hz, to the nanosecond.
constexpr Nanos kTickPeriodNs = (65536LL * 1000000000LL + 1193182 / 2) / 1193182;

class EmulatedPc {
 public:
  static EmulatedPc& Get();

  // Port I/O. A read of LSR while the holding register is full waits until the transmitter
  // next changes (at most one character time), except in manual time.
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
  // Bytes the far end sent, from a line's own thread; dropped if `line` is no longer attached.
  void Received(SerialLine* line, const uint8_t* bytes, size_t count);
  // Bytes from the far end of COM `index`, arriving from now on.
  void Inject(int index, const uint8_t* bytes, size_t count);
  std::vector<uint8_t> TakeSent(int index);
  Nanos CharacterTime(int index);

  void Start();
  // Back to power-on: delivery stopped, lines detached, devices, vectors and clock reset.
  void Reset();
  void SetClockMode(ClockMode mode);
  Nanos Now();
  // Moves manual or virtual time on by `duration` and returns once every event due by then has
  // been handled and every interrupt that could be delivered has been.
  void Advance(Nanos duration);

 private:
  struct Waiter {
    const Uart* uart;  // null: waiting in Halt for a delivery
    uint64_t seen;     // deliveries or transmitter changes when the wait began
  };

  EmulatedPc();
  void Run();
  bool DeliverOne(std::unique_lock<std::mutex>& lock);
  bool RequestPending() const;
  int PickIrq() const;  // -1: none
  void StepTo(Nanos when);
  Nanos NextEvent() const;
  bool TransmitterNeedsPlatform(const Uart& uart) const;
  Nanos TimeNow() const;
  Nanos TickTime(uint64_t index) const;
  bool MainLineIdle() const;
  uint8_t WaitForTransmitter(std::unique_lock<std::mutex>& lock, Uart& uart);
  void StopThread();
  void WakePlatform();
  Uart* UartAt(uint16_t port, int& offset);

  mutable std::mutex mutex_;
  std::condition_variable changed_;      // for the main line's waits
  std::condition_variable platform_cv_;  // for the platform thread
  bool platform_waiting_ = false;
  Nanos platform_deadline_ = kNever;
  std::array<std::atomic<InterruptHandler>, 256> vectors_;
  std::array<Uart, 2> uarts_;
  std::array<std::unique_ptr<SerialLine>, 2> lines_;
  uint8_t pic_mask_ = 0xB8;
  uint8_t pic_in_service_ = 0;
  bool interrupts_enabled_ = true;
  bool handler_running_ = false;
  uint64_t delivered_ = 0;
  uint64_t halt_seen_ = 0;
  bool tick_pending_ = false;
  uint64_t next_tick_ = 1;
  Nanos tick_origin_ = 0;
  ClockMode mode_ = ClockMode::kReal;
  std::chrono::steady_clock::time_point epoch_;
  Nanos virtual_now_ = 0;
  Nanos advance_target_ = 0;
  uint64_t settled_ = 0;
  uint64_t generation_ = 0;  // one more on every reset: wakes whoever still waits
  std::vector<Waiter*> waiters_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};
