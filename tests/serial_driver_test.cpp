// SPDX-License-Identifier: GPL-2.0-or-later
// The serial port driver: its register sequences, the receive ring, the tick count and the
// BIOS send service.
#include "link/serial_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/interrupts.h"
#include "platform/machine_control.h"
#include "platform/serial_machine.h"
#include "support/machine_fixture.h"
#include "support/port_recorder.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Checks the driver's port traffic, receive ring, tick count and BIOS service from two sides. The
// first tests put a recorder in place of the port bus, call the handlers directly or through Intr,
// and compare the logged accesses in order. The later ones boot the emulated machine and let its
// timer and line raise the interrupts. Vectors, ring and tick count are global: the fixture resets
// the machine around a test, and a test sets the ring or the count itself where the starting value
// matters. InstallSerialDriver comes before OpenPort in the tests that use both.
class SerialDriver : public testing::Test {
 protected:
  void SetUp() override { ResetSerialMachine(); }
  void TearDown() override { ResetSerialMachine(); }
};

// One row holds the arguments of OpenPort, the interrupt mask it finds and the register values
// that must follow from them.
struct OpenCase {
  const char* name;
  uint8_t port;
  int32_t baud;
  uint8_t data_bits, stop_bits, parity;
  // A set bit in the 8259's mask blocks that line, so 0xB8 blocks both serial lines and 0xB0
  // leaves COM2's open.
  uint8_t mask_before;
  uint16_t uart;  // first register
  uint8_t vector;
  // COM1 sits on IRQ 4 (bit 0x10, vector 0x0C) and COM2 on IRQ 3 (bit 0x08, vector 0x0B).
  uint8_t pic_bit;
  // This is 115200 / baud: 9600 gives 12, 1200 gives 96 (0x60), and 2 baud gives 57600, which
  // needs the high latch byte as well.
  uint16_t divisor;
  // Bits 0-1 hold the data bits less 5, 0x04 means two stop bits, 0x08 turns parity on and 0x10
  // makes it even. So 7E2 is 0x02 + 0x04 + 0x18 = 0x1E.
  uint8_t line_setting;
};

// Besides ordinary settings, the rows pin what odd arguments do: a port number other than 1 opens
// COM2, and 9 data bits with 0 stop bits still yields a frame, 0x06.
const OpenCase kOpenCases[] = {
    {"COM1 9600 8N1", 1, 9600, 8, 1, 0, 0xB8, 0x3F8, 0x0C, 0x10, 12, 0x03},
    {"COM2 1200 7E2", 2, 1200, 7, 2, 1, 0xB8, 0x2F8, 0x0B, 0x08, 0x60, 0x1E},
    {"port 0 opens COM2", 0, 9600, 8, 1, 0, 0xB8, 0x2F8, 0x0B, 0x08, 12, 0x03},
    {"port 3 opens COM2", 3, 9600, 8, 1, 0, 0xB8, 0x2F8, 0x0B, 0x08, 12, 0x03},
    {"COM2 2400 8O1", 2, 2400, 8, 1, 2, 0xB8, 0x2F8, 0x0B, 0x08, 48, 0x0B},
    {"COM1 2 baud, 9 data bits, 0 stop bits", 1, 2, 9, 0, 0, 0xFF, 0x3F8, 0x0C, 0x10, 57600, 0x06},
    {"COM2 with its line already unmasked", 2, 9600, 8, 1, 0, 0xB0, 0x2F8, 0x0B, 0x08, 12, 0x03},
    {"COM1 with its line already unmasked", 1, 9600, 8, 1, 0, 0x00, 0x3F8, 0x0C, 0x10, 12, 0x03},
};

