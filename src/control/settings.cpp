// SPDX-License-Identifier: GPL-2.0-or-later

#include "settings.h"

SettingsRecord Settings;

void ResetSettings() {
  Settings = SettingsRecord{};
}

// Writes the configuration values only; run-time fields such as AbortFlag and ConfigFileName keep
// what they hold, unlike after ResetSettings.
void SetDefaultSettings() {
  Settings.Startfrequenz = 10000000;
  Settings.Endfrequenz = 35000000;
  Settings.Schrittweite = 10000;
  Settings.Taktfrequenz = 100000000;
  Settings.Comport = 2;
  Settings.Korrfaktor1 = 50;
  Settings.Korrfaktor2 = 2.5;
  Settings.Delay = 1;
}
