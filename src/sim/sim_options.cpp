// SPDX-License-Identifier: GPL-2.0-or-later
// fqm-sim's command line.
#include "sim/sim_options.h"

#include <cerrno>
#include <cstdlib>

// Turns the command line into a SimOptions in one pass, then checks what depends on several
// arguments together. Those checks wait until the loop is done, so options may come in any order.
// Nothing is opened here; the first problem found ends parsing with its reason in the error text.
const char kSimUsage[] =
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

namespace {

// The whole text must be a number: "12x" fails because the end pointer stops at the x, and an
// empty text because it never moves. errno is cleared first since strtol sets it only on overflow.
// The upper limit also keeps seconds times 1000000000 within 64 bits, at most 10^18.
bool ParseCount(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= 1000000000;
}

}  // namespace

bool ParseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error) {
  std::string variant_name;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Steps i onto the value, so the loop does not take it for an argument of its own. At the end
    // of the line it yields null and leaves i alone.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (argument == "--help" || argument == "-h") {
      // Returns at once: later arguments are not looked at and the checks after the loop are
      // skipped, though an error in an earlier argument has already won.
      options.help = true;
      return true;
    } else if (argument == "--version") {
      options.version = true;
      return true;
    } else if (argument == "--pace") {
      options.pace = true;
    } else if (argument == "--rfc2217") {
      options.rfc2217 = true;
    } else if (argument == "--tcp") {
      const char* v = value();
      if (v == nullptr) {
        error = "--tcp needs [ADDR:]PORT (try --help)";
        return false;
      }
      options.tcp = v;
    } else if (argument == "--variant") {
      const char* v = value();
      if (v == nullptr) {
        error = "--variant needs a name (try --help)";
        return false;
      }
      variant_name = v;
      // Accepts the spelling used for fqm as well: "sim:late:200" becomes "late:200".
      if (variant_name.rfind("sim:", 0) == 0) variant_name = variant_name.substr(4);
    } else if (argument == "--seconds" || argument == "--unplug-after") {
      const char* v = value();
      long count = 0;
      if (v == nullptr || !ParseCount(v, count)) {
        error = argument + " needs a whole number (try --help)";
        return false;
      }
      (argument == "--seconds" ? options.seconds : options.unplug_after) = count;
    } else if (argument.rfind("--", 0) == 0 || !options.tty.empty()) {
      // A second plain argument ends up here too, because the first has already filled tty.
      error = "unexpected argument " + argument + " (try --help)";
      return false;
    } else {
      options.tty = argument;
    }
  }
  // Runs even without --variant; the name is then still empty, which selects the filter.
  if (!ParseTesterVariant(variant_name, options.variant, error)) return false;
  if (options.rfc2217 && options.tcp.empty()) {
    error = "--rfc2217 goes with --tcp (try --help)";
    return false;
  }
  if (!options.tcp.empty() && !options.tty.empty()) {
    error = "give a TTY or --tcp, not both";
    return false;
  }
  return true;
}
