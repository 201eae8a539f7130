// The calls through which the engine drives a channel's voice.
#include "engine/voice.h"

namespace kov {

void voiceStart(Voice* voice, const Sample* sample, uint32_t offset) {
    voice->sample = sample;
    voice->pending = nullptr;
    voice->position = offset;
    voice->positionFrac = 0;
    voice->playing = 1;
    voice->strikes += 1;
}

void voiceStop(Voice* voice) {
    voice->playing = 0;
    voice->pending = nullptr;
}

void voiceSetSample(Voice* voice, const Sample* sample) {
    if (!voice->playing) voice->sample = sample;
}

void voiceSetPending(Voice* voice, const Sample* sample) { voice->pending = sample; }

void voiceSetPeriod(Voice* voice, int period) { voice->period = period; }

void voiceSetVolume(Voice* voice, int volume) { voice->volume = volume; }

void voiceClearPeak(Voice* voice) { voice->peak = 0; }

}  // namespace kov
