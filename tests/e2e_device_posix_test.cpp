// SPDX-License-Identifier: GPL-2.0-or-later
// The program against a device on a pseudo-terminal, as on a real serial line: the bytes it
// sends, the answers it takes, a device that falls silent or goes away, and interrupts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "support/end_to_end.h"

namespace {

constexpr int kUnavailable = 69;  // EX_UNAVAILABLE

// The names of entries of a folder that anything opened since the watch began.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool valid() const { return fd_ >= 0; }
  std::set<std::string> Opened() {
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) opened_.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opened_;
  }

 private:
  int fd_ = -1;
  std::set<std::string> opened_;
};

TEST_F(EndToEnd, OnlySerialPortsAreOpened) {
  // A node of the null device stands for one that must never be opened by mistake (a
  // watchdog, a disk); made where the test can see who opens it.
  const std::string devices = dir_.File("devices");
  ASSERT_EQ(mkdir(devices.c_str(), 0755), 0);
  const bool node = mknod((devices + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                    mknod((devices + "/tty5").c_str(), S_IFCHR | 0600, makedev(4, 5)) == 0 &&
                    mknod((devices + "/odd").c_str(), S_IFCHR | 0600, makedev(240, 77)) == 0;
  WriteFile(devices + "/plain", "x");
  ASSERT_EQ(mkdir((devices + "/folder").c_str(), 0755), 0);
  OpenWatch watch(devices);
  ASSERT_TRUE(watch.valid());
  const struct {
    std::string path;
    const char* what;
  } cases[] = {
      {"/dev/null", "(a mem device)"},
      {devices + "/null", "(a mem device)"},
      {devices + "/plain", "(a file)"},
      {devices + "/folder", "(a folder)"},
      {"/dev/ptmx", "(the pseudo-terminal multiplexer"},
      // Terminals of the system are of the tty class, but no serial port: the tuning words
      // would go to the screen.
      {devices + "/tty5", "(a console or virtual terminal of the system)"},
      {"/dev/tty", "(a console or virtual terminal of the system)"},
      // A character device that sysfs does not know, of a driver that is not the
      // pseudo-terminals'.
      {devices + "/odd", "(a character device of no tty class)"},
  };
  for (const auto& c : cases) {
    // No right to make device nodes.
    if (c.path.rfind(devices + "/", 0) == 0 && c.path != devices + "/plain" &&
        c.path != devices + "/folder" && !node) {
      continue;
    }
    const RunResult run = Fqm({"--com2", c.path, "--keys", "q"});
    EXPECT_EQ(run.exit_code, kUnavailable) << c.path << ": " << run.err;
    EXPECT_NE(run.err.find(c.path + " is not a serial port " + c.what), std::string::npos)
        << run.err;
    EXPECT_FALSE(Exists("fqm.cfg")) << c.path;
  }
  EXPECT_EQ(watch.Opened(), std::set<std::string>{});
  // The first built-in serial port (4:64, ttyS0) follows the virtual terminals' numbers: a
  // serial port, whether or not this machine has its UART.
  if (node && mknod((devices + "/ttyS0").c_str(), S_IFCHR | 0600, makedev(4, 64)) == 0) {
    const RunResult run = Fqm({"--com2", devices + "/ttyS0", "--keys", "<Esc>"});
    EXPECT_EQ(run.err.find("is not a serial port"), std::string::npos) << run.err;
  }
  // A pseudo-terminal is a serial port.
  PtyDevice device(Level(100));
  EXPECT_EQ(Fqm({"--com2", device.path(), "--keys", "q"}).exit_code, 0);
  EXPECT_EQ(device.Exchanges(), 1);
}

// Out of file handles (ulimit -n 5 and a few more, wherever the look at what a pseudo-terminal
// is finds none left), the program says that, never that the device is no serial port.
TEST_F(EndToEnd, RunningOutOfFileHandlesIsSaidAsThat) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime fails first without file handles of its own";
#endif
  PtyDevice device(Level(100));
  RunOptions options;
  options.cwd = dir_.path();
  options.env = {"FQM_DEVICE_ROOT=" + dir_.File(".no-devices"),
                 "XDG_CONFIG_HOME=" + dir_.File(".config")};
  int said = 0;
  for (int limit = 5; limit <= 16; ++limit) {
    const RunResult run =
        RunProgram("/bin/sh",
                   {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                    FQM_BINARY, "--headless", "--com2", device.path(), "--keys", "q"},
                   options);
    EXPECT_EQ(run.err.find("not a serial port"), std::string::npos) << limit << ": " << run.err;
    if (run.err.find("cannot open " + device.path() + ": Too many open files") !=
        std::string::npos) {
      EXPECT_EQ(run.exit_code, kUnavailable) << limit << ": " << run.err;
      ++said;
    }
  }
  EXPECT_GT(said, 0);
}

TEST_F(EndToEnd, DeviceInExclusiveUseIsRefusedAlsoToRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "root alone passes over exclusive mode";
  PtyDevice device(Level(100));
  // Another program holds the device in the tty's exclusive mode (without the advisory lock).
  const int held = open(device.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
  if (int on = 0; !Emulator().empty() && ioctl(held, TIOCGEXCL, &on) != 0) {
    close(held);
    GTEST_SKIP() << Emulator() << " does not implement TIOCGEXCL, by which root is refused";
  }
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "q"});
  EXPECT_EQ(run.exit_code, kUnavailable) << run.err;
  EXPECT_NE(run.err.find(device.path() + " is in use"), std::string::npos) << run.err;
  EXPECT_EQ(device.Exchanges(), 0);
  EXPECT_FALSE(Exists("fqm.cfg"));
  // Given back, it is the program's.
  ASSERT_EQ(ioctl(held, TIOCNXCL), 0);
  close(held);
  EXPECT_EQ(Fqm({"--com2", device.path(), "--keys", "q"}).exit_code, 0);
  EXPECT_EQ(device.Exchanges(), 1);
}

