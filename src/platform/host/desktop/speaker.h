// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: a square wave through SDL audio once OpenSpeaker found a device; without one
// (headless, or no device) it is silent.
#pragma once

void OpenSpeaker();
void CloseSpeaker();
// The tone in Hz; 0 is silence.
void SetSpeakerTone(unsigned hz);
