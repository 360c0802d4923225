// fqm-sim, the simulated tester as a program of its own, seen from the line's other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "control/settings.h"
#include "link/measure_exchange.h"
#include "sim/tester.h"
#include "support/machine_fixture.h"

namespace {

const std::string kSim = FQM_SIM_BINARY;

// fqm-sim running with `args`; the first line it printed is the device path.
class SimProcess {
 public:
  // Starts the program and blocks until its first line is complete, so path() is ready once the
  // object exists. If the program ends without printing, or no byte comes for five seconds, the
  // path holds only what was read so far, usually nothing.
  explicit SimProcess(const std::vector<std::string>& args) {
    int out[2];
    // O_CLOEXEC closes both original pipe ends at exec; the copy dup2 makes on standard output
    // does not carry the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    // Built before the fork, so the child has little left to do before exec. The pointers lead
    // into kSim and args, which both outlive the call; execv wants a null pointer at the end.
    std::vector<char*> argv{const_cast<char*>(kSim.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execv(kSim.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stream buffers inherited
      // from the test process, and the caller sees code 127.
      _exit(127);
    }
    // The parent must give up its write end, or a program that exits without printing would never
    // show as end of file and the loop below would wait out its timeout.
    close(out[1]);
    out_ = out[0];
    std::string line;
    char c = 0;
    // The five seconds apply to each byte, not to the whole line. Reading one byte at a time stops
    // exactly at the newline.
    pollfd ready = {out_, POLLIN, 0};
    while (poll(&ready, 1, 5000) > 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    path_ = line;
  }
  ~SimProcess() {
    // A pid of -1 would make kill signal every process it may reach, and a reaped pid may already
    // belong to another process, so both are kept out.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // Held open until now, so that later output from the program does not meet a closed pipe.
    if (out_ >= 0) close(out_);
  }
  const std::string& path() const { return path_; }
  void Signal(int number) const { kill(pid_, number); }
  // The exit code, or -1 when it has not ended within `seconds`.
  int Wait(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      // WNOHANG returns 0 while the program still runs, which leads to another round after 10 ms.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // A death by signal is told apart from an exit: SIGTERM without a handler gives 128 + 15 =
        // 143, so a test expecting 0 fails. After -1 the child is still unreaped and the
        // destructor kills it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  // Set once waitpid has collected the exit code; from then on the pid is no longer this object's
  // to signal.
  bool reaped_ = false;
  std::string path_;
};

int OpenRaw(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings;
  if (fd >= 0 && tcgetattr(fd, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
  }
  return fd;
}

// Adjacent words lie 100 MHz / 2^32 apart, about 0.023 Hz. For 5 MHz the product is 214748364.8,
// which rounds to 214748365.
uint32_t WordFor(double hz) {
  return static_cast<uint32_t>(std::llround(hz / 100e6 * 4294967296.0));
}

void Request(int fd, uint32_t word) {
  const uint8_t bytes[5] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                            uint8_t(word >> 24), 0xAA};
  ASSERT_EQ(write(fd, bytes, 5), 5);
}

// The timeout covers one byte, so two calls in a row may wait up to six seconds by default.
std::optional<uint8_t> Answer(int fd, int timeout_ms = 3000) {
  pollfd ready = {fd, POLLIN, 0};
  uint8_t byte = 0;
  if (poll(&ready, 1, timeout_ms) > 0 && read(fd, &byte, 1) == 1) return byte;
  return std::nullopt;
}

TEST(FqmSim, AnswersRequestsAndEndsOnSignal) {
  for (int number : {SIGTERM, SIGINT}) {
    SimProcess sim({});
    ASSERT_EQ(sim.path().rfind("/dev/pts/", 0), 0u) << sim.path();
    const int fd = OpenRaw(sim.path());
    ASSERT_GE(fd, 0);
    Request(fd, WordFor(10.7e6));
    Request(fd, WordFor(12e6));
    const std::optional<uint8_t> peak = Answer(fd);
    const std::optional<uint8_t> skirt = Answer(fd);
    ASSERT_TRUE(peak && skirt);
    // Three detector steps either way are allowed around the level computed from the filter model.
    EXPECT_NEAR(*peak, DetectorLevel(BandPassResponseDb(10.7e6)), 3);
    EXPECT_NEAR(*skirt, DetectorLevel(BandPassResponseDb(12e6)), 3);
    close(fd);
    // A client that closed its end leaves the line usable for the next.
    const int again = OpenRaw(sim.path());
    Request(again, WordFor(10.7e6));
    EXPECT_TRUE(Answer(again));
    close(again);
    sim.Signal(number);
    EXPECT_EQ(sim.Wait(10), 0);
  }
}

TEST(FqmSim, VariantAndTimeLimit) {
  SimProcess sim({"--variant", "through", "--seconds", "1"});
  const int fd = OpenRaw(sim.path());
  Request(fd, WordFor(5e6));
  const std::optional<uint8_t> level = Answer(fd);
  ASSERT_TRUE(level);
  EXPECT_NEAR(*level, 178, 3);
  // The descriptor is closed only after this wait, so the program cannot be ending because its
  // client left.
  EXPECT_EQ(sim.Wait(10), 0);
  close(fd);
}

TEST(FqmSim, UnplugsAfterItsAnswersOrOnSigusr1) {
  for (bool by_signal : {false, true}) {
    SimProcess sim(by_signal ? std::vector<std::string>{}
                             : std::vector<std::string>{"--unplug-after", "1"});
    const int fd = OpenRaw(sim.path());
    Request(fd, WordFor(10.7e6));
    ASSERT_TRUE(Answer(fd));
    if (by_signal) sim.Signal(SIGUSR1);
    pollfd ready = {fd, POLLIN, 0};
    ASSERT_GT(poll(&ready, 1, 3000), 0);
    // POLLHUP and POLLERR are set by the system without being requested; either one counts as
    // unplugged.
    EXPECT_NE(ready.revents & (POLLHUP | POLLERR), 0);
    uint8_t byte = 0;
    EXPECT_LE(read(fd, &byte, 1), 0);
    close(fd);
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(10), 0);
  }
}

TEST(FqmSim, PacedAnswerTakesTheLineTime) {
  SimProcess sim({"--pace"});
  const int fd = OpenRaw(sim.path());
  const auto sent = std::chrono::steady_clock::now();
  Request(fd, WordFor(10.7e6));
  ASSERT_TRUE(Answer(fd));
  // Five bytes in and one out, a character time each at 9600 baud.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::microseconds(6 * 1041));
  close(fd);
}

TEST(FqmSim, ServesAGivenTty) {
  // The roles are swapped here: the program opens the slave by its path while the test talks
  // through the master. The test keeps its own slave descriptor to the end, so the pair does not
  // hang up before the program opens it.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string path = ttyname(slave);
  termios settings;
  tcgetattr(master, &settings);
  cfmakeraw(&settings);
  tcsetattr(master, TCSANOW, &settings);
  SimProcess sim({"--variant", "double", path});
  EXPECT_EQ(sim.path(), path);
  Request(master, WordFor(10.7e6));
  EXPECT_TRUE(Answer(master));
  EXPECT_TRUE(Answer(master));
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10), 0);
  close(master);
  close(slave);
}

TEST(FqmSim, RefusesBadArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"},
                                               {"--variant", "nope"},
                                               {"--variant"},
                                               {"--seconds", "x"},
                                               {"--unplug-after", "-1"},
                                               {"/dev/null"},
                                               {"/nonexistent/tty"},
                                               {"/dev/pts/0", "/dev/pts/1"}}) {
    SimProcess sim(args);
    // A refusal must leave standard output empty, so the constructor meets end of file and the
    // path stays "".
    EXPECT_EQ(sim.path(), "") << args[0];
    EXPECT_EQ(sim.Wait(10), 2) << args[0];
  }
}

class FqmSimBehindTheMachine : public MachineFixture {};

TEST_F(FqmSimBehindTheMachine, MeasuresThroughTheRealTtyPath) {
  // The simulator has to be running before the machine boots, because its path is known only from
  // its first line.
  SimProcess sim({"--unplug-after", "1"});
  BootWithDevice(sim.path());
  MeasureLevel(10700000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 0);
  EXPECT_NEAR(Settings.Level, DetectorLevel(BandPassResponseDb(10.7e6)), 3);
  // Unplugged after its answer: from now on a silent device.
  MeasureLevel(10700000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 1);
}

}  // namespace
