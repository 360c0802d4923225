// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker's state, a part of the machine (machine_state.h): the audio device and the
// tone it plays. The calls that use it are in speaker.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

namespace pc {

// Hears every tone change (tests; see ListenToSpeaker).
using SpeakerListener = std::function<void(unsigned hz)>;

struct SpeakerState {
  uint32_t device = 0;  // the audio device (0: none)
  std::atomic<int> sample_rate{48000};
  std::atomic<unsigned> frequency{0};
  // Used by the audio thread only.
  double phase = 0;
  // Used by the main line only.
  SpeakerListener listener;
};

}  // namespace pc
