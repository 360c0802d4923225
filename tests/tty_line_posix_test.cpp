// SPDX-License-Identifier: GPL-2.0-or-later
// Host serial devices behind the emulated UART, tried on pseudo-terminals: the exchange, the
// line settings and their return, and a device that goes away.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "control/settings.h"
#include "link/measure_exchange.h"
#include "link/serial_driver.h"
#include "platform/dos.h"
#include "platform/hardware/uart.h"
#include "platform/host/lines/host_line.h"
#include "platform/host/lines/tty_settings.h"
#include "platform/machine_control.h"
#include "platform/ports.h"
#include "platform/serial_machine.h"
#include "support/machine_fixture.h"
#include "support/process.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// A pseudo-terminal whose master end the test holds, in the cooked state of a fresh terminal.
class Pty {
 public:
  Pty() {
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS8 | CREAD | HUPCL;
    cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    cfsetispeed(&cooked, B38400);
    cfsetospeed(&cooked, B38400);
    if (openpty(&master_, &slave_, nullptr, &cooked, nullptr) == 0) path_ = ttyname(slave_);
  }
  ~Pty() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  const std::string& path() const { return path_; }
  int master() const { return master_; }
  termios Settings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
  }
  // Whether the tty's exclusive mode can be read back (qemu-user 7.2 does not implement it).
  bool ExclusiveModeKnown() const {
    int on = 0;
    return ioctl(slave_, TIOCGEXCL, &on) == 0;
  }
  // Whether the tty is in exclusive mode (further opens refused but for root).
  bool Exclusive() const {
    int on = 0;
    return ioctl(slave_, TIOCGEXCL, &on) == 0 && on != 0;
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// CPU time in ns used so far by the thread named `name`, or -1 when there is none.
int64_t ThreadCpuNs(const std::string& name) {
  int64_t found = -1;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const std::string task = std::string("/proc/self/task/") + entry->d_name;
      std::string comm = ReadFile(task + "/comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      if (comm == name) found = std::stoll(ReadFile(task + "/schedstat"));
    }
    closedir(tasks);
  }
  return found;
}

void ExpectSameSettings(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

class TtyLine : public MachineFixture {};

TEST_F(TtyLine, ExchangeOverAPseudoTerminal) {
  PtyDevice device([](uint32_t word, int) { return std::vector<uint8_t>{uint8_t(word >> 24)}; });
  BootWithDevice(device.path());
  EXPECT_EQ(ComPortDescription(2), device.path());
  for (int32_t frequency : {10000000, 25000000}) {
    MeasureLevel(frequency, Settings.Level, Settings.AbortFlag);
    EXPECT_EQ(Settings.AbortFlag, 0);
    EXPECT_EQ(Settings.Level, TuningWord(frequency, 100000000) >> 24);
  }
  EXPECT_EQ(device.Received(),
            (std::vector<uint8_t>{0x9A, 0x99, 0x99, 0x19, 0xAA, 0x00, 0x00, 0x00, 0x40, 0xAA}));
}

TEST_F(TtyLine, TakesTheLineRawInTheUartsSettingsAndGivesItBack) {
  Pty pty;
  ASSERT_FALSE(pty.path().empty());
  const termios before = pty.Settings();
  const HostResult attached = AttachComPort(2, pty.path());
  ASSERT_TRUE(attached.ok()) << HostMessage(attached);
  termios now = pty.Settings();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
  EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(now.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B9600));

  // A pseudo-terminal keeps 8 bits without parity whatever it is told; rate and stop bits
  // reach it.
  InstallSerialDriver();
  OpenPort(2, 1200, 7, 2, 1);
  now = pty.Settings();
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B1200));
  EXPECT_NE(now.c_cflag & CSTOPB, 0u);
  OpenPort(2, 4800, 8, 1, 2);
  now = pty.Settings();
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B4800));
  EXPECT_EQ(now.c_cflag & CSTOPB, 0u);
  ClosePort();

  ResetSerialMachine();
  ExpectSameSettings(pty.Settings(), before);
}

TEST_F(TtyLine, OneDeviceServesOneProgram) {
  Pty pty;
  if (!Emulator().empty() && !pty.ExclusiveModeKnown())
    GTEST_SKIP() << Emulator()
                 << " does not implement TIOCGEXCL, by which the line checks a device";
  const HostResult attached = AttachComPort(2, pty.path());
  ASSERT_TRUE(attached.ok()) << HostMessage(attached);
  EXPECT_TRUE(pty.Exclusive());
  // A second open, here or in another program, is refused and names who holds the device.
  HostResult failure;
  EXPECT_EQ(OpenHostLine(pty.path(), failure), nullptr);
  const std::string error = HostMessage(failure);
  EXPECT_NE(error.find(pty.path() + " is in use by process " + std::to_string(getpid())),
            std::string::npos)
      << error;
  ResetSerialMachine();
  EXPECT_FALSE(pty.Exclusive());
  std::unique_ptr<SerialLine> again = OpenHostLine(pty.path(), failure);
  EXPECT_NE(again, nullptr) << HostMessage(failure);
}

