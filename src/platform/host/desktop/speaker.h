// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: a square wave through SDL audio once OpenSpeaker found a device; without one
// (headless, or no device) it is silent. Tests can listen to the tone changes.
#pragma once
#include "platform/host/desktop/speaker_state.h"

namespace pc {

void OpenSpeaker();
void CloseSpeaker();
// The tone in Hz; 0 is silence.
void SetSpeakerTone(unsigned hz);

// For tests: `listener` hears every tone change from now on, as SetSpeakerTone is called and
// on its thread (an empty function: nobody listens). Set it on the main line.
void ListenToSpeaker(SpeakerListener listener);

}  // namespace pc
