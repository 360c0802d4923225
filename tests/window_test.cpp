// SPDX-License-Identifier: GPL-2.0-or-later
// The window's event handling, fed with SDL events made here: DOS key codes for the keyboard
// buffer, the screenshot key and the close request. No display is needed.
#include "platform/host/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "support/test_support.h"

namespace {

class WindowEvents : public testing::Test {
 protected:
  void SetUp() override {
    ResetKeyboard();
    ResetGraphics();
  }
  void TearDown() override {
    ResetKeyboard();
    ResetGraphics();
  }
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
      {SDLK_RETURN, KMOD_NONE, {13}},    {SDLK_KP_ENTER, KMOD_NONE, {13}},
      {SDLK_ESCAPE, KMOD_NONE, {27}},    {SDLK_BACKSPACE, KMOD_NONE, {8}},
      {SDLK_TAB, KMOD_NONE, {9}},        {SDLK_TAB, KMOD_LSHIFT, {0, 15}},
      {SDLK_UP, KMOD_NONE, {0, 72}},     {SDLK_DOWN, KMOD_NONE, {0, 80}},
      {SDLK_LEFT, KMOD_NONE, {0, 75}},   {SDLK_RIGHT, KMOD_NONE, {0, 77}},
      {SDLK_PAGEUP, KMOD_NONE, {0, 73}}, {SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
      {SDLK_HOME, KMOD_NONE, {0, 71}},   {SDLK_END, KMOD_NONE, {0, 79}},
      {SDLK_INSERT, KMOD_NONE, {0, 82}}, {SDLK_DELETE, KMOD_NONE, {0, 83}},
      {SDLK_F1, KMOD_NONE, {0, 59}},     {SDLK_F10, KMOD_NONE, {0, 68}},
      {SDLK_F11, KMOD_NONE, {0, 133}},   {SDLK_KP_8, KMOD_NONE, {0, 72}},
      {SDLK_KP_2, KMOD_NONE, {0, 80}},   {SDLK_KP_8, KMOD_NUM, {}},  // a digit: text input
      {SDLK_a, KMOD_LCTRL, {1}},         {SDLK_z, KMOD_RCTRL, {26}},
      {SDLK_a, KMOD_NONE, {}},           {SDLK_KP_PLUS, KMOD_NUM, {}},
      {SDLK_KP_MINUS, KMOD_NONE, {}},    {SDLK_LSHIFT, KMOD_LSHIFT, {}},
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
  KeyDown(SDLK_F12);
  SDL_Event repeat{};
  repeat.type = SDL_KEYDOWN;
  repeat.key.keysym.sym = SDLK_F12;
  repeat.key.repeat = 1;  // holding the key takes one shot
  HandleWindowEvent(repeat);
  std::filesystem::current_path(before);
  EXPECT_EQ(ReadFile(dir.File("fqm-shot-1.png")), "taken");
  const Image shot = ReadPng(dir.File("fqm-shot-2.png"));
  ASSERT_EQ(shot.width, 640);
  EXPECT_EQ(shot.At(5, 5), 0xFFFF55u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("fqm-shot-3.png")));
  EXPECT_TRUE(Keys().empty());
}

TEST_F(WindowEvents, FirstCloseRequestsTheQuitSecondEndsAtOnce) {
  const pid_t child = fork();
  if (child == 0) {
    OnWindowClose(WindowCloseRequested);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    std::string error;
    SetKeyScript("abc", error);
    HandleWindowEvent(quit);
    // The script is dropped; the quit is requested and every look finds Escape.
    if (!QuitRequested() || !KeyPressed() || ReadKey() != 27) _exit(3);
    HandleWindowEvent(quit);
    _exit(4);  // not reached
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

TEST_F(WindowEvents, WithoutAWindowNothingRunsAndTheSpeakerIsSilent) {
  // The event loop returns at once; without a device the speaker is silent and never fails.
  RunWindow();
  Sound(600);
  NoSound();
}

}  // namespace
