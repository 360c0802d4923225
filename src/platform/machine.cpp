// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC: machine options, start-up of its parts and the program's main line.
#include "platform/machine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fqm_version.h"
#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/dos.h"
#include "platform/dos/console.h"
#include "platform/dos/cp437.h"
#include "platform/dos/file_watch.h"
#include "platform/host/desktop/speaker.h"
#include "platform/host/desktop/window.h"
#include "platform/host/system/folder.h"
#include "platform/host/system/host_os.h"
#include "platform/ports.h"
#include "platform/quit.h"
#include "platform/serial_machine.h"
#include "platform/video/screenshot.h"

namespace {

const char kUsage[] =
    "Usage: fqm [machine options] [NAME]\n"
    "Drives a scalar network tester on a serial port; NAME.cfg is the configuration file\n"
    "(default fqm.cfg).\n"
    "\n"
    "Machine options (the PC the program runs on):\n"
    "  --com1 PORT, --com2 PORT  what the first and second serial ports are wired to: a\n"
#ifdef _WIN32
    "                            serial port (COM5, \\\\.\\COM12, ...: Device Manager lists\n"
    "                            them under Ports (COM & LPT)), a network\n"
#else
    "                            serial device (/dev/ttyUSB0, /dev/pts/3, ...), a network\n"
#endif
    "                            line (tcp:HOST:PORT raw, rfc2217://HOST:PORT telnet with\n"
    "                            the COM port option; HOST a name, an IPv4 or an [IPv6]\n"
    "                            address) or sim, the built-in simulated tester\n"
    "                            (sim:VARIANT for a variant). Default: sim for both.\n"
    "  --headless                no window (also chosen, with a note, without a display)\n"
    "  --keys SCRIPT             keys typed before (headless: instead of) the keyboard.\n"
    "                            Characters stand for themselves; <Enter> <Esc> <Backspace>\n"
    "                            <Tab> <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Home> <End>\n"
    "                            <Ins> <Del> <F1>..<F12> name keys, <lt> types '<', <pass>\n"
    "                            lets one more sweep pass go by, <shot FILE.png> saves the\n"
    "                            screen. Headless, the run ends once they are used up.\n"
    "  --screenshot FILE.png     save the screen just before the program ends\n"
    "  --scale N                 window scale (default: the largest that fits)\n"
    "  --folder DIR              work in DIR (made if missing): NAME.cfg, the saved traces\n"
    "                            and relative paths in other options are taken there\n"
#ifdef _WIN32
    "  --data-folder             work in fqm in the user's Documents folder (the shortcut's\n"
    "                            choice). Without either, fqm works in the current folder.\n"
#else
    "  --data-folder             work in fqm in the user's documents folder: XDG_DOCUMENTS_DIR\n"
    "                            of ~/.config/user-dirs.dirs, else ~/Documents (the desktop\n"
    "                            entry's choice). Without either, fqm works in the current\n"
    "                            folder.\n"
#endif
    "  -h, --help, --version\n"
    "\n"
    "In the window: F11 or Alt+Enter for fullscreen, F12 saves the screen (fqm-shot-N.png);\n"
    "the title and standard error say where a saved file went. Closing the window ends the\n"
    "run in order after the sweep pass (a second close within 2 s is the same one); a later\n"
    "close, or a signal after the first, ends it at once without saving.\n"
    "\n"
    "Exit status: 0 when the program ended in order, 1 when graphics could not start, 64 for\n"
    "a bad command line, 69 when a serial port cannot be opened, 73 when the --folder cannot\n"
    "be made or entered, and the DOS run-time error number (2, 3, 5, 101, ...) after a file\n"
#ifdef _WIN32
    "error; see README.md.\n";
#else
    "error; see fqm(1).\n";
#endif

// Exit codes of the machine itself, beside the program's own and the DOS run-time errors
// (sysexits): a command line that cannot run, a serial port that cannot be had, and a working
// folder that cannot be made.
constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;
constexpr int kExitCantCreate = 73;

// Takes the value of option `name` from "--name=value" or the next argument; only --keys may
// be empty (an empty script).
bool TakeValue(const std::vector<std::string>& argv, size_t& i, const std::string& name,
               std::string& value, std::string& message) {
  const std::string& argument = argv[i];
  if (argument.size() > name.size() && argument[name.size()] == '=') {
    value = argument.substr(name.size() + 1);
  } else if (i + 1 < argv.size()) {
    value = argv[++i];
  } else {
    message = "fqm: " + name + " needs a value (try --help)\n";
    return false;
  }
  if (value.empty() && name != "--keys") {
    message = "fqm: " + name + " needs a value (try --help)\n";
    return false;
  }
  return true;
}

bool IsOption(const std::string& argument, const std::string& name) {
  return argument == name || argument.rfind(name + "=", 0) == 0;
}

// A start-up error: said on standard error (and, for a user without a terminal, at the way
// out), then the process ends with `code`.
[[noreturn]] void StartupError(const std::string& text, int code) {
  std::fprintf(stderr, "%s\n", text.c_str());
  AddExitReport(text);
  ExitProgram(code);
}

// Reports at the way out are also shown in a message box when there is no terminal to show
// them: standard error is not one, and the program runs in a window (started from the desktop
// menu, say). FQM_NO_MESSAGE_BOX set to anything but "" keeps the box away (tests).
bool ReportsWantABox(const MachineOptions& options) {
  const char* no_box = std::getenv("FQM_NO_MESSAGE_BOX");
  return !options.headless && !HostErrorsStayInSight() && (no_box == nullptr || *no_box == '\0');
}

void SaveShot(const std::string& file) {
  std::string error;
  if (!SaveScreenshot(file, error))
    std::fprintf(stderr, "fqm: screenshot %s: %s\n", file.c_str(), error.c_str());
}

// A request from outside to end the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT; on Windows Ctrl+C,
// Ctrl+Break, console close, log-off): the quit unit takes it as any other.
void StopRequested(int exit_code) {
  RequestQuit(QuitSource::kSignal, exit_code);
}

// The window's close button and a lost display.
void CloseRequested() {
  RequestQuit(QuitSource::kWindow, kQuitExitCode);
}

void QuitNoticeInTitle(const char* text) {
  ShowTitleNote(text, true);
}

std::vector<char*> program_argv;

// The COM wiring given on the command line, for the note below.
MachineOptions wired;

// Watches the program's port writes for the port it opens (OUT2 on in a UART's modem control
// register, as the serial driver does): a port given on the command line that the program does
// not use gets a note naming the one it does use, where the built-in tester now answers.
class PortOpenWatch : public PortBus {
 public:
  uint8_t In(uint16_t port) override { return MachinePortBus().In(port); }
  void Out(uint16_t port, uint8_t value) override {
    if ((port == 0x3FC || port == 0x2FC) && (value & 0x08) != 0) Opened(port == 0x3FC ? 0 : 1);
    MachinePortBus().Out(port, value);
  }

