// SPDX-License-Identifier: GPL-2.0-or-later
// The line log (--line-log FILE): every byte that leaves a COM port's UART for its line, and
// every byte the line presents to the program, as one text line each, written as it happens,
// timed as the byte goes to the line (written to the UART) or comes from it (presented):
//
//   # fqm line log: milliseconds since the start, COM port, out (sent) or in (received), byte
//       1043.210 COM2 out 4F
//       1049.460 COM2 in AA
//       1050.500 COM2 in 7F lost (overrun)
//
// A log that cannot be written is told once (to the hook given to Open) and then ends;
// the run goes on. The UART calls Byte with the machine locked.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/hardware/serial_line.h"

namespace pc {

class LineLog {
 public:
  enum Direction { kOut, kIn, kLost };

  // Starts the log in `path` (emptied, made if missing) with time counted from `start`;
  // false with the reason. `failed` is told once, with the path, if writing fails later.
  bool Open(const std::string& path, Nanos start, void (*failed)(const std::string& path),
            std::string& error);
  void Byte(int com, Direction direction, uint8_t byte, Nanos at);

 private:
  bool Write(const char* text, size_t size);

  std::ofstream file_;
  std::string path_;
  Nanos start_ = 0;
  bool writing_ = false;
  void (*failed_)(const std::string&) = nullptr;
};

}  // namespace pc
