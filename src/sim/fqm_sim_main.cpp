// SPDX-License-Identifier: GPL-2.0-or-later
// fqm-sim: the simulated network tester on a pseudo-terminal (or a given tty, or a TCP port),
// so that the program's real serial and network paths can be tried without hardware.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "fqm_version.h"
#include "sim/sim_network.h"
#include "sim/tester.h"

namespace {

const char kUsage[] =
    "Usage: fqm-sim [options] [TTY]\n"
    "Serves the simulated network tester on a new pseudo-terminal (or on TTY, or on a TCP\n"
    "port) and prints what to give fqm (--com1 or --com2) on the first line.\n"
    "\n"
    "  --tcp [ADDR:]PORT  serve on a TCP port instead, one client at a time: another is\n"
    "                     closed at once (ADDR defaults to 127.0.0.1, loopback only; PORT 0\n"
    "                     takes a free one)\n"
    "  --rfc2217          with --tcp: speak telnet with the COM port option (RFC 2217)\n"
    "                     instead of the raw bytes\n"
    "  --variant NAME     the device under test and the tester's manner (default: filter)\n"
    "  --pace             answer at real 9600-baud timing\n"
    "  --seconds N        end after N seconds (default: until SIGTERM or SIGINT)\n"
    "  --unplug-after N   vanish after N answers, as an unplugged adapter (SIGUSR1: at once)\n"
    "  --help, -h         this text\n"
    "  --version          the version\n"
    "\n"
    "Variants (also for fqm --com1 sim:NAME):\n"
    "  filter             a band-pass filter near 10.7 MHz, 250 kHz wide at -6 dB\n"
    "  through            a through connection (0 dB)\n"
    "  open               the input open (the detector's noise floor)\n"
    "  silent             never answers\n"
    "  double             answers every request twice\n"
    "  silent-after:N     goes silent after N answers\n"
    "  late, late:MS      answers after 150 ms, or after MS milliseconds\n";

// 9600 baud, 8N1: ten bits a character.
constexpr int64_t kCharacterNs = 1041667;
constexpr int64_t kUnplugGraceNs = 50000000;

int signal_pipe[2] = {-1, -1};

void OnSignal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  if (write(signal_pipe[1], &byte, 1) < 0) {
    // Nothing to do: the loop looks at the pipe anyway.
  }
  errno = saved;
}

int64_t Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