 private:
  void Opened(int index) {
    if (noted_.exchange(true)) return;
    const int other = 1 - index;
    if (!wired.com_given[other] || wired.com_given[index]) return;
    std::fprintf(stderr, "fqm: --com%d %s is not used: the configuration uses COM%d (%s)\n",
                 other + 1, wired.com[other].c_str(), index + 1, wired.com[index].c_str());
  }
  std::atomic<bool> noted_{false};
};

// The window's title: the program, its configuration file (NAME.cfg, or fqm.cfg without a
// NAME, as the program names it) and what each COM port is wired to.
std::string WindowTitle(const MachineOptions& options) {
  const std::string name = options.program_args.empty() ? "fqm" : options.program_args[0];
  return ValidUtf8("fqm \xE2\x80\x94 " + name + ".cfg \xE2\x80\x94 COM1: " + ComPortDescription(1) +
                   ", COM2: " + ComPortDescription(2));
}

}  // namespace

OptionsOutcome ParseMachineOptions(int argc, char** argv, MachineOptions& options, int& exit_code,
                                   std::string& message) {
  // The arguments as UTF-8, whatever the host's own encoding of them.
  const std::vector<std::string> argv_text = HostArguments(argc, argv);
  bool options_end = false;
  for (size_t i = 1; i < argv_text.size(); ++i) {
    const std::string argument = argv_text[i];
    if (options_end || argument.size() < 2 || (argument.rfind("--", 0) != 0 && argument != "-h")) {
      options.program_args.push_back(argument);
      continue;
    }
    std::string value;
    if (argument == "--") {
      options_end = true;
    } else if (argument == "--help" || argument == "-h") {
      message = kUsage;
      exit_code = 0;
      return OptionsOutcome::kExit;
    } else if (argument == "--version") {
      message = "fqm " FQM_VERSION "\n";
      exit_code = 0;
      return OptionsOutcome::kExit;
    } else if (argument == "--headless") {
      options.headless = true;
    } else if (IsOption(argument, "--com1") || IsOption(argument, "--com2")) {
      const int index = argument[5] - '1';
      if (!TakeValue(argv_text, i, argument.substr(0, 6), value, message)) break;
      std::string error;
      if (value.rfind("sim:", 0) == 0 && value.size() == 4) {
        message = "fqm: " + argument.substr(0, 6) + " sim: needs a variant name\n";
        break;
      }
      if (!CheckComWiring(value, error)) {
        message = "fqm: " + argument.substr(0, 6) + ": " + error + "\n";
        break;
      }
      options.com[index] = value;
      options.com_given[index] = true;
    } else if (IsOption(argument, "--keys")) {
      if (!TakeValue(argv_text, i, "--keys", value, message)) break;
      std::string error;
      if (!SetKeyScript(value, error)) {
        message = "fqm: --keys: " + error + "\n";
        break;
      }
      options.keys = value;
      options.keys_given = true;
    } else if (IsOption(argument, "--screenshot")) {
      if (!TakeValue(argv_text, i, "--screenshot", value, message)) break;
      options.screenshot = value;
    } else if (IsOption(argument, "--scale")) {
      if (!TakeValue(argv_text, i, "--scale", value, message)) break;
      char* end = nullptr;
      const long scale = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || scale < 1 || scale > 16) {
        message = "fqm: --scale takes a whole number from 1 to 16\n";
        break;
      }
      options.scale = static_cast<int>(scale);
    } else if (IsOption(argument, "--folder")) {
      if (!TakeValue(argv_text, i, "--folder", value, message)) break;
      options.folder = value;
      options.folder_mode = 0777;
    } else if (argument == "--data-folder") {
      std::string error;
      if (!UserDocumentsFolder(options.folder, error)) {
        message = "fqm: --data-folder: " + error + "\n";
        break;
      }
      // A folder of the user's documents, made as the user makes folders (the umask decides).
      options.folder_mode = 0777;
    } else {
      message = "fqm: unknown option " + argument + " (try --help)\n";
      break;
    }
  }
  if (!message.empty()) {
    exit_code = kExitUsage;
    return OptionsOutcome::kExit;
  }
  return OptionsOutcome::kRun;
}

