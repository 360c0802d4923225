// SPDX-License-Identifier: GPL-2.0-or-later
// The user's ports file: what COM1 and COM2 are wired to on this machine, kept between runs
// ($XDG_CONFIG_HOME/fqm/ports, ~/.config/fqm/ports; %APPDATA%\fqm\ports). Lines COM1=WIRING
// and COM2=WIRING in the forms --com1 and --com2 take; a line whose first character (after
// blanks) is '#' is a comment, as is the rest of a line from a blank followed by '#'. A wiring
// may stand in double quotes (\" and \\ in them for " and \), as the chooser writes one that
// would otherwise be cut; a byte-order mark at the start is passed over. It is written only for
// the port chooser (its choice, and the note that the tester then did not answer), whole or not
// at all, under a lock, and what else the file holds stays; a file over 16 MiB is neither read
// nor rewritten.
#pragma once
#include <string>
#include <vector>

#include "platform/host/system/host_result.h"

namespace pc {

// The comments the chooser writes after a wiring it saved, and after one that then did not
// answer (so that the next run in a window asks again, saying why).
constexpr const char* kChosenNote = "chosen in fqm's port chooser";
constexpr const char* kUnansweredNote = "chosen in fqm's port chooser; the tester did not answer";

struct PortsFile {
  std::string path;                     // "" when the user has no configuration folder
  std::string wiring[2];                // COM1, COM2; "" where the file wires nothing
  bool chosen[2] = {false, false};      // saved by the chooser
  bool unanswered[2] = {false, false};  // ... and the tester did not answer on it since
  std::vector<std::string> problems;    // one line each, naming file, line and what is wrong
};

// Whether `wiring` is a wiring (the same check as for --com1/--com2); the failure if not.
using WiringCheck = HostResult (*)(const std::string& wiring);

// Reads `text` (the content of the file at `path`). A malformed line is a problem and leaves
// its port not wired.
PortsFile ParsePortsText(const std::string& text, const std::string& path, WiringCheck check);
// The user's ports file as it stands: nothing wired and no problem when there is none, a
// problem (and nothing wired) when it cannot be read.
PortsFile LoadPortsFile(WiringCheck check);
// `text` with COM `number` wired to `wiring`, `note` ("" for none) as its comment: its line
// replaced (the first; further ones dropped), or added at the end; every other line as it was.
std::string WithWiring(const std::string& text, int number, const std::string& wiring,
                       const std::string& note = "");
// Saves COM `number` = `wiring` with `note` in the user's ports file, making its folder; on
// failure the file is as it was. With kUnansweredNote the line is only changed where it still
// wires `wiring` (kWiredElsewhere if not).
HostResult SavePortWiring(int number, const std::string& wiring, const std::string& note);

}  // namespace pc
