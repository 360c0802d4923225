// SPDX-License-Identifier: GPL-2.0-or-later
// The far ends of network serial lines for tests: Debian's serial server (ser2net) started on
// 127.0.0.1 in front of a device path, and a small TCP server whose conversation a test writes.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/net/net_socket.h"
#include "support/test_support.h"

#ifndef _WIN32
// ser2net serving `device` (a pseudo-terminal's path, say) at 9600 8N1 on a free port of
// 127.0.0.1, raw or as a telnet server with the COM-PORT option.
class Ser2net {
 public:
  enum class Mode { kRaw, kRfc2217 };
  Ser2net(const std::string& device, Mode mode);
  ~Ser2net() { Stop(); }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  // False, with the reason, when ser2net is not installed or did not start listening.
  bool available() const { return pid_.load() > 0; }
  const std::string& why_not() const { return why_not_; }
  // What to give fqm: "tcp:127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
  const std::string& address() const { return address_; }
  int pid() const { return pid_.load(); }
  // Ends the server, as a serial server that goes away (from any thread).
  void Stop();

 private:
  TempDir dir_;
  std::atomic<int> pid_{-1};
  std::string address_;
  std::string why_not_;
};

#endif  // _WIN32

// A TCP server on 127.0.0.1 for one connection, which `serve` holds on a thread of its own; the
// connection closes when `serve` returns.
class TestTcpServer {
 public:
  using Serve = std::function<void(pc::NetSocket& client)>;
  explicit TestTcpServer(Serve serve);
  ~TestTcpServer();
  TestTcpServer(const TestTcpServer&) = delete;
  TestTcpServer& operator=(const TestTcpServer&) = delete;

  uint16_t port() const { return port_; }
  // "tcp:127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
  std::string Address(bool rfc2217) const;

 private:
  pc::NetSocket listener_;
  uint16_t port_ = 0;
  std::mutex mutex_;
  pc::NetSocket* client_ = nullptr;  // while `serve` holds it
  std::thread thread_;
};

// A port of 127.0.0.1 that nothing listens on just now.
uint16_t FreeTcpPort();
#ifndef _WIN32
// True when something listens on TCP `port` of this machine.
bool IsListening(uint16_t port);
#endif  // _WIN32
