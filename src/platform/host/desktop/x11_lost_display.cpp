// SPDX-License-Identifier: GPL-2.0-or-later
// The lost X display as a window close. The X library calls its I/O error handler on the thread
// whose call found the connection gone, and ends the process if the handler returns: so the
// handler never returns. On one of the window's threads (its own, its waker) it requests the
// quit and then holds that thread for good, while the main line takes its orderly exit, which
// ends the process.
#include "platform/host/desktop/x11_lost_display.h"

#ifdef FQM_X11

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/dos.h"
#include "platform/dos/console.h"
#include "platform/host/system/host_os.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"
#include "platform/video/framebuffer.h"

namespace pc {

namespace {

// The X library's handler is one for the process and is given no context: the watch of the
// window that set it is reached through this pointer (machine_state.h lists what stays global).
std::atomic<LostDisplayWatch*> watching{nullptr};

[[noreturn]] void HoldForGood() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int DisplayLost(Display*) {
  LostDisplayWatch* watch = watching.load();
  const std::thread::id self = std::this_thread::get_id();
  if (watch != nullptr &&
      (self == watch->window_thread.load() || self == watch->waker_thread.load())) {
    if (!watch->lost.exchange(true)) {
      // Nothing may reach the display from now on: the drawing no longer wakes the window, and
      // the reports at the way out are not shown on it.
      Machine& machine = *watch->machine.load();
      SetFrameWakeHook(machine.frame, nullptr, nullptr);
      SetExitReportViewer(machine.console, nullptr);
      std::fputs(Tr("fqm: the connection to the display is lost: ending in order\n"), stderr);
      if (void (*handler)(Machine&) = watch->handler.load()) handler(machine);
    }
    HoldForGood();
  }
  // Another thread found the connection gone first (the program's own calls into the window, as
  // a message box): it can neither go back into the X library nor finish the program's work, so
  // the process ends here, with the host's lines given back.
  std::fputs(Tr("fqm: the connection to the display is lost: ending at once\n"), stderr);
  RunExitHooks();
  HostExit(1);
}

}  // namespace

void WatchForLostDisplay(LostDisplayWatch& watch, Machine& machine, void (*lost)(Machine&)) {
  watch.handler.store(lost);
  watch.machine.store(&machine);
  watch.window_thread.store(std::this_thread::get_id());
  watching.store(&watch);
  XSetIOErrorHandler(DisplayLost);
}

void StopWatchingForLostDisplay() {
  watching.store(nullptr);
}

}  // namespace pc

#else

namespace pc {

void WatchForLostDisplay(LostDisplayWatch&, Machine&, void (*)(Machine&)) {}
void StopWatchingForLostDisplay() {}

}  // namespace pc

#endif
