// SPDX-License-Identifier: GPL-2.0-or-later
// fqm-sim: the simulated network tester on a pseudo-terminal (or a given tty, or a TCP port),
// so that the program's real serial and network paths can be tried without hardware. Parse
// (sim_options), open the line, serve on it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "fqm_version.h"
#include "platform/host/system/host_result.h"
#include "sim/sim_network.h"
#include "sim/sim_options.h"
#include "sim/tester.h"

// The stand-in's network seam, which fqm-sim shares.
using namespace pc;

namespace {

// 9600 baud, 8N1: ten bits a character.
constexpr int64_t kCharacterNs = 1041667;
constexpr int64_t kUnplugGraceNs = 50000000;
// Paced, the last stretch before an answer byte is due is waited out on the clock, not in
// poll: a wake-up from poll comes tens of microseconds late, a UART's byte does not.
constexpr int64_t kPacedLeadNs = 150000;

int signal_pipe[2] = {-1, -1};

void OnSignal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  if (write(signal_pipe[1], &byte, 1) < 0) {
    // Nothing to do: the loop looks at the pipe anyway.
  }
  errno = saved;
}

// The signals that end the program or unplug the line arrive through a pipe, as bytes.
bool CatchSignals() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGUSR1, SIGHUP}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

int64_t Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void MakeRaw(int fd) {
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return;
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  tcsetattr(fd, TCSANOW, &settings);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "fqm-sim: %s\n", message.c_str());
  return 2;
}

// What fqm-sim serves on: a tty (a given one or a new pseudo-terminal) or a TCP port.
class SimLine {
 public:
  ~SimLine() { Unplug(); }

  bool Open(const SimOptions& options, std::string& error) {
    networked_ = !options.tcp.empty();
    if (networked_) {
      if (!network_.Listen(options.tcp, options.rfc2217, error)) return false;
      path_ = network_.Address();
      return true;
    }
    if (!options.tty.empty()) {
      tty_ = open(options.tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (tty_ < 0) {
        error = HostMessage(HostErrno(HostOp::kOpen, options.tty, errno));
        return false;
      }
      if (!isatty(tty_)) {
        error = options.tty + " is not a serial device (not a terminal)";
        return false;
      }
      MakeRaw(tty_);
      path_ = options.tty;
      return true;
    }
    tty_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_ < 0 || grantpt(tty_) != 0 || unlockpt(tty_) != 0 || ptsname(tty_) == nullptr) {
      error = HostMessage(HostErrno(HostOp::kOpen, "a pseudo-terminal", errno));
      return false;
    }
    path_ = ptsname(tty_);
    // Held open so that a client closing its end does not hang the line up, and raw so that
    // bytes pass unchanged before any client sets the line.
    keep_slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keep_slave_ >= 0) MakeRaw(keep_slave_);
    fcntl(tty_, F_SETFL, fcntl(tty_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  const std::string& path() const { return path_; }
  // What to wait on for bytes; -1 once the line is gone.
  int WaitHandle() const { return networked_ ? network_.WaitHandle() : tty_; }
  // Where further clients knock while one is served; -1 for none.
  int BusyHandle() const { return networked_ ? network_.BusyHandle() : -1; }
  bool TurnAway() { return network_.TurnAway(); }

  void Send(uint8_t byte) {
    if (networked_) {
      network_.Send(byte);
    } else if (tty_ >= 0 && write(tty_, &byte, 1) < 0 && errno != EAGAIN) {
      Unplug();
    }
  }

  // WaitHandle is ready (`events` as poll said): the bytes for the tester go to `data`. True
  // when a client came or went, so that nothing half-said carries over.
  bool Read(short events, Bytes& data) {
    if (networked_) {
      return events != 0 && network_.OnReadable(data) != SimNetworkPort::Event::kNone;
    }
    if (events & POLLIN) {
      uint8_t buffer[256];
      const ssize_t count = read(tty_, buffer, sizeof buffer);
      if (count > 0) data.assign(buffer, buffer + count);
    } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
      Unplug();  // the tty has gone: nothing more to serve
    }
    return false;
  }

  // Gone, as an unplugged adapter: the tty closed, or the port with its client.
  void Unplug() {
    network_.Close();
    if (tty_ >= 0) close(tty_);
    if (keep_slave_ >= 0) close(keep_slave_);
    tty_ = keep_slave_ = -1;
  }

 private:
  bool networked_ = false;
  int tty_ = -1;
  int keep_slave_ = -1;
  SimNetworkPort network_;
  std::string path_;
};

// The tester behind the line, with its answers timed and the ways the program ends.
class SimServer {
 public:
  SimServer(const SimOptions& options, SimLine& line)
      : options_(options),
        line_(line),
        tester_(options.variant),
        end_(options.seconds > 0 ? Now() + options.seconds * 1000000000LL : 0) {}