// Started from a desktop menu the program leads a session of its own without a terminal: opening
// the device must not make it the session's controlling terminal (a hang-up of the line would
// then end the run, and its keys would be signals).
TEST_F(EndToEnd, StartedWithoutATerminalTheDeviceNeverBecomesOne) {
  PtyDevice device(Level(100));
  RunOptions options;
  options.own_session = true;
  ProcessTerminal seen;
  int pid = 0;
  options.while_running = [&](int started) {
    pid = started;
    AwaitExchanges(device, 2);
    seen = TerminalOf(started);
  };
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "S"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_GE(device.Exchanges(), 2);
  EXPECT_EQ(seen.session, pid) << "not a session leader";
  EXPECT_EQ(seen.terminal, 0) << "the device became the program's terminal";
}

TEST_F(EndToEnd, StartLineMeasuresTenMegahertzOnTheRealLine) {
  PtyDevice device(Level(178));
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "<Esc>"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(device.Received(), (std::vector<uint8_t>{0x9A, 0x99, 0x99, 0x19, 0xAA}));
}

TEST_F(EndToEnd, CursorKeysStepAndOtherExtendedKeysDoNothing) {
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, 10020000, 10000));
  PtyDevice device(Level(100));
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "<Del><PgDn>U<Up>uM<Down>q"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // One measurement at start-up and one per step, refused or not.
  EXPECT_EQ(TuningWords(device.Received()),
            (std::vector<uint32_t>{WordFor(10000000), WordFor(10010000), WordFor(10020000),
                                   WordFor(10020000), WordFor(10010000), WordFor(10000000)}));
  EXPECT_EQ(Setting("Startfrequenz"), "10000000");
}

TEST_F(EndToEnd, StepDownNeverReachesZero) {
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000, 35000000, 10000));
  PtyDevice device(Level(100));
  EXPECT_EQ(Fqm({"--com2", device.path(), "--keys", "m"}).exit_code, 0);
  EXPECT_EQ(Setting("Startfrequenz"), "10000");
  EXPECT_EQ(device.Exchanges(), 2);
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10001, 35000000, 10000));
  EXPECT_EQ(Fqm({"--com2", device.path(), "--keys", "m"}).exit_code, 0);
  EXPECT_EQ(Setting("Startfrequenz"), "1");
}

TEST_F(EndToEnd, SweepRangeTest) {
  const struct {
    int32_t end;
    int exchanges;
  } cases[] = {{12000000, 1 + 200}, {11999999, 1}};
  for (const auto& c : cases) {
    WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, c.end, 10000));
    PtyDevice device(Level(100));
    const RunResult run = Fqm({"--com2", device.path(), "--keys", "Sq"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(device.Exchanges(), c.exchanges) << c.end;
  }
}

TEST_F(EndToEnd, EntriesSetStartAndStep) {
  PtyDevice device(Level(100));
  const RunResult run =
      Fqm({"--com2", device.path(), "--keys", "f12345<Enter>W$1F<Enter>w<Enter>q"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Setting("Startfrequenz"), "12345");
  EXPECT_EQ(Setting("Schrittweite"), "1");
  const std::vector<uint32_t> words = TuningWords(device.Received());
  ASSERT_FALSE(words.empty()) << "no exchange: " << run.err;
  EXPECT_EQ(words.back(), WordFor(12345));
}

TEST_F(EndToEnd, SilentDeviceEndsWithTheAbortText) {
  PtyDevice device([](uint32_t, int) { return std::vector<uint8_t>{}; });
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "B"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kAbortOutput);
  EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);
}

TEST_F(EndToEnd, UnpluggedDeviceMidSweepEndsInOrder) {
  UnpluggedMidSweepEndsInOrder([this](const std::string& device, const std::string& keys) {
    return Fqm({"--com2", device, "--keys", keys});
  });
}

TEST_F(EndToEnd, SecondInterruptEndsAtOnceWithTheLineRestored) {
  PtyDevice device(Level(120));
  const unsigned cooked = device.LocalFlags();
  RunOptions options;
  options.while_running = [&](int pid) {
    AwaitExchanges(device, 50);
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGINT);
  };
  const RunResult run = Fqm({"--com2", device.path(), "--keys", ManyPasses(50)}, options);
  EXPECT_EQ(run.exit_code, 128 + SIGINT) << run.err;
  EXPECT_LT(device.Exchanges(), 201);
  EXPECT_EQ(device.LocalFlags(), cooked);
  // Ended at once: the file is still the default one written at start-up, not the rewrite.
  EXPECT_EQ(Setting("Korrfaktor2"), "2.5");
}

TEST_F(EndToEnd, SweepAgainstFqmSimOnAPseudoTerminal) {
  SimProcess sim({});
  ASSERT_EQ(sim.path().rfind("/dev/", 0), 0u) << sim.path();
  const RunResult run = Fqm({"--com2", sim.path(), "--keys", "SI"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<int> levels = Levels("fqm1.dat");
  ASSERT_EQ(levels.size(), 200u);
  const auto peak = std::max_element(levels.begin(), levels.end());
  EXPECT_GT(*peak, -10);
  EXPECT_NEAR(10000000 + 10000 * (peak - levels.begin()), 10700000, 100000);
  EXPECT_LT(levels.front(), -60);
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10), 0);
}

}  // namespace
