// SPDX-License-Identifier: GPL-2.0-or-later
// The window's waker: a thread that turns each wake-up asked for into one SDL event.
#include "platform/host/desktop/window_waker.h"

#include <SDL.h>

namespace pc {

void StartWindowWaker(WindowWaker& waker, uint32_t event, LostDisplayWatch& watch) {
  {
    std::lock_guard lock(waker.mutex);
    waker.due = false;
    waker.stop = false;
  }
  waker.thread = std::thread([&waker, &watch, event] {
    // Before its first call into SDL: a loss it finds is the window's.
    watch.waker_thread.store(std::this_thread::get_id());
    std::unique_lock lock(waker.mutex);
    for (;;) {
      waker.wanted.wait(lock, [&waker] { return waker.due || waker.stop; });
      if (waker.stop) return;
      waker.due = false;
      lock.unlock();
      SDL_Event wake{};
      wake.type = event;
      SDL_PushEvent(&wake);
      lock.lock();
    }
  });
}

void WakeWindowSoon(WindowWaker& waker) {
  {
    std::lock_guard lock(waker.mutex);
    if (waker.due) return;
    waker.due = true;
  }
  waker.wanted.notify_one();
}

void StopWindowWaker(WindowWaker& waker, LostDisplayWatch& watch) {
  if (!waker.thread.joinable()) return;
  {
    std::lock_guard lock(waker.mutex);
    waker.stop = true;
  }
  waker.wanted.notify_one();
  if (watch.lost.load()) {
    waker.thread.detach();
  } else {
    waker.thread.join();
  }
  watch.waker_thread.store(std::thread::id{});
}

}  // namespace pc
