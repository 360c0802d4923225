// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/end_to_end.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

// Runs the built program headless in a test's own temporary folder and reads back what it left
// there. Fqm starts it, Setting and Levels parse its files, and ConfigWith writes the settings
// that a run begins with. TuningWords and WordFor give the received and the expected words in the
// same form, so a test can compare them. The remaining helpers drive a pseudo-terminal device, or
// wait for it, while the program runs.
const char kDefaultRewritten[] =
    "Startfrequenz=10000000\r\nEndfrequenz  =35000000\r\nSchrittweite =10000\r\n"
    "Taktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =50\r\nKorrfaktor2  =2.50\r\n"
    "Delay        =1\r\n";
// The literal is split because the "be" that follows would otherwise be read as more hex digits of
// \xBC.
const char kAbortOutput[] =
    "\n\n\n\n   Abbruch durch Daten\xC3\xBC"
    "bertragungsfehler";

void EndToEnd::SetUp() {
  // Lets a run under another uid create files here too.
  chmod(dir_.path().c_str(), 0777);
}

RunResult EndToEnd::Fqm(std::vector<std::string> args, RunOptions options) {
  args.insert(args.begin(), "--headless");
  if (options.cwd.empty()) options.cwd = dir_.path();
  // The host's own serial ports and the user's saved wiring stay out of a test (a test that
  // wants a tree or a ports file of its own names it, which wins).
  options.env.insert(options.env.begin(), {"FQM_DEVICE_ROOT=" + dir_.File(".no-devices"),
                                           "XDG_CONFIG_HOME=" + dir_.File(".config")});
  std::string program = FQM_BINARY;
#ifndef _WIN32
  if (options.uid >= 0) {
    // Another user may not reach the build folder: give it a copy of its own.
    program = dir_.File(".fqm");
    // Overwriting lets one test make several such runs.
    std::filesystem::copy_file(FQM_BINARY, program,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(program.c_str(), 0755);
  }
#endif
  return RunProgram(program, args, options);
}

bool EndToEnd::Exists(const std::string& name) const {
  return std::filesystem::exists(dir_.File(name));
}

std::string EndToEnd::Setting(const std::string& key, const std::string& file) const {
  std::istringstream lines(File(file));
  std::string line;
  while (std::getline(lines, line)) {
    // Matches by prefix, so the padding before '=' need not be given: "Delay" finds "Delay
    // =1" and returns "1". The first match wins, so "Korrfaktor" would return the value of
    // Korrfaktor1.
    if (line.rfind(key, 0) == 0) {
      std::string value = line.substr(line.find('=') + 1);
      // getline strips just the \n of the file's \r\n.
      if (!value.empty() && value.back() == '\r') value.pop_back();
      return value;
    }
  }
  return "<none>";
}

std::vector<int> EndToEnd::Levels(const std::string& name) const {
  std::vector<int> levels;
  std::istringstream lines(File(name));
  // Takes the number after the first ';', so "10000000;120" gives 120. A line without a number
  // there, even a blank one, makes stoi throw.
  std::string line;
  while (std::getline(lines, line)) levels.push_back(std::stoi(line.substr(line.find(';') + 1)));
  return levels;
}

#ifndef _WIN32
PtyDevice::Answer Level(uint8_t level) {
  return [level](uint32_t, int) { return std::vector<uint8_t>{level}; };
}
#endif

std::vector<uint32_t> TuningWords(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words;
  // Each word takes five bytes, low byte first, and the fifth is skipped: 9A 99 99 19 00 gives
  // 0x1999999A. An incomplete group at the end is dropped, so nine bytes give one word.
  for (size_t i = 0; i + 4 < bytes.size(); i += 5) {
    // The top byte is widened before the shift because a byte promotes to signed int, where 0x80
    // and above would run into the sign bit.
    words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                    uint32_t{bytes[i + 3]} << 24);
  }
  return words;
}

uint32_t WordFor(int32_t frequency) {
  // The frequency as a fraction of the 100 MHz clock in ConfigWith, scaled to 2^32 and rounded:
  // 10000000 gives 429496730.
  return static_cast<uint32_t>(std::llround(4294967296.0 / 100000000.0 * frequency));
}

std::string ConfigWith(int32_t start, int32_t end, int32_t step) {
  return "Startfrequenz=" + std::to_string(start) + "\r\nEndfrequenz  =" + std::to_string(end) +
         "\r\nSchrittweite =" + std::to_string(step) +
         "\r\nTaktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =50\r\n"
         "Korrfaktor2  =2.50\r\nDelay        =1\r\n";
}

#ifndef _WIN32
void EndToEnd::UnpluggedMidSweepEndsInOrder(const Runner& run) {
  const std::string config = ConfigWith(10000000, 35000000, 10000);
  WriteFile(dir_.File("fqm.cfg"), config);
  // The answer function needs the device that is still being constructed with it, so it goes
  // through this pointer, which must be set before the run starts.
  std::atomic<PtyDevice*> unplug{nullptr};
  PtyDevice device([&](uint32_t, int exchange) {
    // Exchanges count from 0, so this is the 51st.
    if (exchange == 50) unplug.load()->Unplug();
    return std::vector<uint8_t>{120};
  });
  unplug = &device;
  const RunResult result = run(device.path(), "Su");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, kAbortOutput);
  // The u after the sweep never ran (it would have stepped the start frequency up).
  EXPECT_EQ(File("fqm.cfg"), config);
  // The start line's measurement and 50 of the sweep, the last of them unanswered.
  EXPECT_EQ(device.Exchanges(), 51);
}

ProcessTerminal TerminalOf(int pid) {
  ProcessTerminal found;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name may itself hold spaces and brackets, so the fields are counted from the last
  // ')'.
  const size_t after_name = stat.rfind(')');
  if (after_name != std::string::npos &&
      std::sscanf(stat.c_str() + after_name + 2, "%*c %*d %*d %d %d", &found.session,
                  &found.terminal) != 2) {
    // Drops a half-read result, so the caller gets both numbers or the defaults.
    found = {};
  }
  return found;
}

void AwaitExchanges(const PtyDevice& device, int count) {
  // Gives up silently after about ten seconds, so the caller still has to check the count.
  for (int i = 0; i < 1000 && device.Exchanges() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
#endif

std::string ManyPasses(int count) {
  // ManyPasses(2) is "S<pass><pass>"; zero or less leaves just "S".
  std::string keys = "S";
  for (int i = 0; i < count; ++i) keys += "<pass>";
  return keys;
}