bool ParseCount(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= 1000000000;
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

struct Outgoing {
  int64_t when;
  uint8_t byte;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "fqm-sim: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string variant_name;
  std::string tty;
  bool pace = false;
  long seconds = 0;
  long unplug_after = -1;
  std::string tcp;
  bool rfc2217 = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argument == "--version") {
      std::puts("fqm-sim " FQM_VERSION);
      return 0;
    } else if (argument == "--pace") {
      pace = true;
    } else if (argument == "--rfc2217") {
      rfc2217 = true;
    } else if (argument == "--tcp") {
      const char* v = value();
      if (v == nullptr) return Fail("--tcp needs [ADDR:]PORT (try --help)");
      tcp = v;
    } else if (argument == "--variant") {
      const char* v = value();
      if (v == nullptr) return Fail("--variant needs a name (try --help)");
      variant_name = v;
      if (variant_name.rfind("sim:", 0) == 0) variant_name = variant_name.substr(4);
    } else if (argument == "--seconds" || argument == "--unplug-after") {
      const char* v = value();
      long count = 0;
      if (v == nullptr || !ParseCount(v, count)) {
        return Fail(argument + " needs a whole number (try --help)");
      }
      (argument == "--seconds" ? seconds : unplug_after) = count;
    } else if (argument.rfind("--", 0) == 0 || !tty.empty()) {
      return Fail("unexpected argument " + argument + " (try --help)");
    } else {
      tty = argument;
    }
  }
  TesterVariant variant;
  std::string error;
  if (!ParseTesterVariant(variant_name, variant, error)) return Fail(error);
  if (rfc2217 && tcp.empty()) return Fail("--rfc2217 goes with --tcp (try --help)");
  if (!tcp.empty() && !tty.empty()) return Fail("give a TTY or --tcp, not both");

  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return Fail("cannot make a pipe");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGUSR1, SIGHUP}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int line = -1;
  int keep_slave = -1;
  std::string path;
  SimNetworkPort network;
  const bool networked = !tcp.empty();
  if (networked) {
    if (!network.Listen(tcp, rfc2217, error)) return Fail(error);
    path = network.Address();
  } else if (!tty.empty()) {
    line = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) return Fail("cannot open " + tty + ": " + std::strerror(errno));
    if (!isatty(line)) return Fail(tty + " is not a serial device (not a terminal)");
    MakeRaw(line);
    path = tty;
  } else {
    line = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0 || grantpt(line) != 0 || unlockpt(line) != 0 || ptsname(line) == nullptr) {
      return Fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    }
    path = ptsname(line);
    // Held open so that a client closing its end does not hang the line up, and raw so that
    // bytes pass unchanged before any client sets the line.
    keep_slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keep_slave >= 0) MakeRaw(keep_slave);
    fcntl(line, F_SETFL, fcntl(line, F_GETFL) | O_NONBLOCK);
  }
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);

  auto unplug = [&] {
    network.Close();
    if (line >= 0) close(line);
    if (keep_slave >= 0) close(keep_slave);
    line = keep_slave = -1;
  };
  auto line_handle = [&] { return networked ? network.WaitHandle() : line; };
  auto send = [&](uint8_t byte) {
    if (networked) {
      network.Send(byte);
    } else if (line >= 0 && write(line, &byte, 1) < 0 && errno != EAGAIN) {
      unplug();
    }
  };

  SimTester tester(variant);
  std::deque<Outgoing> outgoing;
  int64_t last_arrival = 0;
  long answers = 0;
  int64_t unplug_at = 0;
  const int64_t end = seconds > 0 ? Now() + seconds * 1000000000LL : 0;
  for (;;) {
    const int64_t now = Now();
    if (end != 0 && now >= end) break;
    while (!outgoing.empty() && outgoing.front().when <= now) {
      send(outgoing.front().byte);
      outgoing.pop_front();
    }
    // The last answers get a moment to be read: a pseudo-terminal that hangs up drops what its
    // other end has not read yet.
    if (unplug_after >= 0 && answers >= unplug_after && outgoing.empty() && line_handle() >= 0) {
      if (unplug_at == 0) unplug_at = now + kUnplugGraceNs;
      if (now >= unplug_at) unplug();
    }

    int64_t wake = end;
    if (unplug_at != 0 && line_handle() >= 0 && (wake == 0 || unplug_at < wake)) wake = unplug_at;
    if (!outgoing.empty() && (wake == 0 || outgoing.front().when < wake)) {
      wake = outgoing.front().when;
    }
    timespec timeout{};
    if (wake != 0) {
      const int64_t wait = wake > now ? wake - now : 0;
      timeout.tv_sec = static_cast<time_t>(wait / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait % 1000000000);
    }
    // A negative descriptor is passed over by poll.
    pollfd fds[3] = {{signal_pipe[0], POLLIN, 0},
                     {line_handle(), POLLIN, 0},
                     {networked ? network.BusyHandle() : -1, POLLIN, 0}};
    const int ready = ppoll(fds, 3, wake != 0 ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) return Fail(std::string("poll: ") + std::strerror(errno));
    if (ready <= 0) continue;
    if ((fds[2].revents & POLLIN) != 0 && network.TurnAway()) {
      std::fprintf(stderr, "fqm-sim: another client was turned away: one client at a time\n");
    }

    if (fds[0].revents & POLLIN) {
      char number = 0;
      bool stop = false;
      while (read(signal_pipe[0], &number, 1) == 1) {
        if (number == SIGUSR1) {
          unplug();
          outgoing.clear();
        } else {
          stop = true;
        }
      }
      if (stop) break;
    }
    if (fds[1].fd < 0 || line_handle() < 0) continue;
    Bytes data;
    if (networked && fds[1].revents != 0) {
      if (network.OnReadable(data) != SimNetworkPort::Event::kNone) {
        // A new client, or the last one gone: nothing half-said carries over.
        tester.ForgetPartialRequest();
        outgoing.clear();
      }
    } else if (fds[1].revents & POLLIN) {
      uint8_t buffer[256];
      const ssize_t count = read(line, buffer, sizeof buffer);
      if (count > 0) data.assign(buffer, buffer + count);
    } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The tty has gone: nothing more to serve.
      unplug();
    }
    const int64_t received = Now();
    for (const uint8_t byte : data) {
      // Paced: each byte needs its character time on the line before it has arrived.
      int64_t arrival = received;
      if (pace) {
        arrival = (last_arrival > received ? last_arrival : received) + kCharacterNs;
        last_arrival = arrival;
      }
      const TesterAnswer answer = tester.Receive(byte);
      if (answer.count == 0 || (unplug_after >= 0 && answers >= unplug_after)) continue;
      ++answers;
      int64_t when = arrival + answer.delay_ns + (pace ? kCharacterNs : 0);
      for (int b = 0; b < answer.count; ++b) {
        outgoing.push_back({when, answer.bytes[b]});
        if (pace) when += kCharacterNs;
      }
    }
  }
  unplug();
  return 0;
}
