// How the Amiga trackers' voices took their samples (TRACKER_SAMPLES). The
// hardware played a block of a sample and then, unasked, the block its
// registers named next: the tracker named the loop of the channel's sample
// there after every row. So an instrument number without a note reached the
// ear only where the playing sample (or its loop) ended, and a sample without
// a loop ended by looping a silent word at its start, from which the next
// named loop took over at once.
#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

// The tracker's shortest block, one word: what is left of a sample after an
// offset past its end.
constexpr uint32_t ONE_WORD = 2;

const Sample* channelSample(const Player* player, const Channel* channel) {
    const int instrument = channel->instrument;
    if (instrument <= 0 || instrument > player->module->sampleCount || instrument > MAX_SAMPLES) return nullptr;
    return &player->module->samples[instrument];
}

void movePointer(Channel* channel) {
    const uint32_t offset = uint32_t(channel->offsetMemory) * 256;
    if (offset < channel->sampleLeft) {
        channel->samplePointer += offset;
        channel->sampleLeft -= offset;
    } else {
        channel->sampleLeft = ONE_WORD;
    }
}

}  // namespace

bool trackerSamples(const Player* player) { return (player->module->behaviourFlags & TRACKER_SAMPLES) != 0; }

void trackerLoadSample(Channel* channel, const Sample* sample) {
    channel->samplePointer = 0;
    channel->sampleLeft = sample->length;
}

void trackerSwapSample(Channel* channel, const Sample* sample) {
    Voice* voice = &channel->voice;
    if (voice->playing) {
        voiceSetPending(voice, sample);
    } else if (voice->sample && sample->hasData && sample->looped) {
        voiceStart(voice, sample, sample->loopStart);
    } else if (voice->sample) {
        voiceSetSample(voice, sample);
    }
}

bool trackerStartSample(const Player* player, Channel* channel) {
    const Sample* sample = channelSample(player, channel);
    if (!sample) return false;
    Voice* voice = &channel->voice;
    if (sample->hasData && channel->sampleLeft > ONE_WORD) {
        voiceStart(voice, sample, channel->samplePointer);
        return true;
    }
    if (sample->hasData && sample->looped) {
        voiceStart(voice, sample, sample->loopStart);
        return true;
    }
    voiceStop(voice);
    voiceSetSample(voice, sample);
    return false;
}

void trackerSampleOffset(const Player* player, Channel* channel, int param, bool noteTriggered) {
    if (param != 0) channel->offsetMemory = param;
    movePointer(channel);
    if (!noteTriggered) return;
    trackerStartSample(player, channel);
    movePointer(channel);
}

bool channelRetrigger(const Player* player, Channel* channel) {
    return trackerSamples(player) ? trackerStartSample(player, channel) : channelRestartSound(channel);
}

}  // namespace kov
