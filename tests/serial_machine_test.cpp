// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC's serial side: UART pacing, the 8259, interrupt delivery, Halt and CLI/STI,
// the timer, the BIOS serial service and wiring the ports.
#include "platform/serial_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/interrupts.h"
#include "platform/machine_control.h"
#include "platform/machine_state.h"
#include "platform/ports.h"
#include "support/port_recorder.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Drives the emulated UARTs, interrupt controller, timer and BIOS service through port accesses
// and Intr, and checks the registers, handler counts and emulated time that result. Most tests
// call StartManual, install handlers, set the registers and then step time with
// AdvanceMachineClock, so that an event can be placed to the nanosecond; others use the virtual
// clock, which Halt moves on. The handlers are plain functions and report through global atomics,
// which a test sets back before it counts. The fixture resets the machine before and after a test,
// because vectors, registers and wiring are global.
class SerialMachine : public testing::Test {
 protected:
  void SetUp() override { ResetSerialMachine(); }
  void TearDown() override { ResetSerialMachine(); }
  // Manual time, both ports wired to silent responders, delivery running.
  void StartManual() {
    // Clock and wiring are settled before delivery starts, so no interrupt can arrive on another
    // time base.
    SetMachineClock(MachineClock::kManual);
    AttachResponder(1, nullptr);
    AttachResponder(2, nullptr);
    StartInterruptMachine();
  }
};

// Atomic, since a handler need not run on the thread that reads the count.
std::atomic<int> ticks{0};
void CountTick(Registers&) {
  ++ticks;
}

std::atomic<int> com_interrupts{0};
std::atomic<int> last_vector{0};
// A handler gets nothing but the registers, so the vector it was installed on is built in as a
// template argument.
template <uint8_t Vector>
void TakeByteAndAcknowledge(Registers&) {
  ++com_interrupts;
  last_vector = Vector;
  // Reading the receive register takes the byte and with it the reason for the interrupt. The
  // write after it ends the interrupt at the 8259, which lets the next one through.
  inportb(Vector == 0x0B ? 0x2F8 : 0x3F8);
  outportb(0x20, 0x20);
}
// Leaves out the end of interrupt, so IRQ 3 stays in service until the test acknowledges it.
void TakeByteOnly(Registers&) {
  ++com_interrupts;
  inportb(0x2F8);
}

TEST_F(SerialMachine, PowerOnState) {
  // 0xB8 has bits 3, 4, 5 and 7 set: both serial lines start out masked.
  EXPECT_EQ(inportb(0x21), 0xB8);
  // 0x60 means that holding and shift register are both empty, so a byte can be written at once.
  EXPECT_EQ(inportb(0x3FD), 0x60);
  EXPECT_EQ(inportb(0x2FD), 0x60);
  EXPECT_EQ(inportb(0x2FA), 0x01);
  // Nothing answers at this port, and such a read gives all ones.
  EXPECT_EQ(inportb(0x300), 0xFF);
  for (int v = 0; v < 256; ++v) EXPECT_NE(GetIntVec(static_cast<uint8_t>(v)), nullptr) << v;
  // Ten bits at 9600 baud take 1041666.67 ns, rounded up here to whole nanoseconds.
  EXPECT_EQ(CharacterTimeNs(1), 1041667);
  EXPECT_EQ(ComPortDescription(1), "nothing");
}

