// SPDX-License-Identifier: GPL-2.0-or-later
// The display going away under a running fqm (the X server shut down at log-out, or gone at
// once as when an ssh -X session drops) while it waits for a key, in an entry and in a sweep:
// a window close, so the run ends in order with its settings saved and the line given back;
// after a first close or Ctrl+C it is that same request.
// Skipped where Xvfb, xdotool or ImageMagick are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/end_to_end.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

TEST(LostDisplay, EndsTheRunInOrderAsAWindowClose) {
  enum First { kNone, kCtrlC, kClose };  // a request to end before the display goes
  const struct {
    const char* name;
    const char* keys;
    int exchanges;  // seen by the device before the display goes
    int signal;
    const char* key;    // the setting that shows what the run did
    const char* value;  // saved at the exit
    First first = kNone;
  } cases[] = {
      {"waiting for a key", "u", 2, SIGTERM, "Startfrequenz", "10010000"},
      // The entry is abandoned: the value before it stays.
      {"in an F entry", "uf12", 2, SIGKILL, "Startfrequenz", "10010000"},
      {"in a W entry", "uW5", 2, SIGTERM, "Schrittweite", "10000"},
      // The pass in progress is completed, as after any key.
      {"sweeping", "uS", 120, SIGKILL, "Startfrequenz", "10010000"},
      // The display lost after a first request is that same request: the pass still ends and
      // the settings are saved.
      {"sweeping, after Ctrl+C", "uS", 120, SIGKILL, "Startfrequenz", "10010000", kCtrlC},
      {"sweeping, after a close", "uS", 120, SIGTERM, "Startfrequenz", "10010000", kClose},
  };
  constexpr int kAfterOnePass = 2 + 200;
  for (const auto& c : cases) {
    VirtualDisplay display;
    if (!display.available()) GTEST_SKIP() << display.why_not();
    TempDir dir;
    // Slow after point 100, so that the pass is still on when the display goes.
    PtyDevice device([](uint32_t, int exchange) {
      if (exchange > 100) std::this_thread::sleep_for(10ms);
      return std::vector<uint8_t>{120};
    });
    RunOptions options;
    options.cwd = dir.path();
    options.timeout_seconds = 30;
    options.env = {"FQM_NO_MESSAGE_BOX=1"};
    int at_loss = 0;
    options.while_running = [&](int pid) {
      const std::string window = display.WindowNamed("fqm", true, 20);
      ASSERT_FALSE(window.empty()) << c.name << ": no window";
      AwaitExchanges(device, c.exchanges);
      // The keys of the script are taken by now; an entry waits for more.
      std::this_thread::sleep_for(200ms);
      if (c.first == kCtrlC) kill(pid, SIGINT);
      if (c.first == kClose) {
        EXPECT_TRUE(display.RequestClose(window)) << c.name;
      }
      if (c.first != kNone) std::this_thread::sleep_for(100ms);
      at_loss = device.Exchanges();
      display.Stop(c.signal);
    };
    const RunResult run =
        RunProgram(FQM_BINARY, {"--com2", device.path(), "--keys", c.keys}, options);
    EXPECT_FALSE(run.timed_out) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    EXPECT_EQ((device.Exchanges() - 2) % 200, 0) << c.name << ": " << device.Exchanges();
    if (c.first != kNone) {
      EXPECT_LT(at_loss, kAfterOnePass) << c.name << ": the pass had ended before the display";
      EXPECT_EQ(device.Exchanges(), kAfterOnePass) << c.name;
    }
    EXPECT_NE(device.LocalFlags() & ICANON, 0u) << c.name << ": the line's settings given back";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"fqm.cfg"}) << c.name << ": nothing left over";
    const std::string saved = ReadFile(dir.File("fqm.cfg"));
    const size_t at = saved.find(std::string(c.key));
    ASSERT_NE(at, std::string::npos) << c.name << ": " << saved;
    EXPECT_EQ(saved.substr(at + 14, saved.find('\r', at) - at - 14), c.value) << c.name;
    EXPECT_NE(saved.find("Korrfaktor2  =2.50"), std::string::npos) << c.name << ": rewritten";
  }
}

}  // namespace
