// SPDX-License-Identifier: GPL-2.0-or-later
// The wiring of a run: command line, ports file, and the question when an open port has none.
#include "platform/port_wiring.h"

#include <atomic>
#include <cstdio>

#include "platform/dos/console.h"
#include "platform/dos/cp437.h"
#include "platform/host/desktop/port_chooser.h"
#include "platform/host/lines/port_list.h"
#include "platform/host/lines/ports_file.h"
#include "platform/host/system/terminal_text.h"
#include "platform/ports.h"
#include "platform/serial_machine.h"

namespace pc {

namespace {

struct RunWiring {
  bool open[2] = {false, false};   // not wired: the simulated tester stands in until asked
  bool saved[2] = {false, false};  // from the ports file
  bool ask_again = false;          // --choose-port
  std::string file;
  std::string com[2];              // as the run starts
  bool given[2] = {false, false};  // on the command line
};
RunWiring run_wiring;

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

// A port as the chooser shows it: what it is, its stable name, its USB ids.
std::string EntryFor(const PortInfo& port) {
  std::string what = !port.product.empty()        ? port.product
                     : !port.friendly.empty()     ? port.friendly
                     : !port.manufacturer.empty() ? port.manufacturer
                     : port.usb                   ? "USB serial adapter"
                                                  : "Built-in serial port";
  what = Cp437(what);
  if (what.size() > 22) what.resize(22);
  what.resize(24, ' ');
  std::string name = Cp437(port.name);
  constexpr size_t kNameRoom = 36;
  if (name.size() > kNameRoom) name = "..." + name.substr(name.size() - (kNameRoom - 3));
  name.resize(kNameRoom + 2, ' ');
  return what + name + port.vendor_product;
}

// Headless and not wired, with adapters present: which they are and how to wire one.
void SayHowToWire(int number, const std::vector<PortInfo>& ports) {
  std::string names;
  for (const PortInfo& port : ports) {
    names += (names.empty() ? "" : ", ") + TerminalText(port.name);
  }
  const std::string port = "COM" + std::to_string(number);
  Say("fqm: " + port + " is not wired, so the simulated tester answers; serial ports here: " +
      names + "; wire one with --com" + std::to_string(number) +
      " PORT for a run, or choose one for good with fqm --choose-port in a window");
}

// Asks in the window until a usable wiring is chosen or the user leaves with Esc; true when
// the port was wired anew.
bool Choose(int number, std::vector<PortInfo> ports) {
  // The simulated tester always has its entry, last.
  if (ports.size() > kChooserRoom - 1) ports.resize(kChooserRoom - 1);
  std::vector<std::string> entries;
  for (const PortInfo& port : ports) entries.push_back(EntryFor(port));
  entries.push_back("Simulated tester (no hardware)");
  std::string note;
  for (;;) {
    const int chosen = RunPortChooser(number, entries, Cp437(note));
    if (chosen < 0) return false;  // this run only: the simulated tester, nothing saved
    const bool sim = chosen == static_cast<int>(ports.size());
    const std::string wiring = sim ? "sim" : ports[chosen].name;
    std::string error;
    if (!sim && !AttachComPort(number, wiring, error)) {
      note = error;
      Say("fqm: COM" + std::to_string(number) + ": " + error);
      continue;
    }
    if (!SavePortWiring(number, wiring, error)) {
      Say("fqm: COM" + std::to_string(number) + " is wired to " + wiring +
          " for this run, but the choice is not saved: " + error);
    }
    return !sim;
  }
}

// Whether the port of `index`, opened now without wiring, is wired by the chooser (see
// WatchPortOpens).
bool WiringAtOpen(int index, bool window) {
  if (index < 0 || index > 1 || !run_wiring.open[index]) return false;
  run_wiring.open[index] = false;
  const std::vector<PortInfo> ports = ListPorts();
  bool adapters = false;
  for (const PortInfo& port : ports) adapters = adapters || port.usb;
  // Built-in UARTs alone do not ask: most machines report one that has no connector.
  if (!adapters && !run_wiring.ask_again) return false;
  if (!window) {
    if (!ports.empty()) SayHowToWire(index + 1, ports);
    return false;
  }
  return Choose(index + 1, ports);
}

class PortOpenWatch : public PortBus {
 public:
  PortOpenWatch(bool window, void (*rewired)()) : window_(window), rewired_(rewired) {}
  uint8_t In(uint16_t port) override { return MachinePortBus().In(port); }
  void Out(uint16_t port, uint8_t value) override {
    if ((port == 0x3FC || port == 0x2FC) && (value & 0x08) != 0) {
      const int index = port == 0x3FC ? 0 : 1;
      // A port without wiring may be wired now, before its first byte goes out.
      if (WiringAtOpen(index, window_) && rewired_ != nullptr) rewired_();
      Opened(index);
    }
    MachinePortBus().Out(port, value);
  }

 private:
  void Opened(int index) {
    if (noted_.exchange(true)) return;
    const int other = 1 - index;
    if (!run_wiring.given[other] || run_wiring.given[index]) return;
    std::fprintf(stderr, "fqm: --com%d %s is not used: the configuration uses COM%d (%s)\n",
                 other + 1, TerminalText(run_wiring.com[other], kTerminalLineLimit).c_str(),
                 index + 1, TerminalText(run_wiring.com[index], kTerminalLineLimit).c_str());
  }
  std::atomic<bool> noted_{false};
  bool window_;
  void (*rewired_)();
};

}  // namespace

void DecideWiring(std::string com[2], const bool given[2], bool choose_port) {
  const PortsFile saved = LoadPortsFile(CheckComWiring);
  run_wiring = RunWiring{};
  run_wiring.file = saved.path;
  run_wiring.ask_again = choose_port;
  for (const std::string& problem : saved.problems) Say(problem);
  for (int index = 0; index < 2; ++index) {
    run_wiring.given[index] = given[index];
    if (!given[index] && !saved.wiring[index].empty() && !choose_port) {
      com[index] = saved.wiring[index];
      run_wiring.saved[index] = true;
    } else if (!given[index]) {
      com[index] = "sim";
      run_wiring.open[index] = true;
    }
    run_wiring.com[index] = com[index];
  }
}

std::string SavedWiringNote(int number) {
  if (number < 1 || number > 2 || !run_wiring.saved[number - 1]) return "";
  return " (the wiring saved in " + run_wiring.file +
         "; fqm --choose-port, or the desktop entry's \"Choose the tester's port\", chooses "
         "another)";
}

void WatchPortOpens(bool window, void (*rewired)()) {
  static PortOpenWatch watch(window, rewired);  // the machine starts once
  SetPortBus(&watch);
}

}  // namespace pc
