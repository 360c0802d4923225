// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/virtual_display.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

// Runs a private Xvfb server for the lifetime of one object and drives windows on it. The
// constructor finds the tools, forks the server, waits for its display number on a pipe, and only
// then sets pid_, name_ and DISPLAY; a failure before that leaves a reason in why_not_ and the
// environment as it was. Key input and pictures go through Tool, which runs a child program
// against name_, while RequestClose talks to the server directly through Xlib. The destructor puts
// DISPLAY back and then ends and reaps the server.
VirtualDisplay::VirtualDisplay() {
  const std::string xvfb = FindProgram("Xvfb");
  xdotool_ = FindProgram("xdotool");
  import_ = FindProgram("import");
  if (xvfb.empty() || xdotool_.empty() || import_.empty()) {
    why_not_ = "Xvfb, xdotool or import (imagemagick) is not installed";
    return;
  }
  int ready[2];
  if (pipe(ready) != 0) {
    why_not_ = "no pipe";
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Xvfb picks a free display number and writes it to descriptor 3 once it serves.
    dup2(ready[1], 3);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    // A signal mask survives exec, so signals blocked in the test would stay blocked in the
    // server, and the destructor's SIGTERM with them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten",
          "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 if the child exits early, and the loop ends
  // without waiting for the timeout.
  close(ready[1]);
  std::string number;
  pollfd fd{ready[0], POLLIN, 0};
  // The number may come in pieces, so reading goes on until the newline. The 20 seconds apply to
  // each wait, not to the whole loop.
  while (number.find('\n') == std::string::npos && poll(&fd, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    why_not_ = "Xvfb did not start";
    return;
  }
  number.erase(number.find('\n'));
  name_ = ":" + number;
  pid_ = pid;
  // Programs started from the test find this display (an extra DISPLAY entry would come
  // after one already in the environment).
  const char* before = std::getenv("DISPLAY");
  if (before != nullptr) display_before_ = before;
  setenv("DISPLAY", name_.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  // Empty stands for a DISPLAY that was unset before, so it is removed rather than set to "".
  if (display_before_.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display_before_.c_str(), 1);
  }
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

RunResult VirtualDisplay::Tool(const std::string& program, const std::vector<std::string>& args) {
  RunOptions options;
  options.env = {"DISPLAY=" + name_};
  options.timeout_seconds = 20;
  return RunProgram(program, args, options);
}

std::string VirtualDisplay::Xdotool(const std::vector<std::string>& args) {
  std::string out = Tool(xdotool_, args).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool VirtualDisplay::PictureOfWindow(const std::string& id, const std::string& file) {
  return Tool(import_, {"-window", id, file}).exit_code == 0;
}

bool VirtualDisplay::RequestClose(const std::string& id) {
  // Xlib is loaded here rather than linked: only this test helper needs it.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return false;
  auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto intern_atom =
      reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
  auto send_event = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(
      dlsym(xlib, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
  auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
  bool sent = false;
  if (open_display && intern_atom && send_event && flush && close_display) {
    Display* display = open_display(name_.c_str());
    if (display != nullptr) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      // The id is read as decimal: "4194306" works, while "0x400002" would stop at the x and give
      // 0.
      event.xclient.window = std::strtoul(id.c_str(), nullptr, 10);
      event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      // Nonzero says the request was encoded for sending, not that the window acted on it.
      sent = send_event(display, event.xclient.window, False, NoEventMask, &event) != 0;
      flush(display);
      close_display(display);
    }
  }
  dlclose(xlib);
  return sent;
}
