// SPDX-License-Identifier: GPL-2.0-or-later
// The wiring of a run: command line, ports file, and the question when an open port has none.
#include "platform/port_wiring.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/dos.h"
#include "platform/dos/console.h"
#include "platform/dos/cp437.h"
#include "platform/host/lines/port_list.h"
#include "platform/host/lines/ports_file.h"
#include "platform/host/system/terminal_text.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"
#include "platform/port_chooser.h"
#include "platform/serial_machine.h"

namespace pc {

namespace {

// The stand-in's own words, each whole; {port}, {wiring} and {number} are filled in.
constexpr const char* kSimulatedTester = TrMark("Simulated tester (no hardware)");
constexpr const char* kSimulatedDetail = TrMark(
    "The built-in simulated tester answers as a band-pass filter would: for trying the "
    "program without the hardware.");
constexpr const char* kUsbAdapter = TrMark("USB serial adapter");
constexpr const char* kHeaderUart = TrMark("UART on the board's header");
constexpr const char* kBuiltInUart = TrMark("Built-in serial port");
constexpr const char* kDidNotAnswerReason = TrMark(
    "At the last run the tester did not answer on {wiring}. Check that it is switched on "
    "and connected, and choose the port its cable is plugged into.");
constexpr const char* kDidNotAnswerSaved = TrMark(
    "fqm: the tester did not answer on {port}, which is wired to {wiring}: check that it "
    "is switched on and connected, or choose the port it is on with the desktop menu's "
    "\"Choose the tester's port\" or with fqm --choose-port");
constexpr const char* kDidNotAnswerGiven = TrMark(
    "fqm: the tester did not answer on {port}, which --com{number} wired to {wiring}: "
    "check that it is switched on and connected, or give the port it is on with "
    "--com{number}");
// How the system's abort after a failed exchange starts on its text screen.
constexpr const char* kAbortSign = "Abbruch durch Daten";

std::string Filled(std::string text, const std::string& name, const std::string& value) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
    text.replace(at, name.size(), value);
    at += value.size();
  }
  return text;
}

// A line that may hold names and errors from outside: shown with their control characters
// made visible.
void Say(const std::string& line) {
  const std::string text = TerminalText(line, kTerminalLineLimit);
  std::fprintf(stderr, "%s\n", text.c_str());
  AddExitReport(text);
}

std::string Cp437(const std::string& utf8) {
  bool lossy = false;
  return Utf8ToCp437(utf8, lossy);
}

bool IsSim(const std::string& wiring) {
  return wiring == "sim" || wiring.rfind("sim:", 0) == 0;
}

// Whether `port` is the wiring in force, by its stable name or its node.
bool InForce(const PortInfo& port, const std::string& in_force) {
  return !in_force.empty() && (in_force == port.name || in_force == port.node);
}

// A port as the chooser shows it: what it is, its serial number and node; its stable name and,
// where this user may not open it, why and the fix.
ChooserEntry EntryFor(const PortInfo& port, const std::string& in_force) {
  ChooserEntry entry;
  entry.key = port.name;
  std::string what = port.friendly;
  if (what.empty()) {
    what = port.product.rfind(port.manufacturer, 0) == 0 || port.manufacturer.empty()
               ? port.product
               : port.manufacturer + (port.product.empty() ? "" : " " + port.product);
  }
  if (what.empty()) what = Tr(port.usb ? kUsbAdapter : port.header ? kHeaderUart : kBuiltInUart);
  entry.what = Cp437(what);
  entry.serial = Cp437(port.serial);
  const size_t slash = port.node.find_last_of("/\\");
  entry.node = Cp437(slash == std::string::npos ? port.node : port.node.substr(slash + 1));
  entry.current = InForce(port, in_force);
  entry.no_access = !port.may_open;
  entry.detail = Cp437(port.name + (port.may_open ? "" : ": " + AccessAdvice(port)));
  return entry;
}

