// SPDX-License-Identifier: GPL-2.0-or-later
// The program's main line: start-up, the command loop and the orderly exit.
#pragma once

// Start-up, CommandLoop and the exit sequence; ends the process with exit code 0.
void ProgramMain();
void CommandLoop();
// Runs the command for `LastKey` (one pass of the loop without the key read and end test).
void RunCommand();
void Beep();
void StepUp();
void StepDown();
// The exit sequence; ends the process.
[[noreturn]] void ExitSequence();

constexpr const char* kAbortText =
    "   Abbruch durch Daten\x81"
    "bertragungsfehler";