TEST_F(SerialMachine, HoldingRegisterFreesOneCharacterTimeAfterTheShiftBegins) {
  StartManual();
  const int64_t c = CharacterTimeNs(2);
  std::vector<int> status;
  // Collects the line status after each step. Bit 0x20 says the holding register is free, and 0x40
  // says the shift register is empty too.
  auto look = [&] { status.push_back(inportb(0x2FD)); };
  outportb(0x2F8, 1);  // straight into the shift register
  look();
  outportb(0x2F8, 2);  // waits in the holding register
  look();
  // One nanosecond short of a character time nothing may have changed: byte 1 is still going out
  // and byte 2 still waits.
  AdvanceMachineClock(c - 1);
  look();
  EXPECT_TRUE(TakeLineOutput(2).empty());
  AdvanceMachineClock(1);
  look();
  EXPECT_EQ(TakeLineOutput(2), std::vector<uint8_t>{1});
  outportb(0x2F8, 3);
  look();
  AdvanceMachineClock(c);
  look();
  outportb(0x2F8, 4);  // the fourth, two character times after the first
  look();
  // Byte 3 goes out during the third character time and byte 4 during the fourth, so two more
  // empty the UART and the last status is 0x60.
  AdvanceMachineClock(2 * c);
  look();
  EXPECT_EQ(TakeLineOutput(2), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(status, (std::vector<int>{0x20, 0x00, 0x00, 0x20, 0x00, 0x20, 0x00, 0x60}));
}

// The time is bits per frame * divisor / 115200 s. For divisor 96 and 7E2 that is 1 start + 7 data
// + 1 parity + 2 stop = 11 bits, or 9166667 ns.
TEST_F(SerialMachine, CharacterTimeFollowsDivisorAndFrame) {
  const struct {
    uint16_t divisor;
    uint8_t frame;
    int64_t ns;
  } cases[] = {
      {12, 0x03, 1041667},    // 9600 8N1: 10 bits
      {96, 0x1E, 9166667},    // 1200 7E2: 11 bits
      {1, 0x03, 86806},       // 115200 8N1
      {384, 0x00, 23333333},  // 300 5N1: 7 bits
      {384, 0x04, 25000000},  // 300 5N1.5: 7.5 bits
      {384, 0x2B, 36666667},  // 300 8M1: 11 bits
  };
  for (const auto& c : cases) {
    // With bit 7 set the next two writes go to the divisor latch. Writing the frame afterwards
    // clears the bit and sets the format in one step.
    outportb(0x3FB, 0x80);
    outportb(0x3F8, static_cast<uint8_t>(c.divisor & 0xFF));
    outportb(0x3F9, static_cast<uint8_t>(c.divisor >> 8));
    outportb(0x3FB, c.frame);
    EXPECT_EQ(CharacterTimeNs(1), c.ns) << c.divisor;
    // The divisor latch reads back while DLAB is set.
    outportb(0x3FB, 0x80 | c.frame);
    EXPECT_EQ(inportb(0x3F8), c.divisor & 0xFF);
    // Clears the latch bit again, so that the port is left with its normal registers in view.
    outportb(0x3FB, c.frame);
  }
}

TEST_F(SerialMachine, TimerTicksAtItsRate) {
  ticks = 0;
  SetIntVec(0x1C, CountTick);
  StartManual();
  AdvanceMachineClock(TickPeriodNs() - 1);
  EXPECT_EQ(ticks, 0);
  AdvanceMachineClock(1);
  EXPECT_EQ(ticks, 1);
  // Ten full periods on top of the one already counted make 11.
  AdvanceMachineClock(10 * TickPeriodNs());
  EXPECT_EQ(ticks, 11);
  EXPECT_EQ(TickPeriodNs(), 54925401);
}

// One row sets the gates between a received byte and its handler: the enable register, the modem
// control register and the 8259 mask.
struct GateCase {
  const char* name;
  int com;
  // Delivery needs bit 0 in ier, OUT2 (0x08) in mcr and a clear bit in mask, 0x08 for COM2 or 0x10
  // for COM1.
  uint8_t ier, mcr, mask;
  bool delivered;
};

TEST_F(SerialMachine, UartInterruptNeedsDataIerBitOut2AndAnUnmaskedLine) {
  // The refused rows each close one gate and leave the others open. Mask 0xA8, for example, opens
  // IRQ 4 but keeps IRQ 3 blocked, so COM2 stays silent.
  const GateCase cases[] = {
      {"COM2 all on", 2, 0x01, 0x08, 0xB0, true},
      {"COM2 DTR RTS OUT2", 2, 0x01, 0x0B, 0x00, true},
      {"COM2 IER off", 2, 0x00, 0x08, 0xB0, false},
      {"COM2 transmit interrupt only", 2, 0x02, 0x08, 0xB0, false},
      {"COM2 OUT2 off", 2, 0x01, 0x03, 0xB0, false},
      {"COM2 masked", 2, 0x01, 0x08, 0xB8, false},
      {"COM2 with COM1 unmasked only", 2, 0x01, 0x08, 0xA8, false},
      {"COM1 all on", 1, 0x01, 0x08, 0xA8, true},
      {"COM1 masked", 1, 0x01, 0x08, 0xB0, false},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the registers and the waiting byte of one row would carry over into the next.
    ResetSerialMachine();
    StartManual();
    com_interrupts = 0;
    last_vector = 0;
    SetIntVec(0x0B, TakeByteAndAcknowledge<0x0B>);
    SetIntVec(0x0C, TakeByteAndAcknowledge<0x0C>);
    const uint16_t uart = c.com == 1 ? 0x3F8 : 0x2F8;
    outportb(uart + 1, c.ier);
    outportb(uart + 4, c.mcr);
    outportb(0x21, c.mask);
    InjectLineInput(c.com, {0x55});
    // The injected byte is due at once, so a single nanosecond is enough to deliver it.
    AdvanceMachineClock(1);
    EXPECT_EQ(com_interrupts, c.delivered ? 1 : 0);
    if (c.delivered) {
      EXPECT_EQ(last_vector, c.com == 1 ? 0x0C : 0x0B);
      EXPECT_EQ(inportb(uart + 5) & 0x01, 0);  // the handler took the byte
    } else {
      EXPECT_EQ(inportb(uart + 5) & 0x01, 1);  // still waiting in RBR
    }
  }
}

// Bytes are injected one at a time with two character times after each, so it is the missing
// acknowledgement that holds the handler back and not the line.
TEST_F(SerialMachine, NextInterruptWaitsForTheEndOfInterrupt) {
  StartManual();
  com_interrupts = 0;
  SetIntVec(0x0B, TakeByteOnly);
  outportb(0x2F9, 0x01);
  outportb(0x2FC, 0x08);
  outportb(0x21, 0xB0);
  // Each byte waits in RBR while the one before it is in service.
  InjectLineInput(2, {1});
  AdvanceMachineClock(2 * CharacterTimeNs(2));
  InjectLineInput(2, {2});
  AdvanceMachineClock(2 * CharacterTimeNs(2));
  EXPECT_EQ(com_interrupts, 1);
  EXPECT_EQ(inportb(0x20), 0x08);  // IRQ 3 in service
  // The non-specific form ends whatever is in service; the value 0x63 used further down is 0x60
  // plus the line number 3.
  outportb(0x20, 0x20);
  AdvanceMachineClock(1);
  EXPECT_EQ(com_interrupts, 2);
  InjectLineInput(2, {3});
  AdvanceMachineClock(2 * CharacterTimeNs(2));
  EXPECT_EQ(com_interrupts, 2);
  outportb(0x20, 0x63);  // specific EOI for IRQ 3
  AdvanceMachineClock(1);
  EXPECT_EQ(com_interrupts, 3);
}

// No handler is installed for vector 0x0B, so the power-on one runs. It sets bit 3 in the mask,
// 0xB0 becoming 0xB8, and leaves nothing in service.
TEST_F(SerialMachine, UnclaimedUartInterruptIsAcknowledgedAndMasked) {
  StartManual();
  outportb(0x2F9, 0x01);
  outportb(0x2FC, 0x08);
  outportb(0x21, 0xB0);
  InjectLineInput(2, {1, 2});
  AdvanceMachineClock(3 * CharacterTimeNs(2));
  EXPECT_EQ(inportb(0x21), 0xB8);
  EXPECT_EQ(inportb(0x20), 0x00);
}

TEST_F(SerialMachine, DisabledInterruptsHoldDeliveryOffAndStayPending) {
  ticks = 0;
  SetIntVec(0x1C, CountTick);
  StartManual();
  Disable();
  AdvanceMachineClock(3 * TickPeriodNs());
  EXPECT_EQ(ticks, 0);
  Enable();
  // Delivery resumes as time moves on. One nanosecond is too short for a new tick, so the one
  // counted is the request that waited.
  AdvanceMachineClock(1);
  EXPECT_EQ(ticks, 1);  // one timer request waited; like the PC's, it does not count up
}

// A flag a thread waits for, on a condition variable (atomic waits hang under wine).
class Flag {
 public:
  void Set() {
    {
      // The flag changes under the mutex, so a waiter cannot check it, miss the change and then
      // sleep through the notification.
      std::lock_guard<std::mutex> lock(mutex_);
      set_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a Set that came before the Wait, and wake-ups without a Set.
    cv_.wait(lock, [this] { return set_; });
  }
  // The flags below are global and stay set once used, so a test that needs them must clear them
  // first.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

// A shared counter that hands out ranks: whichever side finishes first gets 1, the other 2.
std::atomic<int> order{0};
std::atomic<int> handler_finished{0};
Flag handler_entered;
Flag handler_may_go;
// Reports that it has begun, then blocks inside the interrupt until the test lets it go.
void SlowTick(Registers&) {
  handler_entered.Set();
  handler_may_go.Wait();
  handler_finished = ++order;
}

TEST_F(SerialMachine, DisableWaitsForAHandlerInProgress) {
  order = 0;
  handler_finished = 0;
  handler_entered.Reset();
  handler_may_go.Reset();
  SetIntVec(0x1C, SlowTick);
  StartManual();
  // The handler blocks the call that advances the clock, so that call needs a thread of its own.
  std::thread timer([] { AdvanceMachineClock(TickPeriodNs()); });
  // Disable may not be tried before the handler is really running, or there would be nothing to
  // wait for.
  handler_entered.Wait();
  std::atomic<int> disabled{0};
  std::thread main_line([&disabled] {
    Disable();
    disabled = ++order;
    Enable();
  });
  // Time for a Disable that does not wait to come back while the handler still runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  handler_may_go.Set();
  timer.join();
  main_line.join();
  // The handler must have rank 1 and Disable rank 2. A Disable that did not wait would have taken
  // rank 1 during the sleep.
  EXPECT_LT(handler_finished, disabled);
}

TEST_F(SerialMachine, HaltReturnsAfterTheNextInterruptAndNeverLosesAWakeUp) {
  StartManual();
  AdvanceMachineClock(TickPeriodNs());
  Halt();  // the tick came before: returns at once
  std::atomic<bool> returned{false};
  // The first Halt used up the earlier tick, so this one has to block until a new interrupt comes.
  std::thread main_line([&returned] {
    Halt();
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  AdvanceMachineClock(TickPeriodNs());
  main_line.join();
  EXPECT_TRUE(returned);
  // With interrupts disabled a waiting request ends the halt rather than hanging it.
  Disable();
  AdvanceMachineClock(TickPeriodNs());
  Halt();
  Enable();
}

TEST_F(SerialMachine, VirtualTimeJumpsToTheNextEventWhileTheMainLineHalts) {
  ticks = 0;
  SetIntVec(0x1C, CountTick);
  SetMachineClock(MachineClock::kVirtual);
  StartInterruptMachine();
  for (int i = 1; i <= 3; ++i) {
    Halt();
    // No time passes between the halts, so the clock stands exactly on a multiple of the tick
    // period.
    EXPECT_EQ(MachineTimeNs(), i * TickPeriodNs());
  }
  EXPECT_EQ(ticks, 3);
}

std::atomic<int> during_intr{-1};
// Lets two tick periods go by inside a software interrupt and notes how many ticks were counted
// meanwhile. The start value -1 of during_intr would show that it had not run.
void TimesTwoTicks(Registers& regs) {
  AdvanceMachineClock(2 * TickPeriodNs());
  during_intr = ticks.load();
  regs.ax = static_cast<uint16_t>(regs.bx * 2);
}

TEST_F(SerialMachine, IntrRunsTheHandlerWithInterruptsOffAndRegistersPassed) {
  ticks = 0;
  SetIntVec(0x1C, CountTick);
  SetIntVec(0x60, TimesTwoTicks);
  StartManual();
  Registers regs;
  regs.bx = 21;
  Intr(0x60, regs);
  EXPECT_EQ(regs.ax, 42);
  EXPECT_EQ(during_intr, 0);
  AdvanceMachineClock(1);
  EXPECT_EQ(ticks, 1);  // held off inside, delivered after
  // Chaining to a null handler and calling a null vector do nothing, so AX still holds 42 at the
  // end.
  ChainInterrupt(nullptr, regs);
  SetIntVec(0x61, nullptr);
  Intr(0x61, regs);
  EXPECT_EQ(regs.ax, 42);
}

TEST_F(SerialMachine, BiosSerialServiceOnTheEmulatedPorts) {
  SetMachineClock(MachineClock::kVirtual);
  AttachResponder(1, nullptr);
  AttachResponder(2, nullptr);
  StartInterruptMachine();
  // Function number in AH, parameter or character in AL and port in DX, where 0 is COM1 and 1 is
  // COM2.
  auto bios = [](uint16_t ax, uint16_t dx) {
    Registers regs;
    regs.ax = ax;
    regs.dx = dx;
    Intr(0x14, regs);
    return regs.ax;
  };
  // 0x83 is 1200 baud (top three bits 100), no parity, one stop bit and 8 data bits. In the result
  // 0x60 is the line status and 0xB0 the modem status.
  EXPECT_EQ(bios(0x0083, 1), 0x60B0);  // 1200 8N1 on COM2: line and modem status back
  EXPECT_EQ(CharacterTimeNs(2), 8333333);
  EXPECT_EQ(bios(0x00E3, 1), 0x60B0);  // 9600 8N1
  EXPECT_EQ(CharacterTimeNs(2), 1041667);
  // Bit 15 of AX is the timeout flag, so a clear bit means that the character was accepted.
  for (uint8_t c : {'a', 'b', 'c'}) EXPECT_EQ(bios(0x0100 | c, 0) & 0x8000, 0);
  AdvanceMachineClock(4 * CharacterTimeNs(1));
  EXPECT_EQ(TakeLineOutput(1), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(bios(0x0200, 1) & 0x8000, 0x8000);  // nothing received: timeout
  InjectLineInput(2, {0x42});
  AdvanceMachineClock(1);
  EXPECT_EQ(bios(0x0200, 1), 0x0042);
  EXPECT_EQ(bios(0x0300, 0), 0x60B0);
  EXPECT_EQ(bios(0x0300, 2) & 0x8000, 0x8000);  // no third port
}

TEST_F(SerialMachine, ResetBringsBackPowerOn) {
  SetIntVec(0x1C, CountTick);
  const InterruptHandler bios = GetIntVec(0x14);
  SetIntVec(0x14, CountTick);
  outportb(0x21, 0x00);
  outportb(0x3F9, 0x01);
  outportb(0x3FC, 0x0B);
  ASSERT_TRUE(AttachComPort(1, "sim").ok());
  ResetSerialMachine();
  EXPECT_EQ(inportb(0x21), 0xB8);
  EXPECT_EQ(inportb(0x3F9), 0x00);
  EXPECT_EQ(inportb(0x3FC), 0x00);
  EXPECT_EQ(GetIntVec(0x14), bios);
  EXPECT_NE(GetIntVec(0x1C), CountTick);
  EXPECT_EQ(ComPortDescription(1), "nothing");
}

TEST_F(SerialMachine, PortBusIsTheTestsOrTheMachines) {
  PortRecorder bus;
  // SetPortBus returns the bus it replaces, and null stands for the machine's own.
  EXPECT_EQ(SetPortBus(&bus), nullptr);
  outportb(0x21, 0x12);
  EXPECT_EQ(inportb(0x21), 0x12);  // the recorder's own mask
  EXPECT_EQ(SetPortBus(nullptr), &bus);
  EXPECT_EQ(inportb(0x21), 0xB8);
  EXPECT_EQ(MachinePortBus().In(0x21), 0xB8);
  // The log holds the write and the read made while the recorder was in place; the machine's own
  // mask kept its 0xB8 throughout.
  EXPECT_EQ(bus.Take().size(), 2u);
}

TEST_F(SerialMachine, AttachComPortNamesWhatItCannotOpen) {
  TempDir dir;
  WriteFile(dir.File("plain"), "x");
  const struct {
    int number;
    std::string wiring;
    std::string mentions;
  } cases[] = {
#ifdef _WIN32
      // COMn names the host's own ports here.
      {1, "COM199", "cannot open COM199: there is no such port"},
      {2, "\\\\.\\com198", "cannot open COM198"},
      {1, "/dev/ttyUSB0", "/dev/ttyUSB0 is not a serial port name"},
      {2, dir.File("plain"), "is not a serial port name"},
#else
      {1, "COM1", "COM1"},
      {2, "com2", "com2"},
      {1, "/nonexistent/ttyUSB9", "/nonexistent/ttyUSB9"},
      {2, dir.File("plain"), dir.File("plain") + " is not a serial port (a file)"},
      {1, "/dev/null", "/dev/null is not a serial port (a mem device)"},
      {2, dir.path(), " is not a serial port (a folder)"},
#endif
      {2, "sim:bogus", "bogus"},
      {3, "sim", "COM3"},
      {1, "", "no device"},
  };
  for (const auto& c : cases) {
    const HostResult attached = AttachComPort(c.number, c.wiring);
    const std::string error = HostMessage(attached);
    EXPECT_TRUE(attached.failed()) << c.wiring;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.wiring << ": " << error;
    EXPECT_EQ(ComPortDescription(1), "nothing");
  }
  ASSERT_TRUE(AttachComPort(1, "sim").ok());
  ASSERT_TRUE(AttachComPort(2, "sim:silent-after:3").ok());
  EXPECT_EQ(ComPortDescription(1), "sim");
  EXPECT_EQ(ComPortDescription(2), "sim:silent-after:3");
}

// What cannot be a wiring is refused before anything is opened, with the kind of what is wrong
// and the words the user reads after "fqm: --com2: ".
TEST_F(SerialMachine, AWiringThatIsNoneIsRefusedInItsOwnWords) {
  const struct {
    int number;
    std::string wiring;
    HostCodeKind kind;
    std::string message;
  } cases[] = {
      {3, "sim", HostCodeKind::kNoComPort, "there is no COM3"},
      {1, "", HostCodeKind::kNoDevice, "no device given"},
      {2, "sim:bogus", HostCodeKind::kNotVariant,
       "unknown simulator variant \"bogus\" (known: filter, through, open, silent, double, "
       "silent-after:N, late, late:MS)"},
#ifdef _WIN32
      {2, "/dev/ttyUSB0", HostCodeKind::kNotHostDevice,
       "/dev/ttyUSB0 is not a serial port name: give COM1, COM2, ... (Device Manager lists the "
       "ports under Ports (COM & LPT)), a network line (tcp:HOST:PORT, rfc2217://HOST:PORT) or "
       "sim"},
#else
      {2, "com2:", HostCodeKind::kNotHostDevice,
       "com2: is the emulated PC's own port name, not a host device: give a device path "
       "(/dev/ttyUSB0, ...), a network line (tcp:HOST:PORT, rfc2217://HOST:PORT) or sim"},
#endif
      {2, "rfc2217:h:80", HostCodeKind::kNotNetworkLine,
       "rfc2217:h:80: a network line is tcp:HOST:PORT or rfc2217://HOST:PORT"},
      {2, "tcp:localhost", HostCodeKind::kNotNetworkLine,
       "tcp:localhost: \"localhost\" is not HOST:PORT"},
      {2, "rfc2217://h:00/", HostCodeKind::kNotNetworkLine,
       "rfc2217://h:00/: the port is a number from 1 to 65535"},
      {2, "tcp:h:70000", HostCodeKind::kNotNetworkLine,
       "tcp:h:70000: \"h:70000\": the port is a number up to 65535"},
  };
  for (const auto& c : cases) {
    const HostResult attached = AttachComPort(c.number, c.wiring);
    EXPECT_EQ(attached.op, HostOp::kCheck) << c.wiring;
    EXPECT_EQ(attached.kind, c.kind) << c.wiring;
    EXPECT_EQ(HostMessage(attached), c.message);
    if (c.number != 3) {
      EXPECT_EQ(HostMessage(CheckComWiring(c.wiring)), c.message);
    }
  }
  EXPECT_TRUE(CheckComWiring("tcp:h:1").ok());
  EXPECT_TRUE(CheckComWiring("sim:late:5").ok());
  EXPECT_EQ(ComPortDescription(2), "nothing");
}

std::vector<std::pair<int, int>> opens;  // the port, and its MCR as the hook found it
void NoteOpen(Machine& machine, int index) {
  EXPECT_EQ(&machine, &CurrentMachine());
  opens.emplace_back(index, machine.board.In(index == 0 ? 0x3FC : 0x2FC));
}

// The program opening a port is the port's own event: OUT2 and DTR raised in its modem control
// register, heard before the write goes on (so that the port may be wired first), once per
// open, whatever else the program writes to its ports.
TEST_F(SerialMachine, OpeningAPortIsReportedBeforeTheWriteGoesOn) {
  opens.clear();
  CurrentMachine().board.OnPortOpen(NoteOpen);
  outportb(0x2FC, 0x08);  // OUT2 alone
  outportb(0x2FC, 0x01);  // DTR alone
  outportb(0x2F8, 0x09);  // the value, but to the data register
  outportb(0x3FB, 0x83);
  EXPECT_TRUE(opens.empty());
  outportb(0x2FC, 0x09);  // as the serial driver opens COM2
  outportb(0x2FC, 0x0B);  // RTS besides: still open
  outportb(0x2FC, 0x00);  // closed
  outportb(0x3FC, 0x0B);  // COM1 opened
  EXPECT_EQ(opens, (std::vector<std::pair<int, int>>{{1, 0x01}, {0, 0x00}}));
  EXPECT_EQ(inportb(0x3FC), 0x0B);
  CurrentMachine().board.OnPortOpen(nullptr);
}

}  // namespace
