// SPDX-License-Identifier: GPL-2.0-or-later
// The rule for requests to end the run: the first is taken, a close within two seconds of it is
// the same one, any other later request ends the run at once.
#include "platform/quit.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/machine_state.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

using Outcome = QuitRequests::Outcome;
using std::chrono::milliseconds;

struct Request {
  QuitSource source;
  int at_ms;  // after the first request
  Outcome outcome;
};

constexpr QuitSource kWindow = QuitSource::kWindow;
constexpr QuitSource kSignal = QuitSource::kSignal;
constexpr QuitSource kDisplayLost = QuitSource::kDisplayLost;

TEST(QuitRequests, OneCounterForEverySource) {
  const struct {
    const char* what;
    std::vector<Request> requests;
  } cases[] = {
      {"a double click", {{kWindow, 0, Outcome::kFirst}, {kWindow, 300, Outcome::kSame}}},
      {"three quick clicks",
       {{kWindow, 0, Outcome::kFirst},
        {kWindow, 200, Outcome::kSame},
        {kWindow, 1999, Outcome::kSame}}},
      {"a close after two seconds",
       {{kWindow, 0, Outcome::kFirst}, {kWindow, 2000, Outcome::kEndNow}}},
      {"a click, then Ctrl+C", {{kWindow, 0, Outcome::kFirst}, {kSignal, 100, Outcome::kEndNow}}},
      {"Ctrl+C twice", {{kSignal, 0, Outcome::kFirst}, {kSignal, 50, Outcome::kEndNow}}},
      {"Ctrl+C, then a click at once",
       {{kSignal, 0, Outcome::kFirst}, {kWindow, 500, Outcome::kSame}}},
      {"Ctrl+C, then a late click",
       {{kSignal, 0, Outcome::kFirst}, {kWindow, 2500, Outcome::kEndNow}}},
      // A lost display after a first request is that request: the run still ends after its pass.
      {"a click, then the display goes",
       {{kWindow, 0, Outcome::kFirst}, {kDisplayLost, 100, Outcome::kSame}}},
      {"a click, then the display goes much later",
       {{kWindow, 0, Outcome::kFirst}, {kDisplayLost, 60000, Outcome::kSame}}},
      {"Ctrl+C, then the display goes",
       {{kSignal, 0, Outcome::kFirst}, {kDisplayLost, 2500, Outcome::kSame}}},
      {"the display goes first", {{kDisplayLost, 0, Outcome::kFirst}}},
      {"the display goes, then Ctrl+C",
       {{kDisplayLost, 0, Outcome::kFirst}, {kSignal, 100, Outcome::kEndNow}}},
  };
  const HostClock::time_point start = HostClock::now();
  for (const auto& c : cases) {
    QuitRequests requests;
    std::vector<Outcome> outcomes, want;
    for (const Request& r : c.requests) {
      outcomes.push_back(requests.Take(r.source, start + milliseconds(r.at_ms)));
      want.push_back(r.outcome);
    }
    EXPECT_EQ(outcomes, want) << c.what;
  }
}

// The requests taken are the machine's: a fresh machine takes its first request as a first one
// (a second request on one machine would end the process at once), and the exit hooks and the
// title's notice are its own too.
TEST(QuitRequests, AreTheMachinesOwn) {
  static int hooks_run = 0;
  static int notices = 0;
  for (int run = 0; run < 2; ++run) {
    ScopedMachine machine;
    AtProgramExit([] { ++hooks_run; });
    OnQuitTaken([](Machine&, const char*) { ++notices; });
    EXPECT_FALSE(QuitRequested());
    RequestQuit(QuitSource::kSignal, 143);
    EXPECT_TRUE(QuitRequested()) << "run " << run;
    RunExitHooks();
    RunExitHooks();  // once a machine
  }
  EXPECT_EQ(hooks_run, 2);
  EXPECT_EQ(notices, 2);
}

}  // namespace
