// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file: eight positional lines, read at start-up and rewritten at exit.
#pragma once
#include <cstdint>
#include <string>

// Decimal (at most 2147483647 in magnitude) or "$"-hexadecimal (32-bit pattern) number after
// optional leading blanks and sign, running to the end of the text.
bool ParseNumber(const std::string& text, int32_t& value);
// Decimal real with optional fraction and exponent (-63..63), running to the end of the text.
bool ParseReal(const std::string& text, double& value);

// Sets ConfigFileName from the first argument and the eight settings from the file, creating it
// with the defaults when it cannot be opened.
void LoadConfiguration();
// Rewrites the file from the settings in force; the old file survives a failed write.
void SaveConfiguration();
// Reads the settings from an already opened file (the loop of LoadConfiguration).
struct TextFile;
void ReadSettings(TextFile& file);
