// SPDX-License-Identifier: GPL-2.0-or-later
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
#include "platform/host/net/net_socket.h"
#include "sim/tester.h"
#include "support/machine_fixture.h"
#include "support/process.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Raw mode turns off echo, line buffering and byte translation; without it a one-byte answer with
// no newline would not reach read(). O_NOCTTY keeps the line from becoming the test's controlling
// terminal. A failed open comes back as -1.
int OpenRaw(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings;
  if (fd >= 0 && tcgetattr(fd, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
  }
  return fd;
}

// Scales a frequency to a 32-bit fraction of 100 MHz, rounded to the nearest step: 10.7 MHz gives
// 0.107 * 2^32 = 459561500.67, so 459561501 (0x1B645A1D). The input has to stay below 100 MHz,
// since 2^32 itself no longer fits the word.
uint32_t WordFor(double hz) {
  return static_cast<uint32_t>(std::llround(hz / 100e6 * 4294967296.0));
}

// Sends the word low byte first and then 0xAA, so 10.7 MHz goes out as 1D 5A 64 1B AA. ASSERT_EQ
// needs a void function; a short write leaves this helper with a failure recorded, but the calling
// test carries on.
void Request(int fd, uint32_t word) {
  const uint8_t bytes[5] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                            uint8_t(word >> 24), 0xAA};
  ASSERT_EQ(write(fd, bytes, 5), 5);
}

std::optional<uint8_t> Answer(int fd, int timeout_ms = 3000) {
  pollfd ready = {fd, POLLIN, 0};
  uint8_t byte = 0;
  // poll also wakes on a hangup, so a byte counts only when read delivers one. A timeout or a
  // closed line gives nullopt, which differs from a real answer of 0.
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
    // Both requests go out before either answer is read, so the answers must also come back in the
    // order asked.
    Request(fd, WordFor(12e6));
    const std::optional<uint8_t> peak = Answer(fd);
    const std::optional<uint8_t> skirt = Answer(fd);
    ASSERT_TRUE(peak && skirt);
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
  // No signal was sent and the line is still open here, so the end has to come from --seconds.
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
    // The one answer is already read, so what wakes poll is the hangup, which is reported even
    // though only POLLIN was asked for.
    ASSERT_GT(poll(&ready, 1, 3000), 0);
    EXPECT_NE(ready.revents & (POLLHUP | POLLERR), 0);
    uint8_t byte = 0;
    // A line that was hung up reads as end of file (0) or as an error (-1). Either passes; a
    // further byte does not.
    EXPECT_LE(read(fd, &byte, 1), 0);
    close(fd);
    // The process has to outlive its unplugged line and still end with code 0 when told to.
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(10), 0);
  }
}

TEST(FqmSim, PacedAnswerTakesTheLineTime) {
  SimProcess sim({"--pace"});
  const int fd = OpenRaw(sim.path());
  // Taken before the write, so the time of the request counts too. The test sets only a lower
  // bound, 6 * 1041 = 6246 microseconds, so a slow machine cannot fail it.
  const auto sent = std::chrono::steady_clock::now();
  Request(fd, WordFor(10.7e6));
  ASSERT_TRUE(Answer(fd));
  // Five bytes in and one out, a character time each at 9600 baud.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::microseconds(6 * 1041));
  close(fd);
}

TEST(FqmSim, ServesAGivenTty) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Copied at once, since ttyname may hand out a static buffer that a later call overwrites.
  const std::string path = ttyname(slave);
  termios settings;
  tcgetattr(master, &settings);
  cfmakeraw(&settings);
  tcsetattr(master, TCSANOW, &settings);
  SimProcess sim({"--variant", "double", path});
  EXPECT_EQ(sim.path(), path);
  Request(master, WordFor(10.7e6));
  // One request has to bring two answers from this variant.
  EXPECT_TRUE(Answer(master));
  EXPECT_TRUE(Answer(master));
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10), 0);
  close(master);
  close(slave);
}

TEST(FqmSim, TcpPortServesOneClientAndTurnsAwayTheNext) {
  TempDir dir;
  // Port 0 lets the system pick a free port, and the program prints the address after "tcp:", the
  // four characters cut off below. Its error output goes to a file so that the messages can be
  // compared at the end.
  SimProcess sim({"--tcp", "0"}, dir.File("errors"));
  ASSERT_EQ(sim.path().rfind("tcp:", 0), 0u) << sim.path();
  NetEndpoint endpoint;
  std::string error;
  ASSERT_TRUE(ParseEndpoint(sim.path().substr(4), endpoint, error)) << error;
  // Gives a bool instead of asserting inside, so that the caller chooses between ASSERT and
  // EXPECT.
  auto request = [](const NetSocket& client) {
    const uint32_t word = WordFor(10.7e6);
    const uint8_t bytes[5] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                              uint8_t(word >> 24), 0xAA};
    uint8_t answer = 0;
    return client.SendAll(bytes, 5, 3000) && client.WaitReadable(3000) &&
           client.Receive(&answer, 1) == 1;
  };
  HostResult failure;
  const NetSocket first = NetSocket::Connect(endpoint, 3000, failure);
  ASSERT_TRUE(first.valid()) << HostMessage(failure);
  ASSERT_TRUE(request(first));
  // The next is closed at once, before it has said anything or been answered.
  for (int i = 0; i < 2; ++i) {
    const NetSocket second = NetSocket::Connect(endpoint, 3000, failure);
    ASSERT_TRUE(second.valid()) << HostMessage(failure);
    // A close at the other end also makes the socket readable, and the receive that follows then
    // yields no byte.
    ASSERT_TRUE(second.WaitReadable(5000));
    uint8_t byte = 0;
    EXPECT_LE(second.Receive(&byte, 1), 0);
  }
  // Turning others away must not disturb the client already being served.
  EXPECT_TRUE(request(first));
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10), 0);
  // Read after the program has ended, so the output is complete: one line for each of the two
  // clients turned away.
  EXPECT_EQ(ReadFile(dir.File("errors")),
            "fqm-sim: another client was turned away: one client at a time\n"
            "fqm-sim: another client was turned away: one client at a time\n");
}

TEST(FqmSim, RefusesBadArguments) {
  // The first entry is spelled out as a vector so that the outer list has an element type to
  // deduce; the other braces convert to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"},
                                               {"--variant", "nope"},
                                               {"--variant"},
                                               {"--seconds", "x"},
                                               {"--unplug-after", "-1"},
                                               {"/dev/null"},
                                               {"/nonexistent/tty"},
                                               {"/dev/pts/0", "/dev/pts/1"}}) {
    SimProcess sim(args);
    EXPECT_EQ(sim.path(), "") << args[0];
    EXPECT_EQ(sim.Wait(10), 2) << args[0];
  }
}

class FqmSimBehindTheMachine : public MachineFixture {};

TEST_F(FqmSimBehindTheMachine, MeasuresThroughTheRealTtyPath) {
  SimProcess sim({"--unplug-after", "1"});
  BootWithDevice(sim.path());
  // The call fills in both the level and the flag: 0 in the flag goes with a usable level, 1 with
  // a device that did not answer.
  MeasureLevel(10700000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 0);
  EXPECT_NEAR(Settings.Level, DetectorLevel(BandPassResponseDb(10.7e6)), 3);
  // Unplugged after its answer: from now on a silent device.
  MeasureLevel(10700000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 1);
}

}  // namespace