TEST(TtyLineSettings, FrameAndRateFromTheUart) {
  const struct {
    uint16_t divisor;
    uint8_t frame;
    speed_t speed;
    tcflag_t flags;  // of CSIZE, CSTOPB, PARENB, PARODD, CMSPAR
  } cases[] = {
      {12, 0x03, B9600, CS8},
      {96, 0x1E, B1200, CS7 | CSTOPB | PARENB},
      {48, 0x0B, B2400, CS8 | PARENB | PARODD},
      {1, 0x00, B115200, CS5},
      {0x0417, 0x01, B110, CS6},        // 110 baud
      {5, 0x03, B19200, CS8},           // 23040 baud: the nearest standard rate
      {8, 0x03, B9600, CS8},            // 14400 baud, which termios lacks: the nearest it has
      {384, 0x04, B300, CS5 | CSTOPB},  // one and a half stop bits
#ifdef CMSPAR
      {12, 0x2B, B9600, CS8 | PARENB | PARODD | CMSPAR},  // mark
      {12, 0x3B, B9600, CS8 | PARENB | CMSPAR},           // space
#endif
  };
  for (const auto& c : cases) {
    termios settings{};
    settings.c_lflag = ICANON | ECHO;
    settings.c_cflag = CRTSCTS | CS8;
    SetLineSettings(settings, DecodeLineFrame(c.divisor, c.frame));
    EXPECT_EQ(cfgetospeed(&settings), c.speed) << c.divisor;
    EXPECT_EQ(cfgetispeed(&settings), c.speed) << c.divisor;
    tcflag_t flags = CSIZE | CSTOPB | PARENB | PARODD;
#ifdef CMSPAR
    flags |= CMSPAR;
#endif
    EXPECT_EQ(settings.c_cflag & flags, c.flags) << int{c.frame};
    EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD | CRTSCTS), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
  }
}

#if defined(__SANITIZE_THREAD__)
#define FQM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FQM_TSAN 1
#endif
#endif

TEST_F(TtyLine, RunErrorGivesTheLineBack) {
#ifdef FQM_TSAN
  GTEST_SKIP() << "starts threads in a forked child";
#else
  Pty pty;
  const termios before = pty.Settings();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    if (AttachComPort(2, pty.path()).failed()) _exit(99);
    RunError(101, "disk write error");
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  ExpectSameSettings(pty.Settings(), before);
#endif
}

TEST_F(TtyLine, DeviceThatGoesAwayIsASilentOne) {
  Pty pty;
  BootWithDevice(pty.path());
  std::thread device([master = pty.master()] {
    uint8_t request[8];
    size_t got = 0;
    while (got < 5) {
      pollfd ready = {master, POLLIN, 0};
      if (poll(&ready, 1, 5000) <= 0) return;
      const ssize_t count = read(master, request + got, sizeof request - got);
      if (count <= 0) return;
      got += static_cast<size_t>(count);
    }
    const uint8_t answer = 100;
    if (write(master, &answer, 1) != 1) return;
  });
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  device.join();
  EXPECT_EQ(Settings.AbortFlag, 0);
  EXPECT_EQ(Settings.Level, 100);

  pty.CloseMaster();
  // The machine's loop reads the line, on the platform thread and on this one, the main line,
  // while it halts.
  auto loop_cpu = [] {
    timespec own{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
    return ThreadCpuNs("fqm-machine") + own.tv_sec * 1000000000LL + own.tv_nsec;
  };
  ASSERT_GE(ThreadCpuNs("fqm-machine"), 0);
  const int64_t loop_before = loop_cpu();
  for (int i = 0; i < 2; ++i) {
    MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
    EXPECT_EQ(Settings.AbortFlag, 1);
    EXPECT_EQ(Settings.Level, 100);
  }
  // Over the two timeouts (more than half a second) the loop has not spun on the hung-up
  // line: it is no longer watched.
  EXPECT_LT(loop_cpu() - loop_before, 50000000);
}

// What a device sends in one write (a burst of three) reaches the program whole: the line
// carries it one character time a byte, and the receive interrupt takes each. Machine time
// stands between the steps, so the bytes are handed over at one instant, as a loaded host
// reads bytes that came a millisecond apart: before, the UART kept what the line could carry
// within one character time of the hand-over and lost the third byte as an overrun.
TEST_F(TtyLine, BurstInOneWriteReachesTheProgramAtTheLineRate) {
  Pty pty;
  BootWithDevice(pty.path(), MachineClock::kManual);
  const int64_t c = CharacterTimeNs(2);
  const uint8_t burst[3] = {0x41, 0x42, 0x43};
  ASSERT_EQ(write(pty.master(), burst, sizeof burst), 3);
  // The machine's loop reads the line as it comes; the first byte is in RBR at once.
  for (int i = 0; i < 500 && ReceiveHead.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(ReceiveHead.load(), 1);
  AdvanceMachineClock(c - 1);
  EXPECT_EQ(ReceiveHead.load(), 1) << "the second byte came sooner than the line carries it";
  AdvanceMachineClock(1);
  EXPECT_EQ(ReceiveHead.load(), 2);
  AdvanceMachineClock(c);
  ASSERT_EQ(ReceiveHead.load(), 3);
  EXPECT_EQ((std::vector<uint8_t>(ReceiveBuffer, ReceiveBuffer + 3)),
            (std::vector<uint8_t>{0x41, 0x42, 0x43}));
  EXPECT_EQ(inportb(0x2FD) & 0x02, 0) << "an overrun";
}

}  // namespace
