// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes on Windows: the system's own, through SDL; it shows the program's icon.
#include "platform/host/desktop/message_box.h"

namespace pc {

bool ShowHostMessageBox(const std::string& text, SDL_Window* parent) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "fqm", text.c_str(), parent) == 0;
}

}  // namespace pc
