// SPDX-License-Identifier: GPL-2.0-or-later
// The program-wide settings and run-time state.
#pragma once
#include <cstdint>
#include <string>

struct SettingsRecord {
  // The eight values of the configuration file.
  int32_t Startfrequenz;  // Hz; first sweep frequency and spot frequency
  int32_t Endfrequenz;    // Hz
  int32_t Schrittweite;   // Hz
  int32_t Taktfrequenz;   // Hz, reference clock of the generator
  int16_t Comport;        // port number (low 8 bits)
  int16_t Korrfaktor1;    // level units: the reading at -80 dB
  double Korrfaktor2;     // pixels per level unit
  int16_t Delay;          // ms, settling wait
  // Run-time state.
  uint8_t Level;      // last level received
  uint8_t AbortFlag;  // 1 when the last exchange got no answer
  uint8_t LastKey;    // last key byte read
  int16_t DataFileCounter;
  std::string ConfigFileName;
};

extern SettingsRecord Settings;

// Graph origin: lowest frequency and -80 dB.
constexpr int16_t GraphX0 = 50;
constexpr int16_t GraphY0 = 380;

// Back to the state at program start (tests).
void ResetSettings();
// The eight configuration values of the default configuration file.
void SetDefaultSettings();
