// SPDX-License-Identifier: GPL-2.0-or-later

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/virtual_display.h"

// Runs a private X server for tests and lets them drive and inspect the windows on it. The
// constructor looks up the tools, starts Xvfb and points DISPLAY at it; when that fails it returns
// before pid_ is set and leaves the reason in why_not_. The other methods reach the server through
// name_, either by running command-line tools or through Xlib functions loaded at run time. Window
// ids travel between them as decimal strings. The destructor ends the window manager first,
// restores DISPLAY and then stops the server.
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
  // Taken before the fork: a child asking for its parent afterwards could get another process's id
  // if the test had already ended.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    EndWithTheTest(parent);
    // Xvfb picks a free display number and writes it to descriptor 3 once it serves.
    dup2(ready[1], 3);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    // The signal mask survives fork and exec. A SIGTERM blocked in the calling thread would stay
    // blocked in Xvfb, and the waitpid in Stop would hang.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten",
          "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output copied from
    // the test.
    _exit(127);
  }
  // With the parent's write end still open, a child that dies early would give no end of file, and
  // the loop below would sit out its full wait.
  close(ready[1]);
  std::string number;
  pollfd fd{ready[0], POLLIN, 0};
  // The number may arrive in pieces, such as "9" and then "9\n", so only the newline completes it.
  // The 20 seconds bound each wait, not the whole loop.
  while (number.find('\n') == std::string::npos && poll(&fd, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    // A negative pid addresses the process group of that number; waitpid then reaps the child
    // itself.
    kill(-pid, SIGKILL);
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
  // An unset DISPLAY leaves this empty, which the destructor takes as the cue to unset it again.
  if (before != nullptr) display_before_ = before;
  setenv("DISPLAY", name_.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  if (manager_pid_ > 0) {
    kill(manager_pid_, SIGTERM);
    waitpid(manager_pid_, nullptr, 0);
    // Clears what is left in the manager's group once the manager itself has been reaped.
    kill(-manager_pid_, SIGKILL);
  }
  if (display_before_.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display_before_.c_str(), 1);
  }
  if (!stopped_) Stop(SIGTERM);
}

// Waits without a time limit, so the signal must be one that ends Xvfb. stopped_ keeps a later
// call, or the destructor, from signalling a pid that was reaped and may since belong to another
// process.
void VirtualDisplay::Stop(int signal) {
  if (pid_ <= 0 || stopped_) return;
  kill(pid_, signal);
  waitpid(pid_, nullptr, 0);
  kill(-pid_, SIGKILL);
  stopped_ = true;
}

RunResult VirtualDisplay::Tool(const std::string& program, const std::vector<std::string>& args) {
  RunOptions options;
  options.env = {"DISPLAY=" + name_};
  options.timeout_seconds = 20;
  return RunProgram(program, args, options);
}

// The exit code is dropped, so a failed run shows only in what it printed. Trailing line ends go,
// so "4194306\n" can be passed on as a window id.
std::string VirtualDisplay::Xdotool(const std::vector<std::string>& args) {
  std::string out = Tool(xdotool_, args).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool VirtualDisplay::PictureOfWindow(const std::string& id, const std::string& file) {
  return Tool(import_, {"-window", id, file}).exit_code == 0;
}

namespace {

// The few Xlib calls the helpers make, loaded here rather than linked: only the tests' display
// helpers need them.
class Xlib {
 public:
  Xlib() : library_(dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {}
  ~Xlib() {
    if (library_ != nullptr) dlclose(library_);
  }
  // The handle has one owner; a copy would close it a second time.
  Xlib(const Xlib&) = delete;
  Xlib& operator=(const Xlib&) = delete;
  // Function is a plain function type such as int(void*). dlsym knows only the name, so the caller
  // must state the right signature, and the pointer is good only while this object lives.
  template <typename Function>
  Function* Get(const char* name) const {
    return library_ != nullptr ? reinterpret_cast<Function*>(dlsym(library_, name)) : nullptr;
  }

 private:
  void* library_;
};

}  // namespace

// Returns the raw bytes and puts the type's name in `type`. Both are empty when the property is
// missing or the display can't be reached; a property that exists but holds nothing still sets
// `type`.
std::string VirtualDisplay::Property(const std::string& id, const std::string& name,
                                     std::string& type) {
  type.clear();
  const Xlib xlib;
  auto open_display = xlib.Get<Display*(const char*)>("XOpenDisplay");
  auto intern_atom = xlib.Get<Atom(Display*, const char*, Bool)>("XInternAtom");
  auto get_property =
      xlib.Get<int(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                   unsigned long*, unsigned char**)>("XGetWindowProperty");
  auto get_atom_name = xlib.Get<char*(Display*, Atom)>("XGetAtomName");
  auto x_free = xlib.Get<int(void*)>("XFree");
  auto close_display = xlib.Get<int(Display*)>("XCloseDisplay");
  auto root_window = xlib.Get<Window(Display*, int)>("XRootWindow");
  auto set_error_handler = xlib.Get<XErrorHandler(XErrorHandler)>("XSetErrorHandler");
  if (!open_display || !intern_atom || !get_property || !get_atom_name || !x_free ||
      !close_display || !root_window || !set_error_handler)
    return "";
  // A window that went in the meantime has no properties; Xlib's own handler would end the
  // test.
  set_error_handler([](Display*, XErrorEvent*) { return 0; });
  Display* display = open_display(name_.c_str());
  if (display == nullptr) return "";
  const Window window =
      id == "root" ? root_window(display, 0) : std::strtoul(id.c_str(), nullptr, 10);
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  // The length counts 32-bit units, so one call takes up to 64 MiB. A missing property also
  // returns Success, with type None, hence the second test.
  if (get_property(display, window, intern_atom(display, name.c_str(), False), 0, 1 << 24, False,
                   AnyPropertyType, &actual_type, &format, &count, &after, &data) == Success &&
      actual_type != None) {
    // Xlib hands 32-bit items as longs.
    const size_t item = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bytes.assign(reinterpret_cast<char*>(data), count * item);
    char* type_name = get_atom_name(display, actual_type);
    if (type_name != nullptr) {
      type = type_name;
      x_free(type_name);
    }
  }
  if (data != nullptr) x_free(data);
  close_display(display);
  return bytes;
}

// Looks at least once, even with `seconds` at 0, then again after each 100 ms pause. Returns the
// decimal id, or an empty string when time runs out.
std::string VirtualDisplay::WindowNamed(const std::string& name, bool prefix, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    // xwininfo lists every window as "     0x400002 "name": ..."; the name decides.
    std::stringstream tree(Tool(FindProgram("xwininfo"), {"-root", "-tree"}).out);
    std::string line;
    while (std::getline(tree, line)) {
      const size_t id_at = line.find("0x");
      // The root and parent header lines hold an id too, but are not entries of the tree.
      if (id_at == std::string::npos || line.find("window id:") != std::string::npos) continue;
      // Parsing stops at the first character that is no hex digit: 0x400002 becomes "4194306", the
      // decimal form Property expects.
      const std::string id = std::to_string(std::strtoul(line.c_str() + id_at, nullptr, 16));
      std::string type;
      const std::string found = Property(id, "_NET_WM_NAME", type);
      // Named, and shown: a window gets its name (and icon) before it is mapped.
      if ((found == name || (prefix && found.rfind(name, 0) == 0)) &&
          Tool(FindProgram("xwininfo"), {"-id", id}).out.find("IsViewable") != std::string::npos)
        return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return "";
}

bool VirtualDisplay::StartWindowManager() {
  if (manager_pid_ > 0) return true;
  const std::string openbox = FindProgram("openbox");
  if (!available() || openbox.empty()) {
    why_not_ = "openbox is not installed";
    return false;
  }
  // Held in a member because openbox goes on using its home folder after this call returns.
  manager_home_ = std::make_unique<TempDir>();
  const std::string home = "HOME=" + manager_home_->path();
  const std::string display = "DISPLAY=" + name_;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    EndWithTheTest(parent);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The whole environment openbox gets: the temporary HOME keeps the user's own configuration
    // out of the tests.
    char* env[] = {const_cast<char*>(home.c_str()), const_cast<char*>(display.c_str()), nullptr};
    execle(openbox.c_str(), "openbox", "--sm-disable", static_cast<char*>(nullptr), env);
    _exit(127);
  }
  manager_pid_ = pid;
  // It serves once it names itself on the root window.
  std::string type;
  // 200 tries with 50 ms pauses give it at least 10 seconds.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (!Property("root", "_NET_SUPPORTING_WM_CHECK", type).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why_not_ = "the window manager did not start";
  return false;
}

// Sends a client message of type `type` about window `id` with `data`: to the window itself, or
// to the root window for the window manager to act on (`to_root`).
bool VirtualDisplay::SendClientMessage(const std::string& id, const char* type,
                                       const std::vector<const char*>& data, bool to_root) {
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
      // Zeroed, so data slots that are not filled below go out as 0.
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = std::strtoul(id.c_str(), nullptr, 10);
      event.xclient.message_type = intern_atom(display, type, False);
      event.xclient.format = 32;
      // A format 32 message has room for five items; further ones are dropped.
      for (size_t i = 0; i < data.size() && i < 5; ++i) {
        // Small numbers stand as they are, names are atoms.
        char* end = nullptr;
        // "1" is read to its end and stays a number; "WM_DELETE_WINDOW" stops at its first letter
        // and is interned as an atom.
        const long number = std::strtol(data[i], &end, 10);
        event.xclient.data.l[i] =
            *end == '\0' ? number : static_cast<long>(intern_atom(display, data[i], False));
      }
      const Window to = to_root ? DefaultRootWindow(display) : event.xclient.window;
      // With no mask the event goes to the client that created the window. The root masks reach
      // the window manager, which selects them there; the event still names the window meant.
      const long mask = to_root ? SubstructureRedirectMask | SubstructureNotifyMask : NoEventMask;
      // Success means only that the event was sent, not that anyone acted on it.
      sent = send_event(display, to, False, mask, &event) != 0;
      flush(display);
      close_display(display);
    }
  }
  dlclose(xlib);
  return sent;
}

// Asks the program to close its window, as a title bar's close button does; the program may still
// decline. The "0" is the timestamp, CurrentTime.
bool VirtualDisplay::RequestClose(const std::string& id) {
  return SendClientMessage(id, "WM_PROTOCOLS", {"WM_DELETE_WINDOW", "0"}, false);
}

// Needs a running window manager, as the request goes to the root window.
bool VirtualDisplay::Maximise(const std::string& id) {
  // _NET_WM_STATE: add (1) both maximised states, asked for by an application (1).
  return SendClientMessage(
      id, "_NET_WM_STATE",
      {"1", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "1"}, true);
}
