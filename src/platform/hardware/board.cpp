// SPDX-License-Identifier: GPL-2.0-or-later
// The board: port decoding, interrupt delivery, the CPU's interrupt flag, the machine's loop.
#include "platform/hardware/board.h"

#include <algorithm>

namespace pc {

namespace {

// Carries out port accesses, interrupt control and halts for the program, on state shared with the
// platform thread under one mutex. A typical call takes the lock, works on a device at the current
// machine time, then wakes the loop where needed and hands it the lock to release. Waits of the
// main line sleep on one condition and recheck counts of deliveries, transmitter changes or
// resets. Inside a handler the waits for a delivery are skipped, since no other can begin until
// that handler returns.
constexpr int kLineStatus = 5;
}  // namespace

Board::~Board() {
  loop_.Stop();
  for (int index = 0; index < 2; ++index) Attach(index, nullptr);
}

ComPort* Board::PortAt(uint16_t port, int& offset) {
  for (ComPort& com : ports) {
    if (com.Decodes(port, offset)) return &com;
  }
  return nullptr;
}

uint8_t Board::In(uint16_t port) {
  std::unique_lock lock(mutex);
  int offset = 0;
  if (ComPort* com = PortAt(port, offset)) {
    uint8_t value = com->Read(offset, clock.Now());
    // If the first read gives 0x02 and the one after the wait 0x60, the program sees 0x62.
    if (offset == kLineStatus && (value & 0x20) == 0) {
      // The error bits were cleared by the first read: they stay in what the program sees.
      value = static_cast<uint8_t>(WaitForTransmitter(lock, com->uart()) | (value & 0x1E));
    }
    if (offset != kLineStatus) loop_.WakePlatform();
    ServeRequests(lock);
    loop_.Release(lock);
    return value;
  }
  if (Pic::Decodes(port)) return pic.Read(port);
  return 0xFF;
}

void Board::Out(uint16_t port, uint8_t value) {
  std::unique_lock lock(mutex);
  int offset = 0;
  if (ComPort* com = PortAt(port, offset)) {
    // Opens compares the value with the modem control state before this write, so it has to be
    // asked before Write. The lock is dropped because a hook that wires the port calls Attach,
    // which takes the same non-recursive mutex.
    if (void (*hook)(Machine&, int) = port_open_hook.load();
        hook != nullptr && com->Opens(offset, value)) {
      lock.unlock();
      hook(*machine, com->index());
      lock.lock();
    }
    com->Write(offset, value, clock.Now());
  } else if (Pic::Decodes(port)) {
    pic.Write(port, value);
  } else {
    return;
  }
  loop_.WakePlatform();
  loop_.Release(lock);
}

void Board::ServeRequests(std::unique_lock<std::mutex>& lock) {
  if (Inside() || !running || !interrupts_enabled || !RequestPending()) return;
  if (clock.real()) {
    // Taken here, before the main line's next instruction, unless the platform thread is
    // already delivering.
    while (DeliverOne(lock)) {
    }
    if (!handler_running) return;
  }
  // Both counts are taken before the lock is dropped, so a delivery or reset that slips in before
  // the wait begins ends it at once instead of being missed.
  const uint64_t seen = delivered, resets = generation;
  lock.unlock();
  loop_.Wake(Alarm::kPlatform);
  lock.lock();
  changed.wait(lock, [&] {
    return delivered != seen || generation != resets || !interrupts_enabled || !RequestPending();
  });
}

uint8_t Board::WaitForTransmitter(std::unique_lock<std::mutex>& lock, Uart& uart) {
  const Nanos free_at = uart.HoldingFreeTime();
  if (Inside() || clock.real()) {
    // In real time only time frees the holding register: a sleep until that instant. Inside
    // a handler nothing else can move machine time on either: let it pass here.
    if (clock.real()) {
      lock.unlock();
      HostSleepUntil(clock.HostTime(free_at));
      lock.lock();
    } else {
      clock.MoveTo(free_at);
    }
    return uart.Read(kLineStatus, clock.Now());
  }
  // Manual time is moved on by calls such as Advance, which a main line blocked here could not
  // make.
  if (clock.mode() == MachineClock::kManual) return uart.Read(kLineStatus, clock.Now());
  const uint64_t resets = generation;
  // The waiter lives on this stack frame and is listed by address, so that StepTo and MainLineIdle
  // can see what the main line waits for. It must be taken off the list, under the lock, before
  // the function returns.
  Waiter waiter{&uart, uart.transmitter_changes()};
  waiters.push_back(&waiter);
  loop_.Wake(Alarm::kPlatform);
  changed.wait(lock,
               [&] { return uart.transmitter_changes() != waiter.seen || generation != resets; });
  waiters.erase(std::find(waiters.begin(), waiters.end(), &waiter));
  return uart.Read(kLineStatus, clock.Now());
}

void Board::Disable() {
  if (Inside()) return;
  std::unique_lock lock(mutex);
  // A handler already running is left to finish first, so on return none runs beside the main line
  // and DeliverOne starts no other while the flag is off.
  changed.wait(lock, [this] { return !handler_running; });
  interrupts_enabled = false;
}

void Board::Enable() {
  if (Inside()) return;
  std::unique_lock lock(mutex);
  interrupts_enabled = true;
  // STI: a request that waits is taken before the next instruction.
  if (clock.real()) ServeRequests(lock);
  loop_.WakePlatform();
  loop_.Release(lock);
}

void Board::Halt() {
  if (Inside()) return;
  std::unique_lock lock(mutex);
  // Waits only if nothing was delivered since the last halt, so an interrupt that comes just
  // before the call is not slept through. With halt_seen at 4 and delivered at 5 this returns at
  // once and records 5; the next halt then waits for a sixth delivery.
  if (delivered == halt_seen) {
    if (clock.real() && running) {
      loop_.HaltOnLines(lock);
    } else {
      const uint64_t resets = generation;
      Waiter waiter{nullptr, delivered};
      waiters.push_back(&waiter);
      if (clock.mode() == MachineClock::kVirtual) loop_.Wake(Alarm::kPlatform);
      // With interrupts disabled nothing is delivered: a request that waits ends the halt.
      changed.wait(lock, [&] {
        return delivered != waiter.seen || generation != resets ||
               (!interrupts_enabled && RequestPending());
      });
      waiters.erase(std::find(waiters.begin(), waiters.end(), &waiter));
    }
  }
  halt_seen = delivered;
  loop_.Release(lock);
}

void Board::CallAsInterrupt(InterruptHandler handler, Registers& regs) {
  if (handler == nullptr) return;
  if (Inside()) {
    handler(regs);
    return;
  }
  bool was_enabled = false;
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !handler_running; });
    // The flag is saved and put back rather than simply set, so a caller that had interrupts
    // disabled still has them disabled afterwards. The handler runs without the lock because its
    // own port accesses take it.
    was_enabled = interrupts_enabled;
    interrupts_enabled = false;
  }
  handler(regs);
  std::unique_lock lock(mutex);
  interrupts_enabled = was_enabled;
  loop_.WakePlatform();
  loop_.Release(lock);
}

