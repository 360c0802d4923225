// SPDX-License-Identifier: GPL-2.0-or-later
// The text console: the host's standard output stands for the DOS text screen.
//
// What the text screen would show at the way out (the abort report, say) and the run-time error
// reports are kept, so that a user who has no terminal to see them (a program started from the
// desktop menu) can be shown them another way, once, as the process ends.
#pragma once
#include <string>

namespace pc {

struct ConsoleState;  // console_state.h

// Clears a terminal; a file or pipe gets nothing.
void ClearConsole();
// Code page 437 text, shown in the host's encoding.
void WriteConsole(const std::string& text);
// Ends the console's line if the last text written did not, so what follows starts a line.
void EndConsoleLine();

// Who shows the report at the way out (the window's message box) of `console`, or of the current
// machine's; nullptr: nobody.
void SetExitReportViewer(ConsoleState& console, void (*viewer)(const std::string& text));
void SetExitReportViewer(void (*viewer)(const std::string& text));
// A report (UTF-8) that went to standard error, to be shown at the way out as well.
void AddExitReport(const std::string& text);
// Hands the viewer what the text screen shows since it was last cleared, followed by the
// reports, if there is anything to show, and then the notes; called once as the process ends.
void ShowExitReport();

// A note for the user that is no report (advice, a warning; UTF-8): one line "fqm: TEXT" on
// standard error, handed to the note viewer (the window), and shown at the way out after the
// reports where there are any. Any thread.
void SayNote(const std::string& text);
// The same with the text made from a printf format (its values UTF-8).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void SayNoteFormatted(const char* format, ...);
// Who shows notes as they come (nullptr: nobody); handed the notes said before it, at once.
void SetNoteViewer(void (*viewer)(const std::string& text));

}  // namespace pc