void RunMachine(const MachineOptions& options, void (*program)()) {
  HostPrepareProcess();
  AtProgramExit(HostRestoreConsole);
  if (ReportsWantABox(options)) {
    SetExitReportViewer([](const std::string& text) { ShowMessageBox(ValidUtf8(text)); });
  }
  if (!options.folder.empty()) {
    std::string error;
    if (!EnterFolder(options.folder, options.folder_mode, error)) {
      StartupError("fqm: " + error, kExitCantCreate);
    }
  }
  HostWatchStopRequests(StopRequested);

  InstallPowerOnVectors();
  for (const std::string& argument : options.program_args) {
    program_argv.push_back(const_cast<char*>(argument.c_str()));
  }
  for (const std::string& lossy :
       SetProgramArguments(static_cast<int>(program_argv.size()), program_argv.data())) {
    std::fprintf(stderr,
                 "fqm: \"%s\" has characters that code page 437 lacks: the program shows "
                 "%c for each\n",
                 ValidUtf8(lossy).c_str(), kNoCp437Form);
  }

  if (SameComDevice(options.com[0], options.com[1])) {
    StartupError("fqm: --com1 " + options.com[0] + " and --com2 " + options.com[1] +
                     " are the same device: one port each",
                 kExitUsage);
  }
  for (int number = 1; number <= 2; ++number) {
    std::string error;
    if (!AttachComPort(number, options.com[number - 1], error)) {
      StartupError("fqm: COM" + std::to_string(number) + ": " + error, kExitUnavailable);
    }
  }

  std::string error;
  if (options.keys_given && !SetKeyScript(options.keys, error)) {
    StartupError("fqm: --keys: " + error, kExitUsage);
  }
  SetShotHandler(SaveShot);
  // A trace the program saved is said as F12's screenshots are.
  OnFileWritten(SaySaved);
  SetScreenshotOnClose(options.screenshot);
  OnWindowClose(CloseRequested);
  std::string no_window;
  const bool window =
      !options.headless && OpenWindow(WindowSetup{WindowTitle(options), options.scale}, &no_window);
  if (!options.headless && !window) {
    // No display to show on: the run goes on headless, and ends with its key script.
    std::fprintf(stderr, "fqm: %s: running headless\n", no_window.c_str());
  }
  if (window) OpenSpeaker();
  if (window) OnQuitTaken(QuitNoticeInTitle);
  if (!window) SetExitReportViewer(nullptr);  // no box without a window
  SetEscapeWhenScriptEnds(!window);

  wired = options;
  static PortOpenWatch watch;
  SetPortBus(&watch);
  StartInterruptMachine();
  std::thread main_line([program] {
    program();
    ExitProgram(0);
  });
  if (window) RunWindow();
  main_line.join();
  ExitProgram(0);
}
