// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the platform: the parts of the SDL window front end that its tests and benchmarks
// reach beside OpenWindow/RunWindow, and the speaker that the window brings up.
#pragma once
#include <cstdint>
#include <string>

union SDL_Event;

// Turns one SDL event into keyboard buffer keys, a screenshot (F12) or the close request.
void HandleWindowEvent(const SDL_Event& event);
// Presents the framebuffer if it changed since the last present (or `force`); true if it did.
bool PresentFrame(bool force = false);
// Runs the event loop until `milliseconds` have passed (RunWindow runs it for ever).
void RunWindowFor(uint32_t milliseconds);
// Closes the window and the speaker and leaves SDL (tests, benchmarks).
void CloseWindow();
std::string WindowTitle();

// The speaker: a square wave through SDL audio, once OpenSpeaker found a device.
void OpenSpeaker();
void CloseSpeaker();
