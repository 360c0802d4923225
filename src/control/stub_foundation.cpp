// STUB until the foundation lands: replaced by the real files.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/text.h"
#include "control/configuration.h"
#include "control/program.h"
#include "control/settings.h"
#include "measure/level_scale.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

SettingsRecord Settings;
void ResetSettings() { Settings = SettingsRecord{}; }
// Reports failure and leaves the caller's value untouched.
bool ParseNumber(const std::string&, int32_t&) { return false; }
bool ParseReal(const std::string&, double&) { return false; }
void LoadConfiguration() {}
void SaveConfiguration() {}
void ReadSettings(TextFile&) {}
void ProgramMain() {}
void CommandLoop() {}
void RunCommand() {}
void Beep() {}
void StepUp() {}
void StepDown() {}
// The declaration is [[noreturn]], so the process has to end here; _exit skips exit handlers and
// does not flush stdio buffers.
void ExitSequence() { _exit(0); }
std::string DecimalText(int32_t v) { return std::to_string(v); }
std::string FormatFrequency(int32_t v) { return std::to_string(v); }
// Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
int32_t Round(double v) { return static_cast<int32_t>(v); }
std::string Cp437ToUtf8(const std::string& t) { return t; }
int32_t LevelToPixels(uint8_t) { return 0; }
int32_t PixelsToDb(int32_t) { return 0; }
int32_t LevelToDb(uint8_t) { return 0; }
// 27 is Escape, so a caller that reads keys until Escape stops at the first one.
uint8_t ReadKey() { return 27; }
// A loop that runs until a key is waiting, like the one in RunSweep, ends after one pass.
bool KeyPressed() { return true; }
// Really sleeps, so settling waits take their full time.
void Delay(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void ClrScr() {}
void WriteText(const std::string& t) { std::fputs(t.c_str(), stdout); }
void WriteLine(const std::string& t) { std::puts(t.c_str()); }
void PushKey(uint8_t) {}
void PushExtendedKey(uint8_t) {}
bool SetKeyScript(const std::string&, std::string&) { return true; }
void SetEscapeWhenScriptEnds(bool) {}
void SetShotHandler(ShotHandler) {}
void ResetKeyboard() {}
void TypeEscapeNow() {}
int ParamCount() { return 0; }
std::string ParamStr(int) { return ""; }
void SetProgramArguments(int, char**) {}
int OpenForReading(TextFile&, const std::string&) { return 2; }
// Nonzero means failure: SaveTrace would pass this 5 to RunError, and the process would end with
// exit code 5.
int CreateForWriting(TextFile&, const std::string&) { return 5; }
int CreateReplacing(TextFile&, const std::string&) { return 5; }
int ReadTextLine(TextFile&, std::string&) { return 0; }
int WriteTextLine(TextFile&, const std::string&) { return 0; }
int CloseFile(TextFile&) { return 0; }
void RunError(int code, const std::string& reason) {
  std::fprintf(stderr, "Runtime error %d: %s\n", code, reason.c_str());
  // The message is already out, since stderr is unbuffered and _exit would not flush it.
  _exit(code);
}
void ExitProgram(int code) { _exit(code); }
void AtProgramExit(void (*)()) {}
void RunExitHooks() {}
OptionsOutcome ParseMachineOptions(int, char**, MachineOptions&, int&, std::string&) {
  // The options and exit code stay as the caller set them, and main goes on to RunMachine.
  return OptionsOutcome::kRun;
}
void RunMachine(const MachineOptions&, void (*program)()) {
  program();
  // main has no return after RunMachine, so a program that comes back ends the process here with
  // code 0.
  _exit(0);
}
