// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' own harness leaves nothing behind: the programs a test starts (fqm, fqm-sim, the X
// server) end with it when the test process dies without cleaning up, as an abort, a crash or
// ctest's timeout leave it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

// Gone, or a zombie waiting for whoever inherited it.
bool Ended(int pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t after_name = stat.rfind(')');
  return after_name == std::string::npos || stat.compare(after_name + 2, 1, "Z") == 0;
}

using Report = std::function<void(int pid)>;

// Runs `start` in a process that stands for a test: `start` reports the pid of the child it
// started (-1, and the reason, when it could not), and the test is then killed outright.
int ChildOfAKilledTest(const std::function<void(const Report&)>& start, std::string& why) {
  int report[2];
  if (pipe(report) != 0) return -1;
  const pid_t test = fork();
  if (test == 0) {
    close(report[0]);
    start([&](int child) {
      if (write(report[1], &child, sizeof child) != sizeof child) _exit(1);
      for (;;) pause();
    });
    _exit(1);
  }
  close(report[1]);
  int child = -1;
  if (read(report[0], &child, sizeof child) != sizeof child) child = -1;
  close(report[0]);
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  if (child <= 0) why = "it did not start";
  return child;
}

TEST(Harness, ChildrenEndWithTheirTest) {
  TempDir dir;
  const struct {
    const char* what;
    std::function<void(const Report&)> start;
  } cases[] = {
      {"fqm",
       [&](const Report& report) {
         RunOptions options;
         options.cwd = dir.path();
         options.timeout_seconds = 600;
         options.while_running = report;
         RunProgram(FQM_BINARY, {"--headless", "--keys", "<wait 600000>"}, options);
       }},
      {"fqm-sim",
       [](const Report& report) {
         SimProcess sim({});
         report(sim.path().empty() ? -1 : sim.pid());
       }},
      {"Xvfb",
       [](const Report& report) {
         VirtualDisplay display;
         report(display.available() ? display.pid() : 0);
       }},
  };
  for (const auto& c : cases) {
    std::string why;
    const int child = ChildOfAKilledTest(c.start, why);
    if (child == 0) continue;  // no X server here
    if (child < 0) {
      ADD_FAILURE() << c.what << ": " << why;
      continue;
    }
    bool ended = false;
    for (int i = 0; i < 500 && !(ended = Ended(child)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ended) << c.what << " (pid " << child << ") runs on after its test";
    if (!ended) kill(child, SIGKILL);
  }
}

}  // namespace
