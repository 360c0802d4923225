// SPDX-License-Identifier: GPL-2.0-or-later
// The window's event handling, fed with SDL events made here: DOS key codes for the keyboard
// buffer, the screenshot key and the close request. No display is needed.
#include "platform/host/desktop/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/machine_state.h"
#include "platform/quit.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

class WindowEvents : public testing::Test {
 protected:
  ScopedMachine machine_;
  static void KeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    event.key.keysym.mod = mod;
    HandleWindowEvent(event);
  }
  static void Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    HandleWindowEvent(event);
  }
  static std::vector<int> Keys() {
    std::vector<int> keys;
    while (KeyPressed()) keys.push_back(ReadKey());
    return keys;
  }
};

TEST_F(WindowEvents, KeysBecomeDosCodes) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, {13}},
      {SDLK_KP_ENTER, KMOD_NONE, {13}},
      {SDLK_ESCAPE, KMOD_NONE, {27}},
      {SDLK_BACKSPACE, KMOD_NONE, {8}},
      {SDLK_TAB, KMOD_NONE, {9}},
      {SDLK_TAB, KMOD_LSHIFT, {0, 15}},
      {SDLK_UP, KMOD_NONE, {0, 72}},
      {SDLK_DOWN, KMOD_NONE, {0, 80}},
      {SDLK_LEFT, KMOD_NONE, {0, 75}},
      {SDLK_RIGHT, KMOD_NONE, {0, 77}},
      {SDLK_PAGEUP, KMOD_NONE, {0, 73}},
      {SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
      {SDLK_HOME, KMOD_NONE, {0, 71}},
      {SDLK_END, KMOD_NONE, {0, 79}},
      {SDLK_INSERT, KMOD_NONE, {0, 82}},
      {SDLK_DELETE, KMOD_NONE, {0, 83}},
      {SDLK_F1, KMOD_NONE, {0, 59}},
      {SDLK_F10, KMOD_NONE, {0, 68}},
      {SDLK_F11, KMOD_NONE, {}},
      {SDLK_KP_8, KMOD_NONE, {0, 72}},
      {SDLK_KP_2, KMOD_NONE, {0, 80}},
      {SDLK_KP_8, KMOD_NUM, {}},  // a digit: text input
      {SDLK_a, KMOD_LCTRL, {1}},
      {SDLK_z, KMOD_RCTRL, {26}},
      {SDLK_a, KMOD_NONE, {}},
      {SDLK_KP_PLUS, KMOD_NUM, {}},
      {SDLK_KP_MINUS, KMOD_NONE, {}},
      {SDLK_LSHIFT, KMOD_LSHIFT, {}},
      // F11 and Alt+Enter toggle fullscreen (here without a window): not for the PC.
      {SDLK_RETURN, KMOD_LALT, {}},
      {SDLK_KP_ENTER, KMOD_RALT, {}},
      {SDLK_F11, KMOD_LSHIFT, {}},
  };
  for (const Case& c : cases) {
    KeyDown(c.sym, c.mod);
    EXPECT_EQ(Keys(), c.codes) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
}

TEST_F(WindowEvents, TextArrivesInCodePage437) {
  struct Case {
    const char* utf8;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"f", {'f'}},
      {"+", {'+'}},
      {"\xC3\xBC", {0x81}},                // u with diaeresis
      {"\xC3\x84\xC3\x96", {0x8E, 0x99}},  // two characters in one event
      {"\xC2\xB5", {0xE6}},                // micro sign
      {"\xE2\x82\xAC", {}},                // the euro sign has no byte: dropped
      {"a\xE2\x82\xAC"
       "b",
       {'a', 'b'}},              // ... its neighbours stay
      {"\xF0\x9F\x98\x80", {}},  // outside the basic plane
      {"\xC3", {}},              // cut short
      {"\x80z", {'z'}},          // a stray continuation byte
      {"\xC1\x93", {}},          // "S" in an overlong form
      {"\xED\xA0\x80x", {'x'}},  // a surrogate
  };
  for (const Case& c : cases) {
    Text(c.utf8);
    EXPECT_EQ(Keys(), c.codes) << c.utf8;
  }
}

