// SPDX-License-Identifier: GPL-2.0-or-later
// The text of fqm --help: the machine options, the keys of the window and the exit codes.
#pragma once
#include <string>

namespace pc {

// The whole text, in the user's language.
std::string MachineUsage();

}  // namespace pc
