// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file: positional lines "label=value", CR LF, read at start-up and
// rewritten from the values in force at exit.
#include "configuration.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../common/text.h"
#include "platform/dos.h"
#include "settings.h"

namespace {

// Carries the program's settings between the global Settings and an eight-line text file.
// LoadConfiguration settles the file name, then either hands the opened file to ReadSettings or,
// if it cannot be opened, writes the default lines and sets the defaults in memory. Values are
// recognised by line position alone, and one that does not parse is replaced by a fixed fallback
// without a message. SaveConfiguration writes to the name held in Settings.ConfigFileName, which
// LoadConfiguration sets. File errors after the first open go through Fail.
constexpr int kLines = 8;

// Used for writing only; reading drops everything up to the first "=". The order must match the
// case numbers in ReadSettings and the values array in SaveConfiguration.
const char* const kLabels[kLines] = {
    "Startfrequenz=", "Endfrequenz  =", "Schrittweite =", "Taktfrequenz =",
    "Comport      =", "Korrfaktor1  =", "Korrfaktor2  =", "Delay        =",
};

const char* const kDefaultLines[kLines] = {
    "Startfrequenz=10000000",  "Endfrequenz  =35000000", "Schrittweite =10000",
    "Taktfrequenz =100000000", "Comport      =2",        "Korrfaktor1  =50",
    "Korrfaktor2  =2.5",       "Delay        =1",
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Sign, then decimal or "$"-hexadecimal digits running to the end of `text` from `i`.
bool ParseSignedWhole(const std::string& text, size_t i, int32_t& value) {
  // `value` is assigned only on success, so a caller's variable survives a failed parse.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
      // is.
      if (magnitude > 0xFFFFFFFFu) return false;
    }
  } else {
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return false;
      magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
      // The limit applies before the sign, so decimal -2147483648 is refused, while "$80000000"
      // yields that value.
      if (magnitude > 2147483647u) return false;
    }
  }
  // Hexadecimal values are 32-bit patterns; negation wraps as the 32-bit machine's did.
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1; unsigned subtraction keeps the wrap well
  // defined.
  if (negative) bits = 0u - bits;
  value = static_cast<int32_t>(bits);
  return true;
}

size_t SkipBlanks(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

// `value` with exactly two decimals, rounded to the nearest hundredth with halves away from
// zero. The exact decimal expansion decides, so 0.125 gives 0.13 where printf would give 0.12.
std::string TwoDecimals(double value) {
  // The largest double has 309 digits before the point; with the point and 60 decimals it still
  // fits.
  char exact[512];
  std::snprintf(exact, sizeof exact, "%.60f", std::fabs(value));
  std::string digits = exact;
  const size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string hundredths = digits.substr(point + 1, 2);
  const bool up = digits[point + 3] >= '5';
  std::string number = whole + hundredths;
  // The carry runs left through nines: 9.999 gives "999", which becomes "000", then "1000", and so
  // "10.00".
  if (up) {
    int k = static_cast<int>(number.size()) - 1;
    while (k >= 0 && number[static_cast<size_t>(k)] == '9') number[static_cast<size_t>(k--)] = '0';
    if (k < 0) {
      number.insert(number.begin(), '1');
    } else {
      ++number[static_cast<size_t>(k)];
    }
  }
  std::string text = number.substr(0, number.size() - 2) + "." + number.substr(number.size() - 2);
  // A negative value that rounds to nothing loses its sign: -0.001 gives "0.00".
  const bool zero = number.find_first_not_of('0') == std::string::npos;
  if (std::signbit(value) && !zero) text.insert(text.begin(), '-');
  while (text.size() < 4) text.insert(text.begin(), ' ');
  return text;
}

// Callers carry on without a return after this, so they rely on RunError not coming back.
void Fail(int code, const char* what) {
  RunError(code, std::string(what) + " " + Settings.ConfigFileName);
}

// The new file is not read back; memory is filled by SetDefaultSettings, so its values and
// kDefaultLines have to be kept in step.
void CreateDefaultFile() {
  TextFile file;
  if (const int error = CreateReplacing(file, Settings.ConfigFileName); error != 0) {
    Fail(error, "cannot create");
  }
  for (const char* line : kDefaultLines) {
    if (const int error = WriteTextLine(file, line); error != 0) Fail(error, "cannot write");
  }
  if (const int error = CloseFile(file); error != 0) Fail(error, "cannot write");
  SetDefaultSettings();
}

// Keeps the low 16 bits instead of limiting the value: 65538 becomes 2 and 40000 becomes -25536.
int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

}  // namespace