  // Until the time is up or a signal ends it: 0, or 2 when waiting failed.
  int Serve() {
    for (;;) {
      const int64_t now = Now();
      if (end_ != 0 && now >= end_) return 0;
      if (SendSoon(now)) continue;
      SendDue(now);
      UnplugWhenAnswered(now);
      // A negative descriptor is passed over by poll.
      pollfd fds[3] = {{signal_pipe[0], POLLIN, 0},
                       {line_.WaitHandle(), POLLIN, 0},
                       {line_.BusyHandle(), POLLIN, 0}};
      const int64_t wake = NextWake(now);
      timespec timeout{};
      timeout.tv_sec = static_cast<time_t>(wake / 1000000000);
      timeout.tv_nsec = static_cast<long>(wake % 1000000000);
      const int ready = ppoll(fds, 3, wake >= 0 ? &timeout : nullptr, nullptr);
      if (ready < 0 && errno != EINTR) return Fail(std::string("poll: ") + std::strerror(errno));
      if (ready <= 0) continue;
      if ((fds[2].revents & POLLIN) != 0 && line_.TurnAway()) {
        std::fprintf(stderr, "fqm-sim: another client was turned away: one client at a time\n");
      }
      if ((fds[0].revents & POLLIN) != 0 && TakeSignals()) return 0;
      if (fds[1].fd < 0 || line_.WaitHandle() < 0) continue;
      Bytes data;
      if (line_.Read(fds[1].revents, data)) {
        tester_.ForgetPartialRequest();
        outgoing_.clear();
      }
      Answer(data);
    }
  }

 private:
  struct Outgoing {
    int64_t when;
    uint8_t byte;
  };

  bool Unplugging() const {
    return options_.unplug_after >= 0 && answers_ >= options_.unplug_after;
  }

  // Paced, with a byte due within the lead: waits for it on the clock and says so.
  bool SendSoon(int64_t now) {
    if (!options_.pace || outgoing_.empty()) return false;
    const int64_t due = outgoing_.front().when;
    if (due <= now || due - now > kPacedLeadNs) return false;
    while (Now() < due) {
    }
    return true;
  }

  void SendDue(int64_t now) {
    while (!outgoing_.empty() && outgoing_.front().when <= now) {
      line_.Send(outgoing_.front().byte);
      outgoing_.pop_front();
    }
  }

  // The last answers get a moment to be read: a pseudo-terminal that hangs up drops what its
  // other end has not read yet.
  void UnplugWhenAnswered(int64_t now) {
    if (!Unplugging() || !outgoing_.empty() || line_.WaitHandle() < 0) return;
    if (unplug_at_ == 0) unplug_at_ = now + kUnplugGraceNs;
    if (now >= unplug_at_) line_.Unplug();
  }

  // How long to wait from `now` for something to do by itself; -1 for no limit.
  int64_t NextWake(int64_t now) const {
    int64_t wake = end_;
    if (unplug_at_ != 0 && line_.WaitHandle() >= 0 && (wake == 0 || unplug_at_ < wake)) {
      wake = unplug_at_;
    }
    if (!outgoing_.empty()) {
      const int64_t due = outgoing_.front().when - (options_.pace ? kPacedLeadNs : 0);
      if (wake == 0 || due < wake) wake = due;
    }
    if (wake == 0) return -1;
    return wake > now ? wake - now : 0;
  }

  // SIGUSR1 unplugs the line; the others end the program: true.
  bool TakeSignals() {
    char number = 0;
    bool stop = false;
    while (read(signal_pipe[0], &number, 1) == 1) {
      if (number == SIGUSR1) {
        line_.Unplug();
        outgoing_.clear();
      } else {
        stop = true;
      }
    }
    return stop;
  }

  void Answer(const Bytes& data) {
    const int64_t received = Now();
    for (const uint8_t byte : data) {
      // Paced: each byte needs its character time on the line before it has arrived.
      int64_t arrival = received;
      if (options_.pace) {
        arrival = (last_arrival_ > received ? last_arrival_ : received) + kCharacterNs;
        last_arrival_ = arrival;
      }
      const TesterAnswer answer = tester_.Receive(byte);
      if (answer.count == 0 || Unplugging()) continue;
      ++answers_;
      int64_t when = arrival + answer.delay_ns + (options_.pace ? kCharacterNs : 0);
      for (int b = 0; b < answer.count; ++b) {
        outgoing_.push_back({when, answer.bytes[b]});
        if (options_.pace) when += kCharacterNs;
      }
    }
  }

  const SimOptions& options_;
  SimLine& line_;
  SimTester tester_;
  const int64_t end_;
  std::deque<Outgoing> outgoing_;
  int64_t last_arrival_ = 0;
  long answers_ = 0;
  int64_t unplug_at_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  if (!ParseSimOptions(argc, argv, options, error)) return Fail(error);
  if (options.help) {
    std::fputs(kSimUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("fqm-sim " FQM_VERSION);
    return 0;
  }
#ifdef __linux__
  // Answers leave when they are due: the default slack of timed waits (50 us) would make
  // every paced answer late by up to that much.
  prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
  if (!CatchSignals()) return Fail("cannot make a pipe");
  SimLine line;
  if (!line.Open(options, error)) return Fail(error);
  std::printf("%s\n", line.path().c_str());
  std::fflush(stdout);
  return SimServer(options, line).Serve();
}
