// SPDX-License-Identifier: GPL-2.0-or-later
// fqm on network lines, started as a user starts it: sweeps through Debian's serial server in
// front of a device on a pseudo-terminal, raw and with the COM-PORT option, with 0xFF in the
// tuning words and the levels; fqm-sim on a TCP port; addresses that cannot be reached; and a
// server that goes away in the middle of a sweep.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "control/settings.h"
#include "measure/level_scale.h"
#include "platform/host/net/telnet_com_port.h"
#include "support/end_to_end.h"
#include "support/network_peers.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// A reference clock of 2^30 Hz makes the tuning word four times the frequency: from 67108800 Hz
// in 1 Hz steps the words run from 0x0FFFFF00, so the first 64 of them carry 0xFF 0xFF.
constexpr int32_t kClock = 1073741824;
constexpr int32_t kStart = 67108800;

std::string ConfigWithClock(int32_t start, int32_t end, int32_t step, int32_t clock) {
  std::string config = ConfigWith(start, end, step);
  const std::string key = "Taktfrequenz =";
  const size_t at = config.find(key) + key.size();
  return config.replace(at, config.find('\r', at) - at, std::to_string(clock));
}

// The device's level for a tuning word: 50 to 255, 0xFF where the frequency's low byte is.
uint8_t LevelFor(uint32_t word) {
  return static_cast<uint8_t>(50 + ((word >> 2) & 0xFF) * 205 / 255);
}

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

class NetworkEndToEnd : public EndToEnd {
 protected:
  // The trace file's lines as (frequency, dB).
  std::vector<std::pair<int64_t, int>> Trace(const std::string& name) {
    std::vector<std::pair<int64_t, int>> points;
    std::istringstream lines(File(name));
    std::string line;
    while (std::getline(lines, line)) {
      const size_t semicolon = line.find(';');
      points.emplace_back(std::stoll(line.substr(0, semicolon)),
                          std::stoi(line.substr(semicolon + 1)));
    }
    return points;
  }
};

class ThroughSer2net : public NetworkEndToEnd, public testing::WithParamInterface<Ser2net::Mode> {};

