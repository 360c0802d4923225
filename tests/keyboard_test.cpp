// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bios/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt.h"
#include "platform/machine_state.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Kept at file level because RecordShot is a plain function with no object to store names in.
// SetUp empties it, so no shot carries over from an earlier test.
std::vector<std::string> shots;
void RecordShot(const std::string& file) {
  shots.push_back(file);
}

class Keyboard : public testing::Test {
 protected:
  void SetUp() override { shots.clear(); }
  // A refused script ends only this helper, not the test that called it, as ASSERT_TRUE returns
  // from the function it stands in.
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(SetKeyScript(text, error)) << error;
  }
  ScopedMachine machine_;
};

TEST_F(Keyboard, ScriptKeysInDosCodes) {
  Script("aZ<Enter><Esc><Backspace><Tab><lt>><Up><Down><PgDn><Del><F1><F10><F12>\xC3\xBC");
  // A key without a character takes two reads, 0 and then its scan code, so <Up> gives 0, 72. A
  // lone '>' stands for itself, while '<' has to be written <lt>.
  const int expected[] = {'a', 'Z', 13, 27, 8, 9,  '<', '>', 0, 72,  0,   80,
                          0,   81,  0,  83, 0, 59, 0,   68,  0, 134, 0x81};
  for (int code : expected) EXPECT_EQ(ReadKey(), code);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, EachKeyIsHandedOverAtTheNextLook) {
  Script("S<pass>P");
  EXPECT_EQ(ReadKey(), 'S');
  // This look uses up the pass and reports no key. The next one finds P but leaves it for ReadKey.
  EXPECT_FALSE(KeyPressed());  // the pass: one sweep pass goes by
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'P');
}

TEST_F(Keyboard, ReadKeyPassesOverAPass) {
  Script("<pass><pass>x");
  EXPECT_EQ(ReadKey(), 'x');
}

TEST_F(Keyboard, ShotIsTakenAtTheNextLook) {
  SetShotHandler(RecordShot);
  // The handler runs only when a look gets past the shot: none after 'a', both before 'b' is
  // returned. The extra blank before "two.png" is not part of the name.
  Script("a<shot one.png><shot  two.png>b");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_EQ(shots, (std::vector<std::string>{"one.png", "two.png"}));
}

TEST_F(Keyboard, HeadlessEndOfTheScriptRequestsTheQuit) {
  SetEscapeWhenScriptEnds(true);
  Script("1");
  EXPECT_EQ(ReadKey(), '1');
  EXPECT_FALSE(QuitRequested());
  // Reading the last key does not quit yet; the first look after it does, and reports a key so
  // that the caller fetches the Escape.
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(QuitRequested());
  // Escape for every look from now on: the command loop ends, an entry gives up.
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_TRUE(KeyPressed());
}

TEST_F(Keyboard, QuitDropsTheRestOfTheScriptAndTheWaitingKeys) {
  Script("abc");
  EXPECT_EQ(ReadKey(), 'a');
  PushKey('z');
  EXPECT_FALSE(QuitRequested());
  EscapeForGood();
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ReadKey(), 27);
}

TEST_F(Keyboard, QuitWakesAWaitingReadKey) {
  std::thread quit([] {
    // The pause lets ReadKey start waiting first. Should the quit come earlier, the result is
    // still 27, so the test does not depend on timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EscapeForGood();
  });
  EXPECT_EQ(ReadKey(), 27);
  quit.join();
}

TEST_F(Keyboard, AWaitHoldsTheScriptBackButNotTheRealKeyboard) {
  // A minute is far longer than the test runs, so 'b' stays held back to the end while 'z' gets
  // through.
  Script("a<wait 60000>b");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyPressed());  // the wait begins: the program runs on
  EXPECT_FALSE(KeyPressed());
  PushKey('z');
  EXPECT_EQ(ReadKey(), 'z');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, AfterAWaitTheScriptGoesOnOrHeadlessTheQuitComes) {
  // The second wait has no key after it: ReadKey sits it out, and only then does the end of the
  // script bring Escape.
  Script("<wait 1>b<wait 1>");
  EXPECT_EQ(ReadKey(), 'b');
  SetEscapeWhenScriptEnds(true);
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_TRUE(QuitRequested());
}

TEST_F(Keyboard, ParsingIsPureAndGivesTheItems) {
  KeyScript script;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("x<WAIT 250><pass><shot a.png><Up>", script, error)) << error;
  using Kind = KeyScriptItem::Kind;
  // Tag names are taken in either case. An extended key is stored as its scan code alone; the
  // leading 0 appears only when it is read.
  EXPECT_EQ(script, (KeyScript{{Kind::kKey, 'x', 0, {}},
                               {Kind::kWait, 0, 250, {}},
                               {Kind::kPass, 0, 0, {}},
                               {Kind::kShot, 0, 0, "a.png"},
                               {Kind::kExtended, 72, 0, {}}}));
  EXPECT_FALSE(KeyPressed());  // nothing was installed
}

TEST_F(Keyboard, ScriptComesBeforeTheRealKeyboard) {
  Script("a<Up>");
  PushKey('z');
  PushExtendedKey(80);
  const int expected[] = {'a', 0, 72, 'z', 0, 80};
  for (int code : expected) EXPECT_EQ(ReadKey(), code);
}

TEST_F(Keyboard, BadScriptsAreRefusedWithAReason) {
  // Unclosed, unknown and empty tags are refused, and so are waits without a plain number in
  // range. Well-formed UTF-8 is not enough either: E2 82 AC is valid but refused.
  const char* bad[] = {"<Enter",       "<Foo>",     "<shot >",       "\xFF",
                       "\xE2\x82\xAC", "\xC1\x93",  "\xED\xA0\x80",  "<wait>",
                       "<wait x>",     "<wait -1>", "<wait 600001>", "<wait 5ms>"};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(SetKeyScript(text, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