std::vector<ChooserEntry> Entries(const std::vector<PortInfo>& ports, const std::string& in_force) {
  std::vector<ChooserEntry> entries;
  for (const PortInfo& port : ports) entries.push_back(EntryFor(port, in_force));
  // The simulated tester always has its entry, last.
  ChooserEntry sim;
  sim.key = "sim";
  sim.what = Cp437(Tr(kSimulatedTester));
  sim.current = in_force == "sim";
  sim.detail = Cp437(Tr(kSimulatedDetail));
  entries.push_back(sim);
  return entries;
}

// Where the mark starts: on the wiring in force where it is listed, else on the first port
// with a connector, never on a built-in UART (most machines report one that has none), else on
// the simulated tester.
std::string FirstMarked(const std::vector<PortInfo>& ports, const std::string& in_force) {
  for (const PortInfo& port : ports) {
    if (InForce(port, in_force)) return port.name;
  }
  for (const PortInfo& port : ports) {
    if (HasConnector(port)) return port.name;
  }
  return "sim";
}

// Headless and not wired, with adapters present: which they are and how to wire one.
void SayHowToWire(int number, const std::vector<PortInfo>& ports) {
  std::string names;
  for (const PortInfo& port : ports) {
    names += (names.empty() ? "" : ", ") + TerminalText(port.name);
  }
  const std::string port = "COM" + std::to_string(number);
  Say(
      Tr("fqm: %s is not wired, so the simulated tester answers; serial ports here: %s; wire one "
         "with --com%s PORT for a run, or choose one for good with fqm --choose-port in a window",
         {port, names, std::to_string(number)}));
}

// Asks in the window until a usable wiring is chosen or the user leaves with Esc, `reason`
// (UTF-8, "" for none) under the list; true when the port was wired anew. `attached`: the
// port is wired to something other than the simulated tester now, which Esc replaces with it.
bool Choose(WiringState& wiring, int number, const std::string& reason, bool attached) {
  const int index = number - 1;
  const std::string in_force = wiring.in_force[index];
  std::string marked = FirstMarked(ListPorts(), in_force);
  const ChooserListing listing = [&in_force] { return Entries(ListPorts(), in_force); };
  std::string note = reason;
  for (;;) {
    const std::string chosen = RunPortChooser(number, listing, marked, Cp437(note));
    if (chosen.empty()) {
      // This run only: the simulated tester, nothing saved.
      if (!attached) return false;
      AttachComPort(number, "sim");
      wiring.com[index] = "sim";
      return true;
    }
    // The port wired already (the one asked for again) stays as it is: opened a second time it
    // would be in use by this very program.
    const bool same =
        attached && (chosen == wiring.com[index] || SameComDevice(chosen, wiring.com[index]));
    if (const HostResult attached_now = same ? HostResult{} : AttachComPort(number, chosen);
        attached_now.failed()) {
      note = HostMessage(attached_now);
      marked = chosen;
      Say("fqm: COM" + std::to_string(number) + ": " + note);
      continue;
    }
    wiring.com[index] = chosen;
    wiring.chosen[index] = true;
    if (const HostResult saved = SavePortWiring(number, chosen, IsSim(chosen) ? "" : kChosenNote);
        saved.failed()) {
      Say(Tr("fqm: COM%s is wired to %s for this run, but the choice is not saved: %s",
             {std::to_string(number), chosen, HostMessage(saved)}));
    }
    return true;
  }
}

// Whether the port of `index`, opened now without wiring (or with a chosen one that did not
// answer last time), is wired by the chooser (see WatchPortOpens).
bool WiringAtOpen(WiringState& wiring, int index, bool window) {
  if (index < 0 || index > 1 || !(wiring.open[index] || wiring.ask[index])) return false;
  const bool ask = wiring.ask[index];
  wiring.open[index] = wiring.ask[index] = false;
  if (ask) {
    return window && Choose(wiring, index + 1,
                            Filled(Tr(kDidNotAnswerReason), "{wiring}", wiring.com[index]), true);
  }
  const std::vector<PortInfo> ports = ListPorts();
  bool connectors = false;
  for (const PortInfo& port : ports) connectors = connectors || HasConnector(port);
  // Built-in UARTs alone do not ask: most machines report one that has no connector.
  if (!connectors && !wiring.ask_again) return false;
  if (!window) {
    if (!ports.empty()) SayHowToWire(index + 1, ports);
    return false;
  }
  return Choose(wiring, index + 1, "", false);
}

