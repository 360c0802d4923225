// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC: machine options, start-up of its parts and the program's main line.
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "fqm_version.h"
#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/dos.h"
#include "platform/dos/console.h"
#include "platform/dos/cp437.h"
#include "platform/dos/file_watch.h"
#include "platform/host/desktop/speaker.h"
#include "platform/host/desktop/video_start.h"
#include "platform/host/desktop/window.h"
#include "platform/host/desktop/window_banner.h"
#include "platform/host/lines/port_list.h"
#include "platform/host/system/files.h"
#include "platform/host/system/folder.h"
#include "platform/host/system/host_os.h"
#include "platform/host/system/terminal_text.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"
#include "platform/machine_usage.h"
#include "platform/port_chooser.h"
#include "platform/port_wiring.h"
#include "platform/ports.h"
#include "platform/quit.h"
#include "platform/serial_machine.h"
#include "platform/video/screenshot.h"

namespace pc {

namespace {

// Exit codes of the machine itself, beside the program's own and the DOS run-time errors
// (sysexits): a command line that cannot run, a serial port that cannot be had, a thread that
// cannot be started, and a working folder that cannot be made.
constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;
constexpr int kExitOsError = 71;
constexpr int kExitCantCreate = 73;

// The Windows habits of a command line: /? and -? ask for the help, and on Windows an
// argument that starts with a slash is an option in another program's style, never a
// configuration name. True when `argument` is one of them, with the message and exit code.
bool ForeignOption(const std::string& argument, std::string& message, int& exit_code) {
  if (argument == "/?" || argument == "-?") {
    message = MachineUsage();
    exit_code = 0;
    return true;
  }
#ifdef _WIN32
  if (argument.rfind('/', 0) == 0) {
    message =
        Tr("fqm: %s: not an option, and no configuration name: options start with -- (try "
           "--help)\n",
           {argument});
    exit_code = kExitUsage;
    return true;
  }
#endif
  return false;
}

// A start-up error: said on standard error (and, for a user without a terminal, at the way
// out), then the process ends with `code`.
[[noreturn]] void StartupError(const std::string& line, int code) {
  const std::string text = TerminalText(line, kTerminalLineLimit);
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

// A thread that cannot be started (the user's process limit reached) ends the run with a line
// that says so; the machine starts all of its threads before the program runs, so nothing has
// been written. Any other exception that nobody catches ends the run as it would anyway.
std::terminate_handler unhandled = nullptr;
[[noreturn]] void NoThread() {
  try {
    if (std::current_exception()) std::rethrow_exception(std::current_exception());
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::resource_unavailable_try_again) {
      StartupError(Tr("fqm: a thread could not be started (%s)", {error.what()}), kExitOsError);
    }
  } catch (...) {
  }
  if (unhandled != nullptr) unhandled();
  std::abort();
}

// A request from outside to end the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT; on Windows Ctrl+C,
// Ctrl+Break, console close, log-off): the quit unit takes it as any other.
void StopRequested(int exit_code) {
  RequestQuit(QuitSource::kSignal, exit_code);
}

// The window's close button and a lost display, on the window's thread of `machine`.
void CloseRequested(Machine& machine) {
  RequestQuit(machine, QuitSource::kWindow, kQuitExitCode);
}

void QuitNoticeInTitle(Machine& machine, const char* text) {
  ShowTitleNote(machine.window, text, true);
}

// The window's title: the program, its configuration file (NAME.cfg, or fqm.cfg without a
// NAME, as the program names it) and what each COM port of `machine` is wired to.
std::string WindowTitle(Machine& machine) {
  const std::vector<std::string>& arguments = machine.dos.host_arguments;
  const std::string name = arguments.empty() ? "fqm" : arguments.front();
  return ValidUtf8("fqm \xE2\x80\x94 " + name +
                   ".cfg \xE2\x80\x94 COM1: " + ComPortDescription(machine.board, 1) +
                   ", COM2: " + ComPortDescription(machine.board, 2));
}

// The title again, on the thread of `machine` that found it changed.
void Retitle(Machine& machine) {
  ChangeWindowTitle(machine.window, WindowTitle(machine));
}

}  // namespace

namespace {

// What an option does with its value ("" for one without); false with the message on an
// error. An option that answers at once (help, version, the port list) puts its answer in
// `message` and sets `answered`.
struct Applying {
  MachineOptions& options;
  std::string& message;
  bool answered = false;
};
using Apply = bool (*)(const std::string& value, Applying& to);

enum Value { kNoValue, kValue, kMayBeEmpty };  // a key script may be empty: it types nothing

struct OptionDescription {
  const char* name;
  const char* alias;  // nullptr for none
  Value takes_value;  // from "--name=value" or the next argument
  Apply apply;
};

bool Answer(Applying& to, const std::string& text) {
  to.message = text;
  to.answered = true;
  return true;
}

bool Com(int index, const std::string& value, Applying& to) {
  const std::string name = "--com" + std::to_string(index + 1);
  if (value == "sim:") {
    to.message = Tr("fqm: %s sim: needs a variant name\n", {name});
    return false;
  }
  if (const HostResult checked = CheckComWiring(value); checked.failed()) {
    to.message = "fqm: " + name + ": " + HostMessage(checked) + "\n";
    return false;
  }
  to.options.com[index] = value;
  to.options.com_given[index] = true;
  return true;
}

// The machine options; an option given twice takes the last value.
const OptionDescription kOptions[] = {
    {"--help", "-h", kNoValue,
     [](const std::string&, Applying& to) { return Answer(to, MachineUsage()); }},
    {"--version", nullptr, kNoValue,
     [](const std::string&, Applying& to) { return Answer(to, "fqm " FQM_VERSION "\n"); }},
    {"--ports", nullptr, kNoValue,
     [](const std::string&, Applying& to) { return Answer(to, PortListing()); }},
    {"--choose-port", nullptr, kNoValue,
     [](const std::string&, Applying& to) { return to.options.choose_port = true; }},
    {"--headless", nullptr, kNoValue,
     [](const std::string&, Applying& to) { return to.options.headless = true; }},
    {"--com1", nullptr, kValue,
     [](const std::string& value, Applying& to) { return Com(0, value, to); }},
    {"--com2", nullptr, kValue,
     [](const std::string& value, Applying& to) { return Com(1, value, to); }},
    {"--keys", nullptr, kMayBeEmpty,
     [](const std::string& value, Applying& to) {
       std::string error;
       KeyScript script;
       if (!ParseKeyScript(value, script, error)) {
         to.message = "fqm: --keys: " + error + "\n";
         return false;
       }
       to.options.keys = value;
       return to.options.keys_given = true;
     }},
    {"--screenshot", nullptr, kValue,
     [](const std::string& value, Applying& to) {
       to.options.screenshot = value;
       return true;
     }},
    {"--scale", nullptr, kValue,
     [](const std::string& value, Applying& to) {
       char* end = nullptr;
       const long scale = std::strtol(value.c_str(), &end, 10);
       if (*end != '\0' || scale < 1 || scale > 16) {
         to.message = Tr("fqm: --scale takes a whole number from 1 to 16\n");
         return false;
       }
       to.options.scale = static_cast<int>(scale);
       return true;
     }},
    {"--folder", nullptr, kValue,
     [](const std::string& value, Applying& to) {
       to.options.folder = value;
       return true;
     }},
    {"--line-log", nullptr, kValue,
     [](const std::string& value, Applying& to) {
       to.options.line_log = value;
       return true;
     }},
    {"--data-folder", nullptr, kNoValue,
     [](const std::string&, Applying& to) {
       if (const HostResult found = UserDocumentsFolder(to.options.folder); found.failed()) {
         to.message = "fqm: --data-folder: " + HostMessage(found) + "\n";
         return false;
       }
       return true;
     }},
};

// The description `argument` names ("--name", "--name=value" where it takes one, an alias).
const OptionDescription* Described(const std::string& argument) {
  for (const OptionDescription& option : kOptions) {
    const std::string name = option.name;
    if (argument == name || (option.alias != nullptr && argument == option.alias) ||
        (option.takes_value != kNoValue && argument.rfind(name + "=", 0) == 0)) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

}  // namespace pc

using namespace pc;

OptionsOutcome ParseMachineOptions(int argc, char** argv, MachineOptions& options, int& exit_code,
                                   std::string& message) {
  HostTakeParentConsole();
  StartTranslations();
  // The arguments as UTF-8, whatever the host's own encoding of them.
  const std::vector<std::string> argv_text = HostArguments(argc, argv);
  Applying to{options, message};
  bool options_end = false;
  for (size_t i = 1; i < argv_text.size() && message.empty(); ++i) {
    const std::string& argument = argv_text[i];
    if (!options_end && ForeignOption(argument, message, exit_code)) return OptionsOutcome::kExit;
    if (options_end || argument.size() < 2 || (argument.rfind("--", 0) != 0 && argument != "-h")) {
      options.program_args.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    const OptionDescription* option = Described(argument);
    if (option == nullptr) {
      message = Tr("fqm: unknown option %s (try --help)\n", {argument});
      break;
    }
    std::string value;
    if (option->takes_value != kNoValue) {
      const size_t equals = argument.find('=');
      const bool given = equals != std::string::npos || i + 1 < argv_text.size();
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (given) {
        value = argv_text[++i];
      }
      if (!given || (value.empty() && option->takes_value != kMayBeEmpty)) {
        message = Tr("fqm: %s needs a value (try --help)\n", {option->name});
        break;
      }
    }
    if (!option->apply(value, to)) break;
    if (to.answered) {
      exit_code = 0;
      return OptionsOutcome::kExit;
    }
  }
  if (!message.empty()) {
    // One line, which may quote what was given.
    if (message.back() == '\n') message.pop_back();
    message = TerminalText(message, kTerminalLineLimit) + "\n";
    exit_code = kExitUsage;
    return OptionsOutcome::kExit;
  }
  return OptionsOutcome::kRun;
}

void RunMachine(const MachineOptions& given, void (*program)()) {
  MachineOptions options = given;
  unhandled = std::set_terminate(NoThread);
  HostPrepareProcess();
  AtProgramExit(HostRestoreConsole);
  if (ReportsWantABox(options)) {
    SetExitReportViewer([](const std::string& text) { ShowMessageBox(ValidUtf8(text)); });
  }
  if (!options.folder.empty()) {
    if (const HostResult entered = EnterFolder(options.folder); entered.failed()) {
      StartupError("fqm: " + HostMessage(entered), kExitCantCreate);
    }
  }
  // A screenshot that could not be written at the end would be lost with the run said done.
  if (!options.screenshot.empty() && FolderMissing(options.screenshot)) {
    StartupError(Tr("fqm: --screenshot %s: its folder does not exist", {options.screenshot}),
                 kExitCantCreate);
  }
  HostWatchStopRequests(StopRequested);
  // A file that another process holds locked is not waited for past a request to end.
  EndLockWaitsWhen(QuitTaken);
  EndDisplayWaitWhen(QuitTaken);

  InstallPowerOnVectors();
  std::vector<char*> program_argv;  // copied by SetProgramArguments
  for (const std::string& argument : options.program_args) {
    program_argv.push_back(const_cast<char*>(argument.c_str()));
  }
  for (const std::string& lossy :
       SetProgramArguments(static_cast<int>(program_argv.size()), program_argv.data())) {
    SayNoteFormatted(
        Tr("\"%s\" has characters that code page 437 lacks: the program shows %c for each"),
        ValidUtf8(lossy).c_str(), kNoCp437Form);
  }
  if (!options.line_log.empty()) {
    Machine& machine = CurrentMachine();
    std::string error;
    const auto failed = [](const std::string& path) {
      SayNoteFormatted(Tr("the line log %s cannot be written any more: it ends here"),
                       path.c_str());
    };
    if (machine.line_log.Open(options.line_log, machine.board.Now(), failed, error)) {
      machine.board.LogLines(&machine.line_log);
    } else {
      SayNoteFormatted(Tr("--line-log %s: the run goes on without it"), error.c_str());
    }
  }

  DecideWiring(options.com, options.com_given, options.choose_port);
  if (SameComDevice(options.com[0], options.com[1])) {
    StartupError(Tr("fqm: --com1 %s and --com2 %s are the same device: one port each",
                    {options.com[0], options.com[1]}),
                 kExitUsage);
  }
  for (int number = 1; number <= 2; ++number) {
    if (const HostResult attached = AttachComPort(number, options.com[number - 1]);
        attached.failed()) {
      StartupError("fqm: COM" + std::to_string(number) + ": " + HostMessage(attached) +
                       SavedWiringNote(number),
                   kExitUnavailable);
    }
  }

  // Checked when the options were read: the same pure parse cannot fail now.
  std::string error;
  if (options.keys_given) SetKeyScript(options.keys, error);
  SetShotHandler([](const std::string& file) { TakeScreenshot(file); });
  // A trace the program saved is said as F12's screenshots are.
  OnFileWritten(SaySaved);
  SetScreenshotOnClose(options.screenshot);
  OnWindowClose(CloseRequested);
  OnDisplayLost(
      [](Machine& machine) { RequestQuit(machine, QuitSource::kDisplayLost, kQuitExitCode); });
  const HostResult opened =
      options.headless ? HostResult{}
                       : OpenWindow(WindowSetup{WindowTitle(CurrentMachine()), options.scale});
  const bool window = !options.headless && opened.ok();
  if (opened.failed()) {
    // No display to show on: the run goes on headless, and ends with its key script.
    SayNoteFormatted(Tr("%s: running headless"), HostMessage(opened).c_str());
  }
  if (window) OpenSpeaker();
  if (window) OnQuitTaken(QuitNoticeInTitle);
  if (window) {
    // What standard error says reaches a user who started from the menu, too.
    SetNoteViewer(ShowWindowNote);
    SetBannerSource([](Machine& machine) { return ComPortWarning(machine.board); });
  }
  if (!window) SetExitReportViewer(nullptr);  // no box without a window
  SetEscapeWhenScriptEnds(!window);

  if (window) {
    OnLineChange(Retitle);
    OnPictureClick(PortChooserClick);
  }
  WatchPortOpens(window, Retitle);
  StartInterruptMachine();
  std::thread main_line([program] {
    program();
    ExitProgram(0);
  });
  if (window) RunWindow();
  main_line.join();
  ExitProgram(0);
}