void Board::Attach(int index, std::unique_ptr<SerialLine> line) {
  std::unique_lock lock(mutex);
  // Asked before the swap, because the answer is about the old line, which Unwired gets together
  // with it.
  const bool watched = loop_.Watched(index);
  ComPort::Wiring old = ports[index].Attach(std::move(line));
  loop_.Rewatch(index);
  loop_.Unwired(lock, old.line.get(), watched);
  loop_.Release(lock);
  // `old` owns both the former line and its sink, so the sink still exists while the line shuts
  // down.
  if (old.line) old.line->Shutdown();
}

void Board::Start() {
  std::lock_guard lock(mutex);
  if (running) return;
  running = true;
  timer.Start(clock.Now());
  loop_.Start();
}

std::string Board::Describe(int index) {
  std::lock_guard lock(mutex);
  return ports[index].Describe();
}

void Board::Inject(int index, const uint8_t* bytes, size_t count) {
  std::unique_lock lock(mutex);
  const Nanos now = clock.Now();
  for (size_t i = 0; i < count; ++i) ports[index].uart().QueueReceived(bytes[i], now);
  loop_.MarkPlatform();
  loop_.Release(lock);
}

std::vector<uint8_t> Board::TakeSent(int index) {
  std::lock_guard lock(mutex);
  // Brings the transmitter up to the present first, so that the bytes taken reflect the current
  // machine time.
  ports[index].uart().CatchUp(clock.Now());
  return ports[index].uart().TakeSent();
}

void Board::SetClockMode(MachineClock mode) {
  {
    std::lock_guard lock(mutex);
    clock.SetMode(mode, running);
  }
  loop_.Wake(Alarm::kPlatform);
}

void Board::Advance(Nanos duration) {
  if (Inside() || duration <= 0) return;
  std::unique_lock lock(mutex);
  if (clock.real()) return;
  const Nanos target = clock.Now() + duration;
  // Before Start there is no loop to step through events, so the clock jumps straight to the
  // target and the UARTs are caught up here.
  if (!running) {
    clock.MoveTo(target);
    for (ComPort& com : ports) com.uart().CatchUp(target);
    return;
  }
  clock.SetTarget(target);
  // Reaching the target time is not enough, as events due then may still be unhandled: the wait
  // also needs `settled` to change from this value, taken before the loop is woken.
  const uint64_t settled_before = settled;
  loop_.Wake(Alarm::kPlatform);
  changed.wait(lock, [&] { return settled != settled_before && clock.Now() >= clock.target(); });
}

void Board::Reset() {
  // The loop stops first, so it does not step devices while they are being reset. Attach takes the
  // mutex itself, so the lines go before the lock is taken below.
  loop_.Stop();
  for (int index = 0; index < 2; ++index) Attach(index, nullptr);
  std::unique_lock lock(mutex);
  for (ComPort& com : ports) {
    com.uart().Reset();
    com.Reset();
  }
  for (auto& vector : vectors) vector.store(nullptr);
  pic.Reset();
  timer.Reset();
  clock.Reset();
  interrupts_enabled = true;
  handler_running = false;
  delivered = 0;
  halt_seen = 0;
  // Never set back, unlike `delivered`: a halt that began with a count of 0 would see 0 again
  // after the reset and sleep on, but the changed generation ends it.
  ++generation;
  running = false;
  wake_main_line = false;
  lock.unlock();
  loop_.Wake(Alarm::kMainLine);
  changed.notify_all();
}

}  // namespace pc
