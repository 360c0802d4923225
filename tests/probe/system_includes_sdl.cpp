// SPDX-License-Identifier: GPL-2.0-or-later
// Built with the system's own usage requirements, this must not compile: the system's code
// sees the platform's public headers only, never the host libraries behind them.
#include <SDL.h>

int SystemReachesSdl() {
  return SDL_Init(0);
}