TEST_P(ThroughSer2net, SweepCarriesEveryByteBothWays) {
  PtyDevice device([](uint32_t word, int) { return std::vector<uint8_t>{LevelFor(word)}; });
  Ser2net server(device.path(), GetParam());
  if (!server.available()) {
    if (InCi()) FAIL() << server.why_not();
    GTEST_SKIP() << server.why_not();
  }
  WriteFile(dir_.File("fqm.cfg"), ConfigWithClock(kStart, kStart + 200, 1, kClock));
  const RunResult run = Fqm({"--com2", server.address(), "--keys", "SI"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // The device got the start line's request and the pass's 200, byte for byte.
  std::vector<uint8_t> want;
  for (int i = -1; i < 200; ++i) {
    const uint32_t word = 4u * static_cast<uint32_t>(kStart + std::max(i, 0));
    want.insert(want.end(),
                {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                 static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24), 0xAA});
  }
  ASSERT_EQ(std::count(want.begin(), want.end(), 0xFF), 2 * 65);
  EXPECT_EQ(device.Received(), want);

  // The trace holds the device's levels, the 0xFF among them.
  ResetSettings();
  SetDefaultSettings();
  const auto trace = Trace("fqm1.dat");
  ASSERT_EQ(trace.size(), 200u);
  int full_scale = 0;
  for (int i = 0; i < 200; ++i) {
    const uint8_t level = LevelFor(4u * static_cast<uint32_t>(kStart + i));
    full_scale += level == 0xFF;
    EXPECT_EQ(trace[i].first, kStart + i);
    EXPECT_EQ(trace[i].second, PixelsToDb(std::max(0, LevelToPixels(level)))) << i;
  }
  EXPECT_EQ(full_scale, 1);
  ResetSettings();
}

INSTANTIATE_TEST_SUITE_P(Modes, ThroughSer2net,
                         testing::Values(Ser2net::Mode::kRaw, Ser2net::Mode::kRfc2217),
                         [](const testing::TestParamInfo<Ser2net::Mode>& info) {
                           return info.param == Ser2net::Mode::kRaw ? "Raw" : "Rfc2217";
                         });

TEST_F(NetworkEndToEnd, SweepAgainstFqmSimOnATcpPort) {
  for (const bool rfc2217 : {false, true}) {
    std::vector<std::string> args = {"--tcp", "0"};
    if (rfc2217) args.push_back("--rfc2217");
    SimProcess sim(args);
    ASSERT_EQ(sim.path().rfind(rfc2217 ? "rfc2217://127.0.0.1:" : "tcp:127.0.0.1:", 0), 0u)
        << sim.path();
    std::filesystem::remove(dir_.File("fqm1.dat"));
    const RunResult run = Fqm({"--com2", sim.path(), "--keys", "SI"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto trace = Trace("fqm1.dat");
    ASSERT_EQ(trace.size(), 200u);
    const auto peak = std::max_element(trace.begin(), trace.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_GT(peak->second, -10) << rfc2217;
    EXPECT_NEAR(peak->first, 10700000, 100000) << rfc2217;
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(10), 0);
  }
}

// A listener whose queue is full: further connections are neither taken nor refused.
class FullListener {
 public:
  FullListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 0);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int& client : clients_) {
      client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  ~FullListener() {
    for (int client : clients_) close(client);
    close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  int clients_[4] = {};
  uint16_t port_ = 0;
};

TEST_F(NetworkEndToEnd, UnreachableAddressesEndBeforeAnythingIsTouched) {
  // The exit code is the one of a serial port that cannot be opened.
  const int port_failure = Fqm({"--com2", "/dev/no-such-tty", "--keys", "q"}).exit_code;
  ASSERT_NE(port_failure, 0);
  FullListener full;
  const std::string free_port = std::to_string(FreeTcpPort());
  const struct {
    std::string wiring;
    const char* reason;
  } cases[] = {
      {"tcp:127.0.0.1:" + free_port, "refused"},
      {"rfc2217://[::1]:" + free_port, "refused"},
      {"tcp:no-such-host.invalid:4000", "no-such-host.invalid"},
      {"rfc2217://127.0.0.1:" + std::to_string(full.port()), "timed out"},
  };
  for (const auto& c : cases) {
    const RunResult run = Fqm({"--com2", c.wiring, "--keys", "SI"});
    EXPECT_EQ(run.exit_code, port_failure) << c.wiring;
    EXPECT_NE(run.err.find(c.wiring), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("fqm.cfg")) << c.wiring;
    EXPECT_FALSE(Exists("fqm1.dat")) << c.wiring;
  }
}

TEST_F(NetworkEndToEnd, ServerThatGoesAwayMidSweepIsAnUnpluggedCable) {
  const std::string config = ConfigWith(10000000, 35000000, 10000);
  // Debian's serial server, ended after 50 exchanges.
  {
    std::atomic<Ser2net*> server{nullptr};
    PtyDevice device([&](uint32_t, int exchange) {
      if (exchange == 50) server.load()->Stop();
      return std::vector<uint8_t>{120};
    });
    Ser2net ser2net(device.path(), Ser2net::Mode::kRfc2217);
    if (!ser2net.available()) {
      if (InCi()) FAIL() << ser2net.why_not();
      GTEST_SKIP() << ser2net.why_not();
    }
    server = &ser2net;
    WriteFile(dir_.File("fqm.cfg"), config);
    const RunResult run = Fqm({"--com2", ser2net.address(), "--keys", "Su"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, kAbortOutput);
    EXPECT_EQ(File("fqm.cfg"), config);
  }
  // fqm-sim on a raw port, gone after 50 answers.
  SimProcess sim({"--tcp", "0", "--unplug-after", "50"});
  WriteFile(dir_.File("fqm.cfg"), config);
  const RunResult run = Fqm({"--com2", sim.path(), "--keys", "Su"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kAbortOutput);
  EXPECT_EQ(File("fqm.cfg"), config);
}

TEST_F(NetworkEndToEnd, ServerBusyWithAnotherClientIsNamedSo) {
  SimProcess sim({"--tcp", "0", "--rfc2217"});
  ASSERT_EQ(sim.path().rfind("rfc2217://", 0), 0u) << sim.path();
  NetEndpoint endpoint;
  std::string error;
  ASSERT_TRUE(ParseEndpoint(sim.path().substr(10), endpoint, error)) << error;
  HostResult failure;
  const NetSocket other = NetSocket::Connect(endpoint, 5000, failure);
  ASSERT_TRUE(other.valid()) << HostMessage(failure);
  const RunResult run = Fqm({"--com2", sim.path(), "--keys", "SI"});
  EXPECT_EQ(run.exit_code, 69) << run.err;
  EXPECT_NE(run.err.find(sim.path() +
                         ": the server took the connection and closed it (does it serve another "
                         "client?)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists("fqm.cfg"));
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10), 0);
}

TEST_F(NetworkEndToEnd, ServerThatTurnsComPortOffHearsNoMoreOfIt) {
  using namespace telnet;
  std::mutex mutex;
  Bytes heard;
  TestTcpServer server([&](NetSocket& client) {
    const uint8_t opening[] = {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort};
    if (!client.SendAll(opening, sizeof opening, 5000)) return;
    // The data of the stream, for its requests: four bytes of tuning word and the command.
    TelnetCodec decoder(TelnetCodec::Role::kServer);
    long requests = 0;
    uint8_t buffer[256];
    for (long got = 0; (got = client.Receive(buffer, sizeof buffer)) > 0;) {
      Bytes data, ignored;
      std::vector<ComPortMessage> messages;
      decoder.Decode(buffer, static_cast<size_t>(got), data, ignored, messages);
      {
        std::lock_guard<std::mutex> lock(mutex);
        heard.insert(heard.end(), buffer, buffer + got);
      }
      // Each request is answered; with the first, COM-PORT is turned off.
      for (size_t i = 0; i < data.size(); ++i) {
        if (++requests % 5 != 0) continue;
        const Bytes answer = requests > 5 ? Bytes{120} : Bytes{kIac, kDont, kComPort, 120};
        if (!client.SendAll(answer.data(), answer.size(), 5000)) return;
      }
    }
  });
  const RunResult run = Fqm({"--com2", server.Address(true), "--keys", "SI"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
  std::lock_guard<std::mutex> lock(mutex);
  const Bytes wont = {kIac, kWont, kComPort};
  const auto off = std::search(heard.begin(), heard.end(), wont.begin(), wont.end());
  ASSERT_NE(off, heard.end());
  // Neither with the sweep nor at the end (the port closed, DTR off) a COM-PORT command.
  const Bytes command = {kIac, kSb, kComPort};
  EXPECT_EQ(std::search(off, heard.end(), command.begin(), command.end()), heard.end());
}

TEST_F(NetworkEndToEnd, HelpNamesTheNetworkForms) {
  const RunResult run = Fqm({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("tcp:HOST:PORT"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("rfc2217://HOST:PORT"), std::string::npos) << run.out;
}

}  // namespace
