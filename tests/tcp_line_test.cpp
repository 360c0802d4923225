// SPDX-License-Identifier: GPL-2.0-or-later
// Network lines behind the emulated UART, against a small TCP server written here: the telnet
// opening and the COM-PORT settings byte for byte, the purge when the port opens, 0xFF levels,
// and a connection that is lost.
#include "platform/host/lines/tcp_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "control/settings.h"
#include "link/measure_exchange.h"
#include "link/serial_driver.h"
#include "platform/host/net/telnet_com_port.h"
#include "platform/interrupts.h"
#include "platform/machine_control.h"
#include "platform/ports.h"
#include "platform/serial_machine.h"
#include "support/machine_fixture.h"
#include "support/network_peers.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

using namespace telnet;
using namespace std::chrono_literals;

// What a server's side of the connection has received, for the test thread to look at.
class Transcript {
 public:
  // Reads from `client` until the bytes received hold `pattern` after `from`; the index just
  // past it, or 0 when the connection ended first.
  size_t ReadUntil(NetSocket& client, const Bytes& pattern, size_t from = 0) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto start = bytes_.begin() + static_cast<long>(std::min(from, bytes_.size()));
        const auto found = std::search(start, bytes_.end(), pattern.begin(), pattern.end());
        if (found != bytes_.end())
          return static_cast<size_t>(found - bytes_.begin()) + pattern.size();
      }
      uint8_t buffer[256];
      const long got = client.Receive(buffer, sizeof buffer);
      if (got <= 0) return 0;
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_.insert(bytes_.end(), buffer, buffer + got);
    }
  }
  Bytes bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  Bytes bytes_;
};

void Send(NetSocket& client, const Bytes& bytes) {
  ASSERT_TRUE(client.SendAll(bytes.data(), bytes.size(), 5000));
}

Bytes Command(uint8_t code, Bytes value) {
  Bytes out;
  TelnetCodec::EncodeCommand(code, value.data(), value.size(), out);
  return out;
}

const Bytes kRequest = {0x9A, 0x99, 0x99, 0x19, 0xAA};  // 10 MHz, then the command

class TcpLine : public MachineFixture {};

TEST_F(TcpLine, Rfc2217OpeningSettingsAndPurgeThenLevels) {
  Transcript transcript;
  TestTcpServer server([&](NetSocket& client) {
    // A serial server's own opening, with options the line must refuse.
    Send(client, {kIac, kWill, 3, kIac, kWill, kEcho, kIac, kDo, 24, kIac, kDo, kBinary, kIac,
                  kWill, kBinary, kIac, kDo, kComPort});
    // The purge when the line connects is confirmed at once, the one when the port opens late.
    const Bytes purge = Command(kPurgeData, {kPurgeReceive});
    const Bytes confirmed = Command(kPurgeData + kServerOffset, {kPurgeReceive});
    const size_t connected = transcript.ReadUntil(client, purge);
    if (connected == 0) return;
    Send(client, confirmed);
    const size_t purged = transcript.ReadUntil(client, purge, connected);
    const size_t first = transcript.ReadUntil(client, {0xAA}, purged);
    if (purged == 0 || first == 0) return;
    // What the device had sent before the purge comes late, ahead of the confirmation; the
    // level after it is 0xFF, doubled.
    Bytes answer = {0x55, 0x66};
    answer.insert(answer.end(), confirmed.begin(), confirmed.end());
    answer.insert(answer.end(), {kIac, kIac});
    Send(client, answer);
    if (transcript.ReadUntil(client, {0xAA}, first) == 0) return;
    // A modem-state notification is not data.
    Bytes second = Command(107, {0x30});
    second.push_back(0x42);
    Send(client, second);
    transcript.ReadUntil(client, {0xEE});  // until the line goes
  });
  BootWithDevice(server.Address(true), MachineClock::kReal);
  EXPECT_EQ(ComPortDescription(2), server.Address(true));

  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 0);
  EXPECT_EQ(Settings.Level, 0xFF);
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 0);
  EXPECT_EQ(Settings.Level, 0x42);

  Bytes want = {kIac, kWill, kBinary, kIac, kDo,   kBinary, kIac, kWill, kComPort,  // the offer
                kIac, kDo,   3,       kIac, kDont, kEcho,   kIac, kWont, 24};       // answers
  for (const Bytes& part : {
           Command(kPurgeData, {kPurgeReceive}),       // on connecting
           Command(kSetBaudRate, {0, 0, 0x25, 0x80}),  // 9600 baud, as the UART is attached
           Command(kSetDataSize, {8}),
           Command(kSetParity, {kParityNone}),
           Command(kSetStopSize, {kStopOne}),
           Command(kSetControl, {kDtrOff}),
           Command(kSetControl, {kRtsOff}),
           Command(kSetControl, {kDtrOn}),  // the port opens: DTR on, RTS stays off
           Command(kPurgeData, {kPurgeReceive}),
           kRequest,
           kRequest,
       }) {
    want.insert(want.end(), part.begin(), part.end());
  }
  const Bytes got = transcript.bytes();
  EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(std::min(got.size(), want.size()))),
            want);
}

