// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: a square wave through SDL audio; silent without a device.
#include "platform/host/desktop/speaker.h"

#include <SDL.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/machine_state.h"

namespace pc {

namespace {

// On the audio thread, for the machine whose speaker opened the device.
void Fill(void* userdata, Uint8* stream, int length) {
  SpeakerState& speaker = *static_cast<SpeakerState*>(userdata);
  int16_t* samples = reinterpret_cast<int16_t*>(stream);
  const int count = length / static_cast<int>(sizeof(int16_t));
  const unsigned hz = speaker.frequency.load(std::memory_order_relaxed);
  const double step = static_cast<double>(hz) / speaker.sample_rate.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    if (hz == 0) {
      samples[i] = 0;
      continue;
    }
    samples[i] = speaker.phase < 0.5 ? 4000 : -4000;
    speaker.phase += step;
    if (speaker.phase >= 1) speaker.phase -= static_cast<int>(speaker.phase);
  }
}

// Brings up the first audio driver that has somewhere to play. ALSA is tried only where the
// host has sound devices (sndio goes through ALSA): without them it fills standard error
// with complaints.
bool StartAudio() {
  std::error_code ignored;
  const bool sound_devices = std::filesystem::exists("/dev/snd", ignored);
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    if (name == "disk" || name == "dummy") continue;
    if ((name == "alsa" || name == "sndio" || name == "dsp") && !sound_devices) continue;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, name.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  }
  return false;
}

}  // namespace

void OpenSpeaker() {
  SpeakerState& speaker = CurrentMachine().speaker;
  if (speaker.device != 0) return;
  if (!StartAudio()) return;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = Fill;
  want.userdata = &speaker;
  speaker.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (speaker.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  speaker.sample_rate.store(have.freq);
}

void CloseSpeaker() {
  SpeakerState& speaker = CurrentMachine().speaker;
  if (speaker.device == 0) return;
  SDL_CloseAudioDevice(speaker.device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  speaker.device = 0;
  speaker.frequency.store(0);
}

void ListenToSpeaker(SpeakerListener new_listener) {
  SpeakerState& speaker = CurrentMachine().speaker;
  speaker.listener = std::move(new_listener);
}

void SetSpeakerTone(unsigned hz) {
  SpeakerState& speaker = CurrentMachine().speaker;
  if (speaker.listener) speaker.listener(hz);
  speaker.frequency.store(hz, std::memory_order_relaxed);
  // The device runs only while a tone sounds, so a quiet speaker costs nothing.
  if (speaker.device != 0) SDL_PauseAudioDevice(speaker.device, hz == 0 ? 1 : 0);
}

}  // namespace pc
