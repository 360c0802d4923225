// SPDX-License-Identifier: GPL-2.0-or-later
// The text of fqm --help.
#include "platform/machine_usage.h"

#include "platform/host/system/translate.h"

namespace pc {

namespace {

// In pieces, where the hosts differ: each is translated whole.
const char* const kUsagePieces[] = {
    TrMark("Usage: fqm [machine options] [NAME]\n"
           "Drives a scalar network tester on a serial port; NAME.cfg is the configuration file\n"
           "(default fqm.cfg).\n"
           "\n"
           "Machine options (the PC the program runs on):\n"
           "  --com1 PORT, --com2 PORT  what the first and second serial ports are wired to: a\n"),
#ifdef _WIN32
    TrMark(
        "                            serial port (COM5, \\\\.\\COM12, ...: Device Manager lists\n"
        "                            them under Ports (COM & LPT)), a network\n"),
#else
    TrMark(
        "                            serial device (/dev/ttyUSB0, /dev/pts/3, ...), a network\n"),
#endif
    TrMark(
        "                            line (tcp:HOST:PORT raw, rfc2217://HOST:PORT telnet with\n"
        "                            the COM port option; HOST a name, an IPv4 or an [IPv6]\n"
        "                            address) or sim, the built-in simulated tester\n"
        "                            (sim:VARIANT for a variant). Default: the wiring saved\n"
        "                            in the ports file, else sim.\n"
        "  --headless                no window (also chosen, with a note, without a display)\n"
        "  --keys SCRIPT             keys typed before (headless: instead of) the keyboard.\n"
        "                            Characters stand for themselves; <Enter> <Esc> <Backspace>\n"
        "                            <Tab> <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Home> <End>\n"
        "                            <Ins> <Del> <F1>..<F12> name keys, <lt> types '<', <pass>\n"
        "                            lets one more sweep pass go by, <shot FILE.png> saves the\n"
        "                            screen, <wait MS> holds the script MS ms. Headless, the\n"
        "                            run ends once they are used up.\n"
        "  --screenshot FILE.png     save the screen just before the program ends\n"
        "  --scale N                 window scale (default: the largest that fits)\n"
        "  --folder DIR              work in DIR (made if missing): NAME.cfg, the saved traces\n"
        "                            and relative paths in other options are taken there\n"),
#ifdef _WIN32
    TrMark(
        "  --data-folder             work in fqm in the user's Documents folder (the shortcut's\n"
        "                            choice). Without either, fqm works in the current folder.\n"),
#else
    TrMark(
        "  --data-folder             work in fqm in the user's documents folder: "
        "XDG_DOCUMENTS_DIR\n"
        "                            of ~/.config/user-dirs.dirs, else ~/Documents (the desktop\n"
        "                            entry's choice). Without either, fqm works in the current\n"
        "                            folder.\n"),
#endif
    TrMark("  --line-log FILE           write every byte on the COM ports to FILE as it goes, one\n"
           "                            line each: milliseconds since the start, the port, out or\n"
           "                            in, the byte in hex (a log that cannot be written is said\n"
           "                            once, and the run goes on)\n"
           "  --ports                   list the serial ports present, by name, and exit\n"
           "  --choose-port             ask for the tester's port in the window and save it\n"),
#ifdef _WIN32
    TrMark(
        "                            (in %APPDATA%\\fqm\\ports; also asked when a port without\n"),
#else
    TrMark("                            (in ~/.config/fqm/ports; also asked when a port without\n"),
#endif
    TrMark(
        "                            wiring opens while a USB serial adapter or a board's\n"
        "                            header UART is present, or after the tester did not\n"
        "                            answer on a chosen port)\n"
        "  -h, --help, --version\n"
        "\n"
        "In the window: F11 or Alt+Enter for fullscreen, F12 saves the screen (fqm-shot-N.png);\n"
        "the title and standard error say where a saved file went. Closing the window ends the\n"
        "run in order after the sweep pass (a second close within 2 s is the same one); a later\n"
        "close, or a signal after the first, ends it at once without saving. Over the picture\n"
        "(never in a screenshot) the window marks a port wired to the simulated tester or not\n"
        "connected, and shows for a while what standard error notes.\n"
        "\n"
        "Exit status: 0 when the program ended in order, 1 when graphics could not start, 64 for\n"
        "a bad command line, 69 when a serial port cannot be opened, 71 when no thread can be\n"
        "started, 73 when the --folder cannot be made or entered or the --screenshot's folder\n"
        "does not exist, and the DOS run-time error\n"),
#ifdef _WIN32
    TrMark("number (2, 3, 5, 101, ...) after a file error; see README.txt.\n"),
#else
    TrMark("number (2, 3, 5, 101, ...) after a file error; see fqm(1).\n"),
#endif
};

}  // namespace

// Builds the help text anew on each call by walking kUsagePieces from first to last, looking each
// piece up with Tr and appending the result. The array mixes pieces common to both hosts with
// pieces picked by #ifdef, so the loop holds no host test of its own: the build has already
// settled which wording stands at each place. Order in the array is order in the text, and a new
// option goes in by adding or extending a piece there.
std::string MachineUsage() {
  // Starts empty and grows by plain appending, with no separator between pieces. Each piece
  // therefore has to carry its own line breaks and the indent of its lines; one that lost its
  // closing newline would run into the next piece on the same line.
  std::string usage;
  // Pieces may stop in the middle of a sentence, and a translation has to stop at the same place.
  // The first ends with "are wired to: a" and the host's piece goes on with "serial port" or
  // "serial device"; the last but one ends with "the DOS run-time error" and the last begins with
  // "number". Tr gets the very literal that TrMark marks in the array, so the lookup is per piece,
  // not per line or for the joined text.
  for (const char* piece : kUsagePieces) usage += Tr(piece);
  // The caller gets a string of its own, holding the wording as Tr gave it during this call;
  // nothing is kept here between calls.
  return usage;
}

}  // namespace pc