TEST_F(TcpLine, RawLineCarriesBytesAsTheyStandAndNothingFromBeforeTheOpen) {
  Transcript transcript;
  std::mutex mutex;
  std::condition_variable cv;
  bool early_sent = false;
  TestTcpServer server([&](NetSocket& client) {
    Send(client, {0x11, 0x22, 0x33});
    {
      std::lock_guard<std::mutex> lock(mutex);
      early_sent = true;
    }
    cv.notify_all();
    if (transcript.ReadUntil(client, {0xAA}) == 0) return;
    Send(client, {0xFF});
    transcript.ReadUntil(client, {0xEE});
  });
  ResetSerialMachine();
  ResetSettings();
  SetDefaultSettings();
  const HostResult attached = AttachComPort(2, server.Address(false));
  ASSERT_TRUE(attached.ok()) << HostMessage(attached);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return early_sent; }));
  }
  std::this_thread::sleep_for(100ms);  // the early bytes reach the line's reader
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  std::this_thread::sleep_for(50ms);  // long enough for queued bytes to pass the UART
  EXPECT_EQ(ReceiveHead.load(), ReceiveTail.load()) << "bytes from before the open arrived";

  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 0);
  EXPECT_EQ(Settings.Level, 0xFF);
  EXPECT_EQ(transcript.bytes(), kRequest);
  ClosePort();
}

// Which thread ran the COM2 handler, and on what.
std::atomic<std::thread::id> handler_thread;
std::atomic<int> handler_byte{-1};
void RecordHandlerThread(Registers&) {
  handler_byte = inportb(0x2F8);
  handler_thread = std::this_thread::get_id();
  outportb(0x20, 0x20);
}

// A server's one byte (0x42), sent once the test says go and then well into the halt that
// waits for it; the server then holds the connection until the line goes.
struct LateByte {
  std::mutex mutex;
  std::condition_variable cv;
  bool go = false;

  void Go() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      go = true;
    }
    cv.notify_all();
  }
  void Serve(NetSocket& client) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!cv.wait_for(lock, 5s, [&] { return go; })) return;
    }
    std::this_thread::sleep_for(100ms);  // well into the halt
    Send(client, {0x42});
    Transcript().ReadUntil(client, {0xEE});  // until the line goes
  }
};

// COM2 wired to `address` and opened, its handler RecordHandlerThread, and the BIOS tick masked
// so that only the line's byte ends a halt.
HostResult OpenRecordingCom2(const std::string& address) {
  ResetSerialMachine();
  ResetSettings();
  SetDefaultSettings();
  if (HostResult attached = AttachComPort(2, address); attached.failed()) return attached;
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  handler_thread = std::thread::id();
  handler_byte = -1;
  SetIntVec(0x0B, RecordHandlerThread);
  outportb(0x21, static_cast<uint8_t>(inportb(0x21) | 0x01));
  return {};
}

// A byte that ends a halt is read and delivered by the halted main line itself, with no other
// thread between the line and the handler.
TEST_F(TcpLine, HaltedMainLineTakesTheAnswerItself) {
  LateByte late;
  TestTcpServer server([&](NetSocket& client) { late.Serve(client); });
  const HostResult attached = OpenRecordingCom2(server.Address(false));
  ASSERT_TRUE(attached.ok()) << HostMessage(attached);
  late.Go();
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (handler_byte.load() < 0 && std::chrono::steady_clock::now() < give_up) Halt();
  outportb(0x21, static_cast<uint8_t>(inportb(0x21) & ~0x01));
  EXPECT_EQ(handler_byte.load(), 0x42);
  EXPECT_EQ(handler_thread.load(), std::this_thread::get_id());
  ClosePort();
}

