#include "control/settings.h"

SettingsRecord Settings;

void ResetSettings() {
  Settings = SettingsRecord{};
}
