// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's video on a display that shows something, and the window's first scale on it.
#include "platform/host/desktop/video_start.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/video/framebuffer.h"

#if defined(__unix__) && !defined(__APPLE__)
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/host/net/net_socket.h"
#endif

namespace pc {

namespace {

std::atomic<bool (*)()> display_wait_ends{nullptr};

#if defined(__unix__) && !defined(__APPLE__)

// A connection to the local X display `number`: its socket in the abstract namespace (Linux),
// else in /tmp/.X11-unix; -1 when neither takes it.
int ConnectLocalDisplay(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

// Whether the X server of DISPLAY `display` answers a connection's opening within
// kDisplayAnswerMs: a server that takes the connection and never answers would hold the start
// for ever (the host's library waits without a limit). True where that cannot be told here
// (a form of DISPLAY this does not know, a server that cannot be reached: the library says
// why); a failure of kTimeout when it does not answer in time, of kAskedToEnd when the run is
// asked to end meanwhile.
HostResult DisplayAnswers(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return {};
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
      number.size() > 4 || host.find('/') != std::string::npos) {
    return {};
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  NetSocket tcp;
  int fd = -1;
  if (host.empty() || host == "unix") {
    fd = ConnectLocalDisplay(number);
  } else {
    HostResult failure;
    tcp = NetSocket::Connect({host, std::to_string(6000 + std::stoi(number))}, kDisplayAnswerMs,
                             failure);
    fd = tcp.valid() ? static_cast<int>(tcp.native()) : -1;
  }
  if (fd < 0) return {};
  // The opening of an X connection, least-significant byte first, with no authorization: any
  // answer at all (success, refusal, a request to authenticate) is a server that answers.
  const unsigned char opening[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool answered = false, ended = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayAnswerMs);
  size_t sent = 0;
  while (!answered && !ended && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, static_cast<short>(POLLIN | (sent < sizeof opening ? POLLOUT : 0)), 0};
    if (::poll(&ready, 1, 50) > 0) {
      if ((ready.revents & POLLOUT) != 0 && sent < sizeof opening) {
        const ssize_t done = ::send(fd, opening + sent, sizeof opening - sent, MSG_NOSIGNAL);
        if (done > 0) sent += static_cast<size_t>(done);
      }
      // Bytes, the end of the connection or an error: the server has said something.
      answered = (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    bool (*asked)() = display_wait_ends.load();
    ended = asked != nullptr && asked();
  }
  if (tcp.valid()) {
    tcp.Close();
  } else {
    ::close(fd);
  }
  if (answered) return {};
  return ended ? HostResult{HostOp::kStartVideo, display, 0, HostCodeKind::kAskedToEnd}
               : HostResult{HostOp::kStartVideo, display, kDisplayAnswerMs, HostCodeKind::kTimeout};
}

#endif

}  // namespace

void EndDisplayWaitWhen(bool (*asked)()) {
  display_wait_ends.store(asked);
}

HostResult StartVideo() {
#if defined(__unix__) && !defined(__APPLE__)
  const char* driver_asked = std::getenv("SDL_VIDEODRIVER");
  // Without a display server to reach, a window would only show on a driver asked for.
  auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name) != '\0'; };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && (driver_asked == nullptr || !*driver_asked))
    return HostResult{HostOp::kStartVideo, "", 0, HostCodeKind::kNoDisplay};
  const bool x11 =
      driver_asked == nullptr || *driver_asked == '\0' || std::strcmp(driver_asked, "x11") == 0;
  if (x11 && set("DISPLAY")) {
    if (HostResult answered = DisplayAnswers(std::getenv("DISPLAY")); answered.failed())
      return answered;
  }
#endif
  // The machine handles the terminating signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef _WIN32
  // Each monitor's own scale, sizes in real pixels (as the manifest has it): Windows stretches
  // no bitmap of ours, and the picture is fitted to the pixels the window really has.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  // The window surface goes straight to the display (shared memory on X11): a few changed
  // pixels cost a few pixels, where a renderer would redraw the whole window each frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    return HostResult{HostOp::kStartVideo, "", 0, HostCodeKind::kVideoRefused, SDL_GetError()};
  // Drivers that draw into memory only: a window there would never be seen nor closed.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    const HostResult nothing{HostOp::kStartVideo, "", 0, HostCodeKind::kShowsNothing, driver};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return nothing;
  }
  return {};
}

// The largest whole scale at which 640 x 480 fits the desktop, leaving room for the frame
// (on Windows, where sizes are real pixels, a frame as large as the monitor's scale makes it,
// and its borders at the sides).
int FittingScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int frame = 40;
  int sides = 0;
#ifdef _WIN32
  // Windows sizes a window's client area: its borders come on top, on each side, and a
  // window wider than the screen is squeezed (the picture would no longer be a whole multiple).
  sides = 16;
  float dpi = 0;
  if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 && dpi > 96) {
    frame = static_cast<int>(frame * dpi / 96);
    sides = static_cast<int>(sides * dpi / 96);
  }
#endif
  int scale = 1;
  while (kFrameWidth * (scale + 1) + sides <= usable.w &&
         kFrameHeight * (scale + 1) + frame <= usable.h)
    ++scale;
  return scale;
}

}  // namespace pc