// A line rewired while the main line halts on it: the halt goes on watching the new line (not
// a wait left on the old one's handle) and takes the new line's byte itself.
TEST_F(TcpLine, LineRewiredDuringAHaltIsTheOneTheHaltWatches) {
  LateByte late;
  TestTcpServer old_server([&](NetSocket& client) { Transcript().ReadUntil(client, {0xEE}); });
  TestTcpServer new_server([&](NetSocket& client) { late.Serve(client); });
  const HostResult attached = OpenRecordingCom2(old_server.Address(false));
  ASSERT_TRUE(attached.ok()) << HostMessage(attached);
  std::thread::id halted;
  std::atomic<bool> stop{false};
  std::thread main_line([&] {
    halted = std::this_thread::get_id();
    while (handler_byte.load() < 0 && !stop.load()) Halt();
  });
  std::this_thread::sleep_for(100ms);  // the main line sleeps in its halt
  const HostResult rewired_to = AttachComPort(2, new_server.Address(false));
  ASSERT_TRUE(rewired_to.ok()) << HostMessage(rewired_to);
  late.Go();
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (handler_byte.load() < 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  stop = true;
  outportb(0x21, static_cast<uint8_t>(inportb(0x21) & ~0x01));  // a halt that missed it ends
  main_line.join();
  EXPECT_EQ(handler_byte.load(), 0x42);
  EXPECT_EQ(handler_thread.load(), halted);
  ClosePort();
}

TEST_F(TcpLine, LostConnectionIsASilentLine) {
  for (const bool rfc2217 : {false, true}) {
    TestTcpServer server([&](NetSocket& client) {
      // A server that confirms no command: the line does not wait for its purges.
      if (rfc2217) {
        Send(client, {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort});
      }
      Transcript transcript;
      size_t at = 0;
      for (uint8_t level : {100, 101}) {
        at = transcript.ReadUntil(client, {0xAA}, at);
        if (at == 0) return;
        Send(client, {level});
      }
      // Then the server goes: the connection closes.
    });
    BootWithDevice(server.Address(rfc2217), MachineClock::kReal);
    for (uint8_t level : {100, 101}) {
      MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
      EXPECT_EQ(Settings.AbortFlag, 0) << rfc2217;
      EXPECT_EQ(Settings.Level, level) << rfc2217;
    }
    for (int i = 0; i < 2; ++i) {
      MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
      EXPECT_EQ(Settings.AbortFlag, 1) << rfc2217;
      EXPECT_EQ(Settings.Level, 101) << rfc2217;
    }
    TearDown();
  }
}

TEST_F(TcpLine, NoComPortCommandAfterTheServerTurnsTheOptionOff) {
  Transcript transcript;
  {
    TestTcpServer server([&](NetSocket& client) {
      Send(client, {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort});
      const size_t first = transcript.ReadUntil(client, {0xAA});
      if (first == 0) return;
      // The server turns COM-PORT off and answers; the line says WONT and goes on.
      Send(client, {kIac, kDont, kComPort, 100});
      if (transcript.ReadUntil(client, {0xAA}, first) == 0) return;
      Send(client, {101});
      transcript.ReadUntil(client, {0xEE});  // until the line goes
    });
    BootWithDevice(server.Address(true), MachineClock::kReal);
    for (uint8_t level : {100, 101}) {
      MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
      EXPECT_EQ(Settings.AbortFlag, 0);
      EXPECT_EQ(Settings.Level, level);
    }
    // The port closes (DTR off) and the line ends: as after a program's exit.
    OpenPort(2, 4800, 7, 2, 1);
    TearDown();
  }
  const Bytes got = transcript.bytes();
  const Bytes wont = {kIac, kWont, kComPort};
  const auto off = std::search(got.begin(), got.end(), wont.begin(), wont.end());
  ASSERT_NE(off, got.end());
  const Bytes command = {kIac, kSb, kComPort};
  EXPECT_EQ(std::search(off, got.end(), command.begin(), command.end()), got.end())
      << "a COM-PORT command after the option was turned off";
  const Bytes requests = {0x9A, 0x99, 0x99, 0x19, 0xAA, 0x9A, 0x99, 0x99, 0x19, 0xAA};
  EXPECT_EQ(Bytes(off + 3, got.end()), Bytes(requests.begin() + 5, requests.end()));
}

// What a line hands over, counted.
class CountingSink : public LineSink {
 public:
  void Received(const uint8_t*, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ += count;
  }
  void ReceivedAt(uint8_t, Nanos) override {}
  Nanos CharacterTime() const override { return 1041667; }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // Reads `line` as the machine's loop does, until `count` bytes came or five seconds passed.
  bool WaitFor(SerialLine& line, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (this->count() < count && std::chrono::steady_clock::now() < deadline) {
      if (line.ReadHandle() == -1) return false;
      line.ReadReady();  // takes what is there, without waiting
      std::this_thread::sleep_for(10ms);
    }
    return this->count() >= count;
  }

 private:
  std::mutex mutex_;
  size_t count_ = 0;
};

TEST(TcpLineCut, LineCountedAsCutDeliversNothingMore) {
  for (const bool rfc2217 : {false, true}) {
    std::mutex mutex;
    std::condition_variable cv;
    int step = 0;  // 1: the port is open; 2: the line is cut
    auto await = [&](int wanted) {
      std::unique_lock<std::mutex> lock(mutex);
      return cv.wait_for(lock, 30s, [&] { return step >= wanted; });
    };
    auto advance = [&](int to) {
      std::lock_guard<std::mutex> lock(mutex);
      step = to;
      cv.notify_all();
    };
    TestTcpServer server([&](NetSocket& client) {
      if (rfc2217) Send(client, {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort});
      if (!await(1)) return;
      Send(client, {0x11});
      // The server reads nothing from now on, yet its device goes on sending.
      if (!await(2)) return;
      const uint8_t junk[2] = {0x22, 0x33};
      client.SendAll(junk, sizeof junk, 1000);  // may fail: the line has gone
      await(3);
    });
    HostResult failure;
    std::unique_ptr<SerialLine> line = OpenTcpLine(server.Address(rfc2217), failure);
    ASSERT_NE(line, nullptr) << HostMessage(failure);
    CountingSink sink;
    line->Connect(&sink);
    line->ModemControl(0x01);
    advance(1);
    ASSERT_TRUE(sink.WaitFor(*line, 1));
    // Far more than the host's buffers and the line's 64 KiB hold.
    for (int i = 0; i < 8 << 20; ++i) line->CharacterWritten(0x55, 0, 0);
    advance(2);
    std::this_thread::sleep_for(300ms);  // time for the junk to arrive, were it taken
    EXPECT_FALSE(sink.WaitFor(*line, 2));
    EXPECT_EQ(sink.count(), 1u) << rfc2217;
    advance(3);
    line->Shutdown();
  }
}

TEST(TcpLineOpen, ErrorsNameTheAddressAndTheReason) {
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(FreeTcpPort());
  const struct {
    std::string wiring;
    const char* reason;
  } cases[] = {
      {refused, "refused"},
      {"rfc2217://127.0.0.1:" + std::to_string(FreeTcpPort()), "refused"},
      {"tcp:localhost", "is not HOST:PORT"},
      {"tcp:[::1:80", "[ADDRESS]:PORT"},
      {"rfc2217:localhost:80", "rfc2217://HOST:PORT"},
  };
  for (const auto& c : cases) {
    HostResult failure;
    EXPECT_EQ(OpenTcpLine(c.wiring, failure), nullptr) << c.wiring;
    const std::string error = HostMessage(failure);
    EXPECT_NE(error.find(c.wiring), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(TcpLineOpen, RefusalsTellTheKindsOfServerApart) {
  const struct {
    Bytes says;   // at once, after which it reads until the line goes; empty: nothing
    bool closes;  // closes the connection after saying it
    const char* reason;
  } cases[] = {
      // A raw port: no telnet at all, even when its device chatters.
      {{}, false, "no telnet answer within 5 s (a raw TCP port? then give tcp:HOST:PORT)"},
      {{0x41, 0x42}, false, "no telnet answer within 5 s (a raw TCP port?"},
      // Telnet, but no serial server.
      {{kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDont, kComPort},
       false,
       "the server speaks telnet but refuses the COM-PORT option"},
      {{kIac, kDo, kBinary, kIac, kWill, kBinary},
       false,
       "the server speaks telnet but did not agree within 5 s to the COM-PORT option"},
      // A server busy with another client takes the connection only to close it.
      {{'P', 'o', 'r', 't', ' ', 'i', 'n', ' ', 'u', 's', 'e', '\r', '\n'},
       true,
       "the server took the connection and closed it after saying \"Port in use\" (does it "
       "serve another client?)"},
      {{}, true, "the server took the connection and closed it (does it serve another client?)"},
  };
  // All at once, as three of them wait for the time limit.
  std::vector<std::unique_ptr<TestTcpServer>> servers;
  std::vector<std::string> errors(std::size(cases));
  std::vector<std::thread> opens;
  for (const auto& c : cases) {
    servers.push_back(std::make_unique<TestTcpServer>([&c](NetSocket& client) {
      Transcript transcript;
      // The line's offer is read first: a close with bytes unread would reset the connection,
      // and what the server said would be lost on the way.
      if (c.closes && !c.says.empty() && transcript.ReadUntil(client, {kIac, kWill, kComPort}) == 0)
        return;
      if (!c.says.empty()) Send(client, c.says);
      if (c.closes) return;
      transcript.ReadUntil(client, {0xEE});
    }));
    opens.emplace_back([&errors, i = opens.size(), address = servers.back()->Address(true)] {
      HostResult failure;
      errors[i] = OpenTcpLine(address, failure) != nullptr ? "opened" : HostMessage(failure);
    });
  }
  for (std::thread& open : opens) open.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NE(errors[i].find(servers[i]->Address(true) + ": " + cases[i].reason), std::string::npos)
        << errors[i];
  }
}

}  // namespace
