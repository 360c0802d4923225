// SPDX-License-Identifier: GPL-2.0-or-later
// The I command: the shown trace to the next free fqmN.dat, 200 lines "frequency;dB".
#include "export.h"

#include <cstdint>

#include "../common/text.h"
#include "../control/settings.h"
#include "level_scale.h"
#include "platform/dos.h"
#include "running_frequency.h"
#include "sweep.h"

void SaveTrace() {
  // A file that exists is never replaced: the save takes the next number that is free.
  std::string name = "fqm" + DecimalText(Settings.DataFileCounter) + ".dat";
  TextFile file;
  int error = CreateNewFile(file, name);
  while (error == kFileExists && Settings.DataFileCounter < INT16_MAX) {
    ++Settings.DataFileCounter;
    name = "fqm" + DecimalText(Settings.DataFileCounter) + ".dat";
    error = CreateNewFile(file, name);
  }
  if (error != 0) RunError(error, "cannot create " + name);
  int32_t f = Settings.Startfrequenz;
  for (int i = 1; i <= kTracePoints; ++i) {
    const std::string line = DecimalText(f) + ";" + DecimalText(PixelsToDb(ShownTrace[i]));
    if (const int error = WriteTextLine(file, line); error != 0) {
      RunError(error, "cannot write " + name);
    }
    f = FrequencyPlus(f, Settings.Schrittweite);
  }
  // Buffered lines reach the disk here, so a full disk shows up at the close.
  if (const int error = CloseFile(file); error != 0) RunError(error, "cannot write " + name);
  ++Settings.DataFileCounter;
}
