// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/network_peers.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <sstream>

#ifndef _WIN32
#include "support/virtual_display.h"

namespace {

// Provides two kinds of far end: ser2net as a child process, and a one-connection server on a
// thread of this process. The Ser2net constructor writes a configuration, forks and polls until
// the port listens, and Stop ends the process and collects it. TestTcpServer listens before its
// thread starts, and its destructor shuts both sockets down and then joins. `mutex_` guards the
// pointer through which the destructor reaches the thread's client.
std::string Ser2netProgram() {
  std::string program = FindProgram("ser2net");
  if (program.empty() && access("/usr/sbin/ser2net", X_OK) == 0) program = "/usr/sbin/ser2net";
  return program;
}

// Waits for `pid` to end, `seconds` at most; false when it still runs.
bool Reap(int pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // This also collects the exit status, so no zombie stays behind. A waitpid error counts as
    // still running and uses up the full time.
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

Ser2net::Ser2net(const std::string& device, Mode mode) {
  const std::string program = Ser2netProgram();
  if (program.empty()) {
    why_not_ = "ser2net is not installed (tools/install-deps.sh installs it)";
    return;
  }
  const uint16_t port = FreeTcpPort();
  const bool telnet = mode == Mode::kRfc2217;
  WriteFile(dir_.File("ser2net.yaml"),
            "%YAML 1.1\n---\nconnection: &tester\n  accepter: " +
                std::string(telnet ? "telnet(rfc2217),tcp," : "tcp,") + "127.0.0.1," +
                std::to_string(port) + "\n  connector: serialdev," + device +
                ",9600n81,local\n  options:\n    kickolduser: true\n    chardelay: false\n");
  const std::string config = dir_.File("ser2net.yaml");
  const std::string log = dir_.File("ser2net.log");
  const std::string pid_file = dir_.File("ser2net.pid");
  // Taken before the fork, since getpid in the child gives the child's own number.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    EndWithTheTest(parent);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    // -n: in the foreground; -u: no lock files for the device.
    execl(program.c_str(), program.c_str(), "-n", "-u", "-c", config.c_str(), "-P",
          pid_file.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and buffered output inherited
    // from the test.
    _exit(127);
  }
  pid_ = pid;
  // Up to 500 rounds of 10 ms, about five seconds.
  for (int i = 0; i < 500 && !IsListening(port); ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      // The child has been collected, so its number may be reused and Stop must not signal it.
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (pid_ < 0 || !IsListening(port)) {
    Stop();
    why_not_ = "ser2net did not start listening: " + ReadFile(log);
    return;
  }
  address_ = std::string(telnet ? "rfc2217://" : "tcp:") + "127.0.0.1:" + std::to_string(port);
}

void Ser2net::Stop() {
  // The exchange hands the number to one caller only, so Stop on another thread and the destructor
  // cannot both signal it.
  const int pid = pid_.exchange(-1);
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!Reap(pid, 5)) {
    kill(pid, SIGKILL);
    Reap(pid, 5);
  }
  // A negative number addresses the process group, so helpers left in it end too; without such a
  // group the call just fails.
  kill(-pid, SIGKILL);
}

#endif  // _WIN32

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

TestTcpServer::TestTcpServer(Serve serve) {
  HostResult failure;
  listener_ = NetSocket::Listen({"127.0.0.1", "0"}, failure);
  // Read before the thread starts, so port() is settled once the constructor returns.
  port_ = listener_.LocalPort();
  thread_ = std::thread([this, serve = std::move(serve)] {
    HostResult why;
    NetSocket client = listener_.Accept(why);
    if (!client.valid()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      client_ = &client;
    }
    serve(client);
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared under the lock while `client` still exists, so the destructor cannot reach a socket
    // that is gone.
    client_ = nullptr;
  });
}

TestTcpServer::~TestTcpServer() {
  listener_.ShutdownBoth();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ != nullptr) client_->ShutdownBoth();
  }
  if (thread_.joinable()) thread_.join();
}

std::string TestTcpServer::Address(bool rfc2217) const {
  return std::string(rfc2217 ? "rfc2217://" : "tcp:") + "127.0.0.1:" + std::to_string(port_);
}

uint16_t FreeTcpPort() {
  HostResult failure;
  const NetSocket probe = NetSocket::Listen({"127.0.0.1", "0"}, failure);
  return probe.LocalPort();
}

#ifndef _WIN32
bool IsListening(uint16_t port) {
  char wanted[8];
  // Port 8080 gives ":1F90", the way the kernel's tables end a local address.
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(ReadFile(table));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // State 0A is a listening socket. The table's heading line fails this test and needs no
      // skipping.
      if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) {
        return true;
      }
    }
  }
  return false;
}
#endif  // _WIN32