TEST_F(WindowEvents, AltGivesScanCodesAndAltGrTypesText) {
  enum Kind { kDown, kUp, kText };
  struct Step {
    Kind kind;
    SDL_Keycode sym = 0;
    SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
    Uint16 mod = KMOD_NONE;
    const char* text = "";
  };
  auto down = [](SDL_Keycode sym, SDL_Scancode code, Uint16 mod) {
    return Step{kDown, sym, code, mod};
  };
  auto up = [](SDL_Keycode sym, SDL_Scancode code) { return Step{kUp, sym, code}; };
  auto text = [](const char* utf8) { return Step{kText, 0, SDL_SCANCODE_UNKNOWN, 0, utf8}; };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"Alt+U, as X11 sends it: the press, then its text",
       {down(SDLK_u, SDL_SCANCODE_U, KMOD_LALT), text("u"), up(SDLK_u, SDL_SCANCODE_U)},
       {0, 22}},
      {"Shift+Alt+U", {down(SDLK_u, SDL_SCANCODE_U, KMOD_LALT | KMOD_LSHIFT), text("U")}, {0, 22}},
      {"Alt+M without text, settled on release",
       {down(SDLK_m, SDL_SCANCODE_M, KMOD_LALT), up(SDLK_m, SDL_SCANCODE_M)},
       {0, 50}},
      {"Alt+M without text, settled by the next key",
       {down(SDLK_m, SDL_SCANCODE_M, KMOD_LALT), down(SDLK_s, SDL_SCANCODE_S, KMOD_NONE),
        text("s")},
       {0, 50, 's'}},
      {"right Alt as Alt (a US layout)",
       {down(SDLK_p, SDL_SCANCODE_P, KMOD_RALT), text("p")},
       {0, 25}},
      {"Alt on the key position: Z of a German layout",
       {down(SDLK_z, SDL_SCANCODE_Y, KMOD_LALT), text("z")},
       {0, 21}},
      {"Alt with the digit row, - and =",
       {down(SDLK_1, SDL_SCANCODE_1, KMOD_LALT), text("1"), down(SDLK_0, SDL_SCANCODE_0, KMOD_LALT),
        text("0"), down(SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LALT), text("-"),
        down(SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LALT), text("=")},
       {0, 120, 0, 129, 0, 130, 0, 131}},
      {"AltGr as right Alt (X11): AltGr+Q types @",
       {down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), text("@"), up(SDLK_q, SDL_SCANCODE_Q)},
       {'@'}},
      {"AltGr as the mode key (X11)", {down(SDLK_q, SDL_SCANCODE_Q, KMOD_MODE), text("@")}, {'@'}},
      {"AltGr as Ctrl with right Alt (Windows): AltGr+M types the micro sign",
       {down(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_RALT), text("\xC2\xB5")},
       {0xE6}},
      {"AltGr+7 types {", {down(SDLK_7, SDL_SCANCODE_7, KMOD_RALT), text("{")}, {'{'}},
      {"a plain U", {down(SDLK_u, SDL_SCANCODE_U, KMOD_NONE), text("u")}, {'u'}},
  };
  for (const Case& c : cases) {
    for (const Step& step : c.steps) {
      SDL_Event event{};
      if (step.kind == kText) {
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, step.text, sizeof event.text.text - 1);
      } else {
        event.type = step.kind == kDown ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = step.sym;
        event.key.keysym.scancode = step.code;
        event.key.keysym.mod = step.mod;
      }
      HandleWindowEvent(event);
    }
    EXPECT_EQ(Keys(), c.codes) << c.what;
  }
}

TEST_F(WindowEvents, KeypadPlusAndMinusArriveOnce) {
  // As a window system sends them: the key press, then its text.
  KeyDown(SDLK_KP_PLUS, KMOD_NUM);
  Text("+");
  KeyDown(SDLK_KP_MINUS, KMOD_NONE);
  Text("-");
  EXPECT_EQ(Keys(), (std::vector<int>{'+', '-'}));
}

TEST_F(WindowEvents, F12SavesAScreenshotAndTypesNothing) {
  TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  WriteFile("fqm-shot-1.png", "taken");
  PutPixel(5, 5, 14);
  testing::internal::CaptureStderr();
  KeyDown(SDLK_F12);
  SDL_Event repeat{};
  repeat.type = SDL_KEYDOWN;
  repeat.key.keysym.sym = SDLK_F12;
  repeat.key.repeat = 1;  // holding the key takes one shot
  HandleWindowEvent(repeat);
  const std::string said = testing::internal::GetCapturedStderr();
  std::filesystem::current_path(before);
  EXPECT_EQ(said, "fqm: saved fqm-shot-2.png in " +
                      std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_EQ(ReadFile(dir.File("fqm-shot-1.png")), "taken");
  const Image shot = ReadPng(dir.File("fqm-shot-2.png"));
  ASSERT_EQ(shot.width, 640);
  EXPECT_EQ(shot.At(5, 5), 0xFFFF55u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("fqm-shot-3.png")));
  EXPECT_TRUE(Keys().empty());
}

// The close button goes to the quit unit: the first press takes the quit, a press right after it
// is the same one, and a later request of another kind ends the process at once.
TEST_F(WindowEvents, FirstCloseRequestsTheQuitARepeatIsTheSameOne) {
  EXPECT_EXIT(
      {
        OnWindowClose([](Machine& m) { RequestQuit(m, QuitSource::kWindow, kQuitExitCode); });
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        std::string error;
        SetKeyScript("abc", error);
        HandleWindowEvent(quit);
        // The script is dropped; the quit is requested and every look finds Escape.
        if (!QuitRequested() || !KeyPressed() || ReadKey() != 27) std::_Exit(3);
        HandleWindowEvent(quit);  // a double click: the process goes on
        RequestQuit(QuitSource::kSignal, 143);
        std::_Exit(4);  // not reached
      },
      testing::ExitedWithCode(143), "the run ends after this pass");
}

TEST_F(WindowEvents, WithoutAWindowNothingRunsAndTheSpeakerIsSilent) {
  // The event loop returns at once; without a device the speaker is silent and never fails.
  RunWindow();
  Sound(600);
  NoSound();
}

}  // namespace
