// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS services' state, a part of the machine (machine_state.h): the program's arguments, the
// file the last failure was about, who hears of files written, and the hooks run on the way out.
// The calls that use it are in platform/dos.h and file_watch.h.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "platform/host/system/host_result.h"

namespace pc {

struct DosState {
  // The program's arguments in code page 437, and the same as the host gave them (UTF-8).
  std::vector<std::string> program_arguments;
  std::vector<std::string> host_arguments;
  // Arguments that lost characters on their way to code page 437: what the program sees, and
  // the host's own form.
  struct LossyArgument {
    std::string seen, host;
  };
  std::vector<LossyArgument> lossy_arguments;

  // The last failure of a file, for the run-time error report that follows: the file as the
  // program's thread named it to the host, and the failure, whose subject is that file in full
  // ("cannot create fqm.cfg" does not say in which folder). The program's thread's alone.
  std::string failed_name;
  HostResult failure;

  std::atomic<void (*)(const std::string&)> file_written{nullptr};

  // Run on every way out, the last registered first; also on the signal watcher's and the
  // window's threads, so nothing here locks: a slot counted but not yet filled is passed over.
  static constexpr int kMaxExitHooks = 8;
  std::atomic<void (*)()> exit_hooks[kMaxExitHooks] = {};
  std::atomic<int> exit_hook_count{0};
  std::atomic<bool> exit_hooks_ran{false};
};

}  // namespace pc