// At the way out: where the run ended because the tester did not answer (the system's abort
// text on its screen), which port that was and how to choose another; a wiring the chooser
// saved is marked, so that the next run in a window asks again.
void ReportUnanswered() {
  Machine& machine = CurrentMachine();
  const WiringState& wiring = machine.wiring;
  if (wiring.opened < 0) return;
  {
    std::lock_guard<std::mutex> lock(machine.console.mutex);
    if (machine.console.screen_text.find(kAbortSign) == std::string::npos) return;
  }
  const std::string& wired = wiring.com[wiring.opened];
  if (IsSim(wired)) return;
  const std::string number = std::to_string(wiring.opened + 1);
  std::string text = Tr(wiring.given[wiring.opened] ? kDidNotAnswerGiven : kDidNotAnswerSaved);
  text =
      Filled(Filled(Filled(text, "{port}", "COM" + number), "{number}", number), "{wiring}", wired);
  Say(text);
  if (wiring.chosen[wiring.opened] && !wiring.given[wiring.opened]) {
    SavePortWiring(wiring.opened + 1, wired, kUnansweredNote);
  }
}

// The program opened COM `index` (reported by the board before the write that opens it goes
// on): a port without wiring may be wired now, before its first byte goes out.
void PortOpened(Machine& machine, int index) {
  WiringState& wiring = machine.wiring;
  if (WiringAtOpen(wiring, index, wiring.window) && wiring.rewired != nullptr) {
    wiring.rewired(machine);
  }
  if (std::exchange(wiring.open_noted, true)) return;
  wiring.opened = index;
  const int other = 1 - index;
  if (!wiring.given[other] || wiring.given[index]) return;
  SayNoteFormatted(Tr("--com%d %s is not used: the configuration uses COM%d (%s)"), other + 1,
                   wiring.com[other].c_str(), index + 1, wiring.com[index].c_str());
}

}  // namespace

void DecideWiring(std::string com[2], const bool given[2], bool choose_port) {
  const PortsFile saved = LoadPortsFile(CheckComWiring);
  WiringState& wiring = CurrentMachine().wiring;
  wiring = WiringState{};
  wiring.file = saved.path;
  wiring.ask_again = choose_port;
  for (const std::string& problem : saved.problems) Say(problem);
  for (int index = 0; index < 2; ++index) {
    wiring.given[index] = given[index];
    wiring.in_force[index] = given[index] ? com[index] : saved.wiring[index];
    if (!given[index] && !saved.wiring[index].empty() && !choose_port) {
      com[index] = saved.wiring[index];
      wiring.saved[index] = true;
      wiring.chosen[index] = saved.chosen[index];
      wiring.ask[index] = saved.unanswered[index];
    } else if (!given[index]) {
      com[index] = "sim";
      wiring.open[index] = true;
    }
    wiring.com[index] = com[index];
  }
}

std::string SavedWiringNote(int number) {
  const WiringState& wiring = CurrentMachine().wiring;
  if (number < 1 || number > 2 || !wiring.saved[number - 1]) return "";
  return Tr(
      " (the wiring saved in %s; fqm --choose-port, or the desktop entry's \"Choose the "
      "tester's port\", chooses another)",
      {wiring.file});
}

void WatchPortOpens(bool window, void (*rewired)(Machine& machine)) {
  Machine& machine = CurrentMachine();
  machine.wiring.window = window;
  machine.wiring.rewired = rewired;
  machine.board.OnPortOpen(PortOpened);
  AtProgramExit(ReportUnanswered);
}

}  // namespace pc