// Only leading spaces are skipped; a trailing space or any other stray character makes the parse
// fail.
bool ParseNumber(const std::string& text, int32_t& value) {
  return ParseSignedWhole(text, SkipBlanks(text), value);
}

// Checks the syntax by hand and gives strtod only the copy in `normal`, so forms such as "inf" or
// "0x10", which strtod would accept, are refused.
bool ParseReal(const std::string& text, double& value) {
  size_t i = SkipBlanks(text);
  std::string normal;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    normal += text[i++];
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    normal += text[i++];
    size_t fraction = 0;
    while (i < text.size() && IsDigit(text[i])) {
      normal += text[i++];
      ++fraction;
    }
    // Digits on one side of the point are enough: "2." and ".5" pass, "." does not.
    if (digits == 0 && fraction == 0) return false;
  } else if (digits == 0) {
    return false;
  }
  int32_t exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    // The exponent follows the whole-number rules, so "1e" fails and "1e$10" means an exponent of
    // 16.
    if (!ParseSignedWhole(text, i + 1, exponent)) return false;
    if (exponent < -63 || exponent > 63) return false;
    // ParseSignedWhole succeeds only when it has used the rest of the text, so nothing is left
    // over for the check below.
    i = text.size();
  }
  if (i != text.size()) return false;
  normal += "e" + DecimalText(exponent);
  const double parsed = std::strtod(normal.c_str(), nullptr);
  // A long enough run of digits can still overflow to infinity, even with the exponent limited.
  if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

void ReadSettings(TextFile& file) {
  for (int number = 1; number <= kLines; ++number) {
    std::string line;
    if (const int error = ReadTextLine(file, line); error != 0) Fail(error, "cannot read");
    const size_t equals = line.find('=');
    // A line without "=" is parsed whole, so a bare number is accepted.
    if (equals != std::string::npos) line.erase(0, equals + 1);
    int32_t whole = 0;
    double real = 0;
    const bool ok = number == 7 ? ParseReal(line, real) : ParseNumber(line, whole);
    switch (number) {
      case 1:
        Settings.Startfrequenz = ok ? whole : 10000000;
        break;
      case 2:
        Settings.Endfrequenz = ok ? whole : 35000000;
        break;
      case 3:
        Settings.Schrittweite = ok ? whole : 1000;
        break;
      case 4:
        Settings.Taktfrequenz = ok ? whole : 100000000;
        break;
      case 5:
        Settings.Comport = ok ? Low16(whole) : 2;
        break;
      case 6:
        Settings.Korrfaktor1 = ok ? Low16(whole) : 50;
        break;
      case 7:
        Settings.Korrfaktor2 = ok ? real : 2.5;
        break;
      case 8:
        Settings.Delay = ok ? Low16(whole) : 1;
        break;
    }
  }
}

void LoadConfiguration() {
  Settings.ConfigFileName = ParamCount() >= 1 ? ParamStr(1) + ".cfg" : "fqm.cfg";
  if (Settings.ConfigFileName.size() > 255) Settings.ConfigFileName.resize(255);
  TextFile file;
  // Any failure to open counts as having no file, not just a missing one.
  if (OpenForReading(file, Settings.ConfigFileName) != 0) {
    CreateDefaultFile();
    return;
  }
  ReadSettings(file);
  if (const int error = CloseFile(file); error != 0) Fail(error, "cannot close");
}

void SaveConfiguration() {
  // Korrfaktor2 keeps two decimals in the file, so 2.504 in memory is 2.5 after the next load.
  const std::string values[kLines] = {
      DecimalText(Settings.Startfrequenz), DecimalText(Settings.Endfrequenz),
      DecimalText(Settings.Schrittweite),  DecimalText(Settings.Taktfrequenz),
      DecimalText(Settings.Comport),       DecimalText(Settings.Korrfaktor1),
      TwoDecimals(Settings.Korrfaktor2),   DecimalText(Settings.Delay),
  };
  TextFile file;
  if (const int error = CreateReplacing(file, Settings.ConfigFileName); error != 0) {
    Fail(error, "cannot create");
  }
  for (int i = 0; i < kLines; ++i) {
    if (const int error = WriteTextLine(file, kLabels[i] + values[i]); error != 0) {
      Fail(error, "cannot write");
    }
  }
  // Closing is checked as well, because buffered output may fail only at this point.
  if (const int error = CloseFile(file); error != 0) Fail(error, "cannot write");
}
