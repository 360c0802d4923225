// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes on POSIX hosts. On X11 the box is the program's own: a dialog with the program's
// window class and icon (which SDL's box lacks), its text in the screen's 8 x 8 font on the
// screen's blue, and an OK button; Enter, Escape, Space, the button or the close button end it.
// It has a display connection of its own, so it can be shown from any thread. Where X11 cannot
// be had (Wayland alone, another visual) SDL's box stands in.
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/desktop/message_box.h"

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include "platform/dos/cp437.h"
#include "platform/host/desktop/window_icon.h"
#include "platform/video/font_data.h"
#include "platform/video/framebuffer.h"
#endif

namespace pc {

namespace {

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)

constexpr int kText = 15, kBackground = 1, kButton = 7, kButtonText = 0;

// The box's picture: the text's lines and the OK button, at `scale` pixels a font pixel.
struct BoxPicture {
  int scale = 1, width = 0, height = 0;
  int button_x = 0, button_y = 0, button_width = 0, button_height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB

  void Fill(int x, int y, int w, int h, int colour) {
    for (int row = y; row < y + h; ++row)
      std::fill_n(pixels.begin() + row * width + x, w, PaletteColour(colour));
  }
  void Text(int x, int y, const std::string& cp437, int colour) {
    for (size_t i = 0; i < cp437.size(); ++i) {
      const uint8_t* glyph = kBitmapFont[static_cast<unsigned char>(cp437[i])];
      for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
          if (glyph[row] & (0x80 >> column))
            Fill(x + (static_cast<int>(i) * 8 + column) * scale, y + row * scale, scale, scale,
                 colour);
    }
  }
};

BoxPicture DrawBox(const std::string& text, int scale) {
  std::vector<std::string> lines;
  bool lossy = false;
  const std::string cp437 = Utf8ToCp437(text, lossy);
  for (size_t start = 0;;) {
    const size_t end = cp437.find('\n', start);
    lines.push_back(cp437.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  size_t longest = 2;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  BoxPicture box;
  box.scale = scale;
  const int margin = 12 * scale, line_height = 11 * scale;
  box.button_width = 8 * 8 * scale;
  box.button_height = 14 * scale;
  box.width = std::max(static_cast<int>(longest) * 8 * scale, box.button_width) + 2 * margin;
  box.height =
      margin + static_cast<int>(lines.size()) * line_height + margin + box.button_height + margin;
  box.pixels.assign(static_cast<size_t>(box.width) * box.height, 0);
  box.Fill(0, 0, box.width, box.height, kBackground);
  for (size_t i = 0; i < lines.size(); ++i)
    box.Text(margin, margin + static_cast<int>(i) * line_height, lines[i], kText);
  box.button_x = box.width - margin - box.button_width;
  box.button_y = box.height - margin - box.button_height;
  box.Fill(box.button_x, box.button_y, box.button_width, box.button_height, kButton);
  box.Text(box.button_x + (box.button_width - 16 * scale) / 2,
           box.button_y + (box.button_height - 8 * scale) / 2, "OK", kButtonText);
  return box;
}

void SetProperty(Display* display, Window window, const char* name, Atom type, int format,
                 const void* data, int count) {
  XChangeProperty(display, window, XInternAtom(display, name, False), type, format, PropModeReplace,
                  static_cast<const unsigned char*>(data), count);
}

// The X11 box; false when it cannot be had here (no X display, a visual it does not draw for).
bool ShowX11Box(const std::string& text, SDL_Window* parent) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  if (DefaultDepth(display, screen) < 24 || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF) {
    XCloseDisplay(display);
    return false;
  }
  // Twice the font's size where the screen is wide enough for it.
  const int scale = DisplayWidth(display, screen) >= 1400 ? 2 : 1;
  BoxPicture box = DrawBox(text, scale);
  const Window root = RootWindow(display, screen);
  const int x = std::max(0, (DisplayWidth(display, screen) - box.width) / 2);
  const int y = std::max(0, (DisplayHeight(display, screen) - box.height) / 2);
  const Window window =
      XCreateSimpleWindow(display, root, x, y, static_cast<unsigned>(box.width),
                          static_cast<unsigned>(box.height), 0, 0, PaletteColour(kBackground));
  XSelectInput(
      display, window,
      ExposureMask | KeyPressMask | KeyReleaseMask | ButtonReleaseMask | StructureNotifyMask);

  // Who the box is, before it is shown: name, class, icon, a dialog of a fixed size.
  const char kName[] = "fqm";
  XStoreName(display, window, kName);
  SetProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), 8, kName,
              3);
  XClassHint class_hint{const_cast<char*>(kName), const_cast<char*>(kName)};
  XSetClassHint(display, window, &class_hint);
  const std::vector<long> icon = NetWmIconItems();
  SetProperty(display, window, "_NET_WM_ICON", XA_CARDINAL, 32, icon.data(),
              static_cast<int>(icon.size()));
  const long pid = getpid();
  SetProperty(display, window, "_NET_WM_PID", XA_CARDINAL, 32, &pid, 1);
  const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  SetProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32, &dialog, 1);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  XSizeHints* size = XAllocSizeHints();
  if (size != nullptr) {
    size->flags = PPosition | PMinSize | PMaxSize;
    size->x = x, size->y = y;
    size->min_width = size->max_width = box.width;
    size->min_height = size->max_height = box.height;
    XSetWMNormalHints(display, window, size);
    XFree(size);
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (parent != nullptr && SDL_GetWindowWMInfo(parent, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11) {
    XSetTransientForHint(display, window, info.info.x11.window);
  }

  XImage* image =
      XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                   0, reinterpret_cast<char*>(box.pixels.data()), static_cast<unsigned>(box.width),
                   static_cast<unsigned>(box.height), 32, box.width * 4);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XMapRaised(display, window);
  KeySym pressed = NoSymbol;
  for (bool open = image != nullptr; open;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) {
          XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(box.width),
                    static_cast<unsigned>(box.height));
        }
        break;
      case MapNotify:
        // The box takes the keys, as a dialog does, also where no window manager hands them.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        break;
      case KeyPress:
      case KeyRelease: {
        // A key ends the box as it is let go, once pressed on it: a key still held from before
        // the box came does not end it, and the key's release does not reach another window.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        const bool ends =
            key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
        if (event.type == KeyPress) {
          pressed = ends ? key : NoSymbol;
        } else {
          open = !(ends && key == pressed);
        }
        break;
      }
      case ButtonRelease:
        open = !(
            event.xbutton.x >= box.button_x && event.xbutton.x < box.button_x + box.button_width &&
            event.xbutton.y >= box.button_y && event.xbutton.y < box.button_y + box.button_height);
        break;
      case ClientMessage:
        open = static_cast<Atom>(event.xclient.data.l[0]) != delete_window;
        break;
      default:
        break;
    }
  }
  if (image != nullptr) {
    image->data = nullptr;  // the pixels are the box's
    XDestroyImage(image);
  }
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return image != nullptr;
}

#endif

}  // namespace

bool ShowHostMessageBox(const std::string& text, SDL_Window* parent) {
#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if ((driver == nullptr || *driver == '\0' || std::string(driver) == "x11") &&
      ShowX11Box(text, parent))
    return true;
#endif
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "fqm", text.c_str(), parent) == 0;
}

}  // namespace pc
