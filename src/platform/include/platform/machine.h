// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC as a whole: its command line (machine options), start-up and the thread
// that runs the program's main line.
//
// The assembly lives in src/platform/: machine (options, start-up of the parts), serial_machine
// (what the COM ports are wired to), quit (every request to end the run), machine_control (test
// hooks), and crt, ports and interrupts behind the public headers of those names. The parts are
// in rooms, private to the platform and in namespace pc (the calls of the public headers stay
// global):
//   hardware/      board (ports, vectors, the interrupt flag), pic (8259), timer (the machine's
//                  time and the BIOS tick), uart (8250), com_port (a UART at its addresses and
//                  what it is wired to), serial_line (what a UART is wired to)
//   bios/          bios (interrupt 14h), keyboard (the keyboard buffer and the key script)
//   dos/           dos (arguments, files, run-time errors, the way out), file_watch (files
//                  written, for the machine), console, cp437
//   video/         graph (drawing), framebuffer, screenshot, icon, picture_fit, font_data
//   host/lines/    tty_line, com_line (Windows), tcp_line, sim_line, com_settings
//   host/net/      net_socket, net_lookup, net_endpoint, telnet_com_port (shared with fqm-sim)
//   host/desktop/  window, window_keys, window_title, window_icon, speaker
//   host/system/   files, folder, host_os, alarm (the platform thread's alarm clock)
#pragma once
#include <string>
#include <vector>

struct MachineOptions {
  std::string com[2] = {"sim", "sim"};  // what COM1 and COM2 are wired to
  bool com_given[2] = {false, false};   // ... given on the command line
  bool choose_port = false;             // ask for the wiring even where one is saved
  bool headless = false;
  bool keys_given = false;
  std::string keys;
  std::string screenshot;  // written just before graphics close
  int scale = 0;           // 0: the largest that fits
  std::string folder;      // made if missing and entered before anything else ("": stay)
  unsigned folder_mode = 0777;
  std::string line_log;  // every byte on the COM ports, timed ("": none)
  std::vector<std::string> program_args;
};

enum class OptionsOutcome { kRun, kExit };
// Parses argv. kExit with `exit_code` for --help, --version and errors; `message` is what to
// print (to standard output for help and version, standard error for errors).
OptionsOutcome ParseMachineOptions(int argc, char** argv, MachineOptions& options, int& exit_code,
                                   std::string& message);

// Starts the machine with `options` and runs `program` as its main line. Never returns.
[[noreturn]] void RunMachine(const MachineOptions& options, void (*program)());