TEST_F(SerialDriver, OpenPortProgramsTheUartAndUnmasksItsLine) {
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.name);
    ResetSerialMachine();
    // The vector of the port that is not opened is kept here, to show at the end that OpenPort
    // left it alone.
    const InterruptHandler other_vector_before = GetIntVec(c.vector == 0x0C ? 0x0B : 0x0C);
    InstallSerialDriver();
    PortRecorder bus;
    bus.SetPicMask(c.mask_before);
    {
      // The recorder is the port bus just for this call, so its log holds OpenPort's accesses and
      // nothing else.
      ScopedPortBus scoped(&bus);
      OpenPort(c.port, c.baud, c.data_bits, c.stop_bits, c.parity);
    }
    // Setting bit 7 of the line control register turns the first two registers into the divisor
    // latch. It must be cleared again before the receive and interrupt enable registers can be
    // reached.
    std::vector<PortAccess> expected = {
        Out(c.uart + 3, 0x80),
        Out(c.uart, static_cast<uint8_t>(c.divisor & 0xFF)),
        Out(c.uart + 1, static_cast<uint8_t>(c.divisor >> 8)),
        Out(c.uart + 3, 0x00),
        Out(c.uart + 3, c.line_setting),
        In(0x21, c.mask_before),
    };
    // A masked line costs a second read and a write with its bit cleared, 0xB8 becoming 0xA8 for
    // COM1. A line already open gets no write at all.
    if (c.mask_before & c.pic_bit) {
      expected.push_back(In(0x21, c.mask_before));
      expected.push_back(Out(0x21, c.mask_before & ~c.pic_bit));
    }
    // Received-data interrupts are enabled, a leftover byte is read away, and then 0x09 raises DTR
    // and OUT2. OUT2 comes last because it gates the UART's interrupt onto the bus.
    expected.push_back(Out(c.uart + 1, 0x01));
    expected.push_back(In(c.uart, 0x00));
    expected.push_back(Out(c.uart + 4, 0x09));
    EXPECT_EQ(ToStrings(bus.Take()), ToStrings(expected));
    EXPECT_EQ(GetIntVec(c.vector), ReceiveHandler);
    EXPECT_EQ(GetIntVec(c.vector == 0x0C ? 0x0B : 0x0C), other_vector_before);
    EXPECT_STREQ(CurrentPort.DeviceName, c.uart == 0x3F8 ? "COM1" : "COM2");
  }
}

// Unlike opening, closing writes the mask even if the bit is already set: 0xB0 becomes 0xB8, and
// 0xB8 is written back unchanged.
TEST_F(SerialDriver, ClosePortMasksTheLineWhateverItWasAndGivesBackEveryVector) {
  for (uint8_t mask : {0x00, 0x08, 0xB0, 0xB8, 0xFF}) {
    SCOPED_TRACE(testing::Message() << "mask " << int{mask});
    ResetSerialMachine();
    const InterruptHandler bios = GetIntVec(0x14);
    const InterruptHandler tick = GetIntVec(0x1C);
    const InterruptHandler irq = GetIntVec(0x0B);
    InstallSerialDriver();
    EXPECT_EQ(GetIntVec(0x14), SerialServiceHandler);
    EXPECT_EQ(GetIntVec(0x1C), TickHandler);
    PortRecorder bus;
    ScopedPortBus scoped(&bus);
    OpenPort(2, 9600, 8, 1, 0);
    // Drops the accesses of OpenPort, so that the comparison below covers ClosePort alone.
    bus.Take();
    bus.SetPicMask(mask);
    ClosePort();
    EXPECT_EQ(ToStrings(bus.Take()), ToStrings({In(0x21, mask), Out(0x21, mask | 0x08),
                                                Out(0x2F9, 0x00), In(0x2F8, 0), Out(0x2FC, 0x00)}));
    EXPECT_EQ(GetIntVec(0x14), bios);
    EXPECT_EQ(GetIntVec(0x1C), tick);
    EXPECT_EQ(GetIntVec(0x0B), irq);
  }
}

