// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC as one object: every part that holds state (the board with its devices and
// lines, the keyboard buffer, the framebuffer, the drawing state, the console, the DOS services,
// the speaker, the window with its title and keys, the quit requests) is a member of a Machine.
// The platform's C-style calls (platform/*.h) act on the current machine: the program's own, made
// on first use and never destroyed (an exit that runs the static destructors while another thread
// still uses a part must find it intact), unless a test has made a fresh one current
// (ScopedMachine). A program's call finds the machine once and hands what it uses down; the
// machine's own threads (the board's loop, the window's, the speaker's) hold the machine they were
// started on and hand it to what they call, hooks included. What they run through the
// platform's C-style calls finds it as a program's call does: the program's code (an interrupt
// handler) and the notes they say (SayNote: a screenshot or the line log that failed).
//
// What stays global, because the host hands it no machine: which machine is current (below);
// the pointer through which the X library's lost-display handler finds the window's watch
// (x11_lost_display.cpp: one handler per process, called without a context); and the process's
// console on Windows, whose event handler is one per process and called without a context too
// (host_os_win32.cpp: the stop request it passes on, whether the console is the starter's, the
// code page it gives back); the settings of the serial devices taken, which the process gives
// back at its exit, from a signal handler too (host_line_posix.cpp, host_line_win32.cpp); the
// handler of an exception nobody catches (machine.cpp); the counter behind the names of
// temporary files (files.cpp); and the two questions a wait for a lock and the wait for a
// display ask of whether the run is to end (files.cpp, video_start.cpp), set once at the start
// and holding no state of their own.
#pragma once
#include <atomic>
#include <memory>

#include "platform/bios/keyboard_buffer.h"
#include "platform/dos/console_state.h"
#include "platform/dos/dos_state.h"
#include "platform/hardware/board.h"
#include "platform/hardware/line_log.h"
#include "platform/host/desktop/speaker_state.h"
#include "platform/host/desktop/window_state.h"
#include "platform/port_chooser_state.h"
#include "platform/port_wiring_state.h"
#include "platform/quit_state.h"
#include "platform/video/video_state.h"

class PortBus;  // platform/ports.h

namespace pc {

class Machine {
 public:
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  KeyboardBuffer keyboard;
  FrameStore frame;
  GraphicsState graphics;
  ConsoleState console;
  DosState dos;
  SpeakerState speaker;
  WindowState window;
  PortChooserState chooser;
  WiringState wiring;
  QuitState quit;
  LineLog line_log;  // --line-log: what the board's UARTs write to
  // The emulated hardware, and a test's port bus that port instructions go to instead (null:
  // the board).
  Board board{*this};
  std::atomic<PortBus*> port_bus{nullptr};
};

namespace current_machine {
// Null until the program's own machine is first used, then it unless a test's is current. Set
// only while no other thread uses a machine (a test's set-up and take-down), so the threads a
// machine starts see the pointer it was started under.
extern std::atomic<Machine*> pointer;
// Makes the program's own machine (once) and, where none is current, makes it current.
Machine& Own();
}  // namespace current_machine

// The machine the platform's calls reach now. Inline: every port access and drawing call looks
// it up, once.
inline Machine& CurrentMachine() {
  Machine* machine = current_machine::pointer.load(std::memory_order_acquire);
  return machine != nullptr ? *machine : current_machine::Own();
}

// A fresh machine at power-on, current while it lives; the one before is current again once it
// is gone. Make it before anything uses the machine, and stop what runs on it (threads, open
// ports, a window) before it goes. For tests and benchmarks.
class ScopedMachine {
 public:
  ScopedMachine();
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;
  Machine& machine() { return *machine_; }

 private:
  std::unique_ptr<Machine> machine_;  // large: never on the stack
  Machine* previous_;
};

}  // namespace pc