// There is no ClosePort between the two opens, so the second OpenPort itself has to put COM1's
// vector back.
TEST_F(SerialDriver, SecondOpenGivesBackTheFirstPortsVector) {
  const InterruptHandler com1 = GetIntVec(0x0C);
  const InterruptHandler com2 = GetIntVec(0x0B);
  InstallSerialDriver();
  PortRecorder bus;
  ScopedPortBus scoped(&bus);
  OpenPort(1, 9600, 8, 1, 0);
  OpenPort(2, 9600, 8, 1, 0);
  EXPECT_EQ(GetIntVec(0x0C), com1);
  EXPECT_EQ(GetIntVec(0x0B), ReceiveHandler);
  ClosePort();
  EXPECT_EQ(GetIntVec(0x0B), com2);
}

TEST_F(SerialDriver, RingTakesOneBytePerInterruptAndWrapsAt5000) {
  InstallSerialDriver();
  PortRecorder bus;
  ScopedPortBus scoped(&bus);
  OpenPort(2, 9600, 8, 1, 0);
  std::vector<uint8_t> bytes;
  // A multiple of 7 cut to a byte differs from its neighbours, so a byte stored one slot off would
  // show.
  for (int i = 1; i <= 5001; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  bus.QueueReceived(bytes);
  bus.Take();
  ResetReceiveBuffer();
  Registers regs;
  regs.ax = 0x1234;
  for (int i = 0; i < 5000; ++i) ReceiveHandler(regs);
  // After 5000 bytes the head is back at 0, where the tail stands, so a ring filled exactly once
  // round has the same indices as an empty one.
  EXPECT_EQ(ReceiveHead.load(), 0);
  bool all_in_place = true;
  for (int i = 0; i < 5000; ++i) all_in_place = all_in_place && ReceiveBuffer[i] == bytes[i];
  EXPECT_TRUE(all_in_place);
  // Byte 5001 goes into slot 0 over the first one, and the tail stays put: the handler moves the
  // head alone.
  ReceiveHandler(regs);
  EXPECT_EQ(ReceiveBuffer[0], bytes[5000]);
  EXPECT_EQ(ReceiveHead.load(), 1);
  EXPECT_EQ(ReceiveTail.load(), 0);
  EXPECT_EQ(regs.ax, 0x1234);
  // Each interrupt: one read of RBR and a non-specific EOI, nothing else (no IIR, no LSR).
  const std::vector<PortAccess> accesses = bus.Take();
  ASSERT_EQ(accesses.size(), 2u * 5001);
  for (size_t i = 0; i < accesses.size(); i += 2) {
    ASSERT_EQ(ToString(accesses[i]), ToString(In(0x2F8, bytes[i / 2])));
    ASSERT_EQ(ToString(accesses[i + 1]), ToString(Out(0x20, 0x20)));
  }
}

// Empties the ring at the moment the receive handler reads RBR, as a main line running beside
// the handler may.
class ResetDuringReceive : public PortRecorder {
 public:
  // The reset runs inside the handler's own read, after the handler has begun and before it has
  // the byte to store.
  uint8_t In(uint16_t port) override {
    if (port == 0x2F8) ResetReceiveBuffer();
    return 0x42;
  }
};

TEST_F(SerialDriver, ResetWhileAByteIsStoredDropsItAndLeavesTheRingEmpty) {
  InstallSerialDriver();
  PortRecorder setup;
  {
    ScopedPortBus scoped(&setup);
    OpenPort(2, 9600, 8, 1, 0);
  }
  // The ring starts with two bytes in it. A handler that stored 7 + 1 as the new head after the
  // reset would leave 8 against a tail of 0, which reads as eight bytes that never came.
  ReceiveHead = 7;
  ReceiveTail = 5;
  ResetDuringReceive bus;
  ScopedPortBus scoped(&bus);
  Registers regs;
  ReceiveHandler(regs);
  EXPECT_EQ(ReceiveHead.load(), 0);
  EXPECT_EQ(ReceiveTail.load(), 0);
}

TEST_F(SerialDriver, TickHandlerChainsAndCountsThrough65535) {
  // A lambda without captures can still use a static local. It keeps its value between runs of the
  // test, hence the assignment below.
  static int chained = 0;
  chained = 0;
  // This goes in before InstallSerialDriver, which takes the handler it finds as the one to chain
  // to. The value it puts in AX must not reach the interrupted code.
  SetIntVec(0x1C, [](Registers& regs) {
    ++chained;
    regs.ax = 0xDEAD;
  });
  InstallSerialDriver();
  // Three ticks take the 16-bit count from 65534 through 65535 and 0 to 1.
  TickCount = 65534;
  Registers regs;
  regs.ax = 7;
  for (int i = 0; i < 3; ++i) TickHandler(regs);
  EXPECT_EQ(TickCount.load(), 1);
  EXPECT_EQ(chained, 3);
  EXPECT_EQ(regs.ax, 7);
}

TEST_F(SerialDriver, SecondInstallationNeverChainsToItself) {
  static int chained = 0;
  chained = 0;
  SetIntVec(0x1C, [](Registers&) { ++chained; });
  InstallSerialDriver();
  // If this call saved the vector it finds, TickHandler would become its own predecessor and one
  // tick would recurse without end.
  InstallSerialDriver();
  Registers regs;
  TickHandler(regs);
  EXPECT_EQ(chained, 1);
  regs.ax = 0x0300;
  Intr(0x14, regs);  // reaches the BIOS, not the driver again
  EXPECT_EQ(regs.ah(), 0x60);
}

// What the BIOS behind the driver saw, and what it gives back.
Registers bios_saw;
int bios_calls = 0;
// BX and DX are spoiled on purpose, to show that the driver does not hand them back. The
// exclusive-or makes the returned AX predictable: 0x0300 gives 0x595A.
void RecordingBios(Registers& regs) {
  bios_saw = regs;
  ++bios_calls;
  regs.ax = static_cast<uint16_t>(regs.ax ^ 0x5A5A);
  regs.bx = 0xFFFF;
  regs.dx = 0xFFFF;
}

// The driver serves function 1 itself: one line status read, which finds 0x60, then the byte. No
// status comes back in AX, so the caller's registers stay as they were.
TEST_F(SerialDriver, BiosSendGoesToTheOpenPortWhateverDxSays) {
  SetIntVec(0x14, RecordingBios);
  bios_calls = 0;
  InstallSerialDriver();
  PortRecorder bus;
  ScopedPortBus scoped(&bus);
  OpenPort(2, 9600, 8, 1, 0);
  for (uint16_t dx : {0, 1, 3, 0xFFFF}) {
    SCOPED_TRACE(dx);
    bus.Take();
    Registers regs;
    regs.ax = 0x0141;  // send 'A'
    regs.dx = dx;
    regs.bx = 0x1111;
    Intr(0x14, regs);
    EXPECT_EQ(ToStrings(bus.Take()), ToStrings({In(0x2FD, 0x60), Out(0x2F8, 0x41)}));
    EXPECT_EQ(regs.ax, 0x0141);
    EXPECT_EQ(regs.bx, 0x1111);
    EXPECT_EQ(regs.dx, dx);
  }
  EXPECT_EQ(bios_calls, 0);
}

TEST_F(SerialDriver, OtherBiosFunctionsChainAndOnlyAxComesBack) {
  SetIntVec(0x14, RecordingBios);
  InstallSerialDriver();
  PortRecorder bus;
  ScopedPortBus scoped(&bus);
  OpenPort(1, 9600, 8, 1, 0);
  // High bytes 0, 2, 3, 4 and 0xFF cover what the driver does not serve itself, that is, functions
  // other than 1.
  for (uint16_t ax : {0x00E3, 0x0200, 0x0300, 0x0400, 0xFF00}) {
    SCOPED_TRACE(ax);
    bios_calls = 0;
    Registers regs;
    regs.ax = ax;
    regs.bx = 1;
    regs.cx = 2;
    regs.dx = 1;
    regs.si = 4;
    regs.di = 5;
    regs.es = 6;
    Intr(0x14, regs);
    EXPECT_EQ(bios_calls, 1);
    EXPECT_EQ(bios_saw.ax, ax);
    EXPECT_EQ(bios_saw.bx, 1);
    EXPECT_EQ(bios_saw.cx, 2);
    EXPECT_EQ(bios_saw.dx, 1);
    EXPECT_EQ(bios_saw.si, 4);
    EXPECT_EQ(bios_saw.di, 5);
    EXPECT_EQ(bios_saw.es, 6);
    EXPECT_EQ(regs.ax, ax ^ 0x5A5A);
    EXPECT_EQ(regs.bx, 1);
    EXPECT_EQ(regs.dx, 1);
  }
}

// The same call that the driver serves with a port open is passed on here, so AX comes back
// changed by RecordingBios.
TEST_F(SerialDriver, BiosSendBeforeAnyPortIsOpenIsTheBiosOwn) {
  SetIntVec(0x14, RecordingBios);
  bios_calls = 0;
  InstallSerialDriver();
  Registers regs;
  regs.ax = 0x0141;
  Intr(0x14, regs);
  EXPECT_EQ(bios_calls, 1);
  EXPECT_EQ(regs.ax, 0x0141 ^ 0x5A5A);
}

// These tests call neither InstallSerialDriver nor OpenPort; they rely on the boot for both.
class DriverOnTheMachine : public MachineFixture {};

TEST_F(DriverOnTheMachine, TickCountFollowsTheTimerAndStandsStillAfterClosePort) {
  BootWithSim("sim", MachineClock::kManual);
  const uint16_t start = TickCount;
  AdvanceMachineClock(5 * TickPeriodNs());
  // The cast keeps the difference right if the 16-bit count wraps in between: from 65534 to 3 is
  // still 5.
  EXPECT_EQ(static_cast<uint16_t>(TickCount - start), 5);
  ClosePort();
  const uint16_t closed = TickCount;
  AdvanceMachineClock(5 * TickPeriodNs());
  EXPECT_EQ(TickCount.load(), closed);
}

TEST_F(DriverOnTheMachine, BytesFromTheLineFillTheRingInOrderNoneLost) {
  BootWithResponder(nullptr, MachineClock::kManual);
  std::vector<uint8_t> bytes;
  for (int i = 1; i <= 5001; ++i) bytes.push_back(static_cast<uint8_t>(i * 13 + 1));
  ResetReceiveBuffer();
  InjectLineInput(2, bytes);
  // The first byte is there at once and each later one a character time after it, so 4998
  // character times bring 4999 bytes.
  AdvanceMachineClock(4998 * CharacterTimeNs(2));
  EXPECT_EQ(ReceiveHead.load(), 4999);
  AdvanceMachineClock(2 * CharacterTimeNs(2));
  EXPECT_EQ(ReceiveHead.load(), 1);
  bool all_in_place = true;
  // Slot 0 is left out of the loop because byte 5001 has replaced the first one there.
  for (int i = 1; i < 5000; ++i) all_in_place = all_in_place && ReceiveBuffer[i] == bytes[i];
  EXPECT_TRUE(all_in_place);
  EXPECT_EQ(ReceiveBuffer[0], bytes[5000]);
}

TEST_F(DriverOnTheMachine, SendBytePollsTheLineStatusAtMostTwicePerByte) {
  BootWithResponder(nullptr, MachineClock::kVirtual);
  // With pass_on the accesses still reach the emulated UART, so the status bits and the timing are
  // the machine's own.
  PortRecorder bus(/*pass_on=*/true);
  ScopedPortBus scoped(&bus);
  const int64_t start = MachineTimeNs();
  for (uint8_t byte : {1, 2, 3, 4}) SendByte(byte);
  const std::vector<PortAccess> accesses = bus.Take();
  int status_reads = 0;
  for (const PortAccess& access : accesses) status_reads += !access.out && access.port == 0x2FD;
  EXPECT_LE(status_reads, 8);
  // Two go into the UART at once; each further one when the one before it has gone out.
  ASSERT_FALSE(accesses.empty());
  // The last access is the write of byte 4. Byte 3 can go in after one character time and byte 4
  // after two.
  EXPECT_EQ(accesses.back().time_ns - start, 2 * CharacterTimeNs(2));
}

}  // namespace
