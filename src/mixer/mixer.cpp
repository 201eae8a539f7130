// Software mixing: the render loop, one channel's resampling, the output
// gain and the conversion to PCM, and the Mixer's life cycle and controls.
#include "mixer/mixer.h"

#include <cstring>
#include <new>

#include "base/text.h"
#include "mixer/adlib_chip.h"
#include "mixer/fm_voices.h"
#include "mixer/mix_crew.h"
#include "mixer/mix_loops.h"
#include "mixer/voice.h"

namespace kov {

namespace {

constexpr int MIX_BUFFER_VALUES = MIX_FRAMES * 2;  // stereo frames

uint64_t channelStep(double periodClock, int tickPeriod, int sampleRate) {
    const long double step =
        (long double)periodClock / (long double)tickPeriod / (long double)sampleRate * 4294967296.0L;
    return uint64_t(step);
}

// The channel's step for period, worked out again only when the period or
// the clock changed since the last chunk: the same inputs give the same step.
uint64_t stepFor(ChannelStep* cached, int period, double periodClock, int sampleRate) {
    if (cached->period != period || cached->periodClock != periodClock) {
        cached->period = period;
        cached->periodClock = periodClock;
        cached->step = channelStep(periodClock, period, sampleRate);
    }
    return cached->step;
}

// Brings a looped sample's position back inside the loop; the fraction stays.
uint64_t wrapIntoLoop(const Sample* sample, uint64_t pos) {
    const uint64_t loopStart = uint64_t(sample->loopStart) << 32;
    const uint64_t loopLength = uint64_t(sample->loopEnd - sample->loopStart) << 32;
    return loopStart + (pos - loopStart) % loopLength;
}

// The voice's position pos has reached the end of its sample (a looped
// sample's length is its loop end). A pending sample takes over there: the
// voice goes on from its loop start, carrying what it had already gone past
// the end, or stops on it when it has no loop or no data. Without one a loop
// wraps and an unlooped sample stops, its position left beyond the end.
// False when the voice stopped.
bool voicePassEnd(Voice* voice, uint64_t* pos) {
    const Sample* sample = voice->sample;
    if (const Sample* next = voice->pending) {
        const uint64_t past = *pos - (uint64_t(sample->length) << 32);
        voice->pending = nullptr;
        voice->sample = next;
        if (!next->hasData || !next->looped) {
            voice->playing = 0;
            *pos = 0;
            return false;
        }
        *pos = (uint64_t(next->loopStart) << 32) + past;
        if (*pos >= uint64_t(next->length) << 32) *pos = wrapIntoLoop(next, *pos);
        return true;
    }
    if (!sample->looped) {
        voice->playing = 0;
        return false;
    }
    *pos = wrapIntoLoop(sample, *pos);
    return true;
}

}  // namespace

// Mixes the channel's sounding voice (voiceSounds) at step: the voice's
// sample, position and volume, the channel's pan, surround and mute.
void mixChannel(const Mixer* mixer, uint64_t step, Channel* channel, int32_t* mix, int frames, MixLoop loop) {
    Voice* voice = &channel->voice;
    const Sample* sample = voice->sample;
    uint64_t end = uint64_t(sample->length) << 32;
    uint64_t pos = uint64_t(voice->position) << 32 | voice->positionFrac;

    if (channel->muted) {
        // A muted channel only advances, so unmuting resumes in the right place.
        pos += step * uint64_t(frames);
        if (pos >= end) voicePassEnd(voice, &pos);
        voice->position = uint32_t(pos >> 32);
        voice->positionFrac = uint32_t(pos);
        voice->peak = 0;
        return;
    }

    int32_t volume = voice->volume * mixer->masterVolume;
    if (mixer->fadeLevel <= 255) volume = volume * mixer->fadeLevel / 256;
    ChannelGains gains;
    if (!mixer->stereo) {
        gains = {volume / 2, 0};
    } else if (channel->surround) {
        gains = {volume / 2, -(volume / 2)};
    } else {
        gains = {volume * (64 - channel->pan) / 128, volume * (64 + channel->pan) / 128};
    }

    const int outputChannels = mixer->stereo ? 2 : 1;
    int32_t largest = 0;
    int32_t* const tracked = mixer->peaks ? &largest : nullptr;
    int done = 0;
    while (done < frames) {
        if (pos >= end) {
            if (!voicePassEnd(voice, &pos)) break;
            sample = voice->sample;
            end = uint64_t(sample->length) << 32;
        }
        // Frames until the position reaches the end: the run is mixed without
        // looking at the end again.
        const uint64_t toEnd = step ? (end - pos + step - 1) / step : uint64_t(frames);
        const int run = toEnd < uint64_t(frames - done) ? int(toEnd) : frames - done;
        pos = loop(sample->data, pos, step, mix + done * outputChannels, run, gains, tracked);
        done += run;
    }
    voice->position = uint32_t(pos >> 32);
    voice->positionFrac = uint32_t(pos);
    const int32_t level = int32_t(int64_t(largest) * volume / 4096);
    if (level > voice->peak) voice->peak = level;
}

namespace {

// AdLib channels are left out of the channel count: adding FM voices to a
// song does not make its samples quieter. Interpolation changes how samples
// are read, not how many channels add up, so it keeps the channel-count gain:
// with the 4-channel gain a 32-channel song came out 18 dB louder with -q,
// and clipped.
int64_t outputGain(const Mixer* mixer, const Module* module) {
    const int channels = moduleSampledChannels(module);
    const long double factor = channels <= 4 ? 0.34375L : 1.375L / channels;
    const long double gain =
        factor * mixer->amplify * 0.03125L * 65536.0L * 32767.0L * (1.0L / 2097152.0L) * 64.0L;
    return int64_t(gain);
}

}  // namespace

bool mixerPlaysAdlib() { return adlibChipAvailable(); }

int mixerInit(Mixer* mixer, const MixSettings& settings) {
    *mixer = Mixer{};
    mixer->sampleRate = settings.sampleRate;
    mixer->stereo = settings.stereo;
    mixer->bits = settings.bits;
    mixer->interpolate = settings.interpolate;
    mixer->amplify = settings.amplify > 0 ? settings.amplify : 32;
    mixer->masterVolume = 64;
    mixer->filterOn = settings.filterOn;
    mixer->fadeAtEnd = settings.fadeAtEnd;
    mixer->fadeLevel = 256;
    mixer->peaks = settings.peaks;
    mixer->mixBuffer = new (std::nothrow) int32_t[MIX_BUFFER_VALUES]();
    if (!mixer->mixBuffer) return -1;
    mixer->mixFrames = MIX_FRAMES;
    // Made with every Mixer, whatever the song: the render path must not
    // allocate, and a chip without voices in use costs no time.
    if (adlibChipAvailable()) {
        mixer->adlibChip = adlibChipCreate(mixer->sampleRate);
        if (!mixer->adlibChip) {
            mixerFree(mixer);
            return -1;
        }
        fmVoicesStart(mixer);
    }
    mixerSetEffect(mixer, settings.effect);
    // Made before the render like the buffer; without its threads (the
    // system refused them) the calling thread mixes alone, to the same bits.
    if (settings.threads > 1)
        mixer->crew = mixCrewCreate(settings.threads, MIX_FRAMES,
                                    settings.shareFrom > 0 ? settings.shareFrom : MIX_SHARE_FROM);
    return 0;
}

void mixerFree(Mixer* mixer) {
    mixCrewFree(mixer->crew);
    mixer->crew = nullptr;
    effectStateFree(&mixer->effectState);
    mixer->effect = nullptr;
    delete[] mixer->mixBuffer;
    mixer->mixBuffer = nullptr;
    adlibChipFree(mixer->adlibChip);
    mixer->adlibChip = nullptr;
}

void mixerSetEffect(Mixer* mixer, const DigitalEffect* effect) {
    mixer->effect = effect;
    effectStateSetup(&mixer->effectState, effect, mixer->sampleRate, mixer->stereo ? 2 : 1);
}

void mixerSetMasterVolume(Mixer* mixer, int volume) { mixer->masterVolume = clampValue(volume, 0, 64); }

void mixerNudgeMasterVolume(Mixer* mixer, int delta) {
    if (delta > 0 && mixer->masterVolume <= 63) mixer->masterVolume += 1;
    if (delta < 0 && mixer->masterVolume > 0) mixer->masterVolume -= 1;
}

void mixerRender(Mixer* mixer, Player* player, void* buffer, int frames) {
    if (frames <= 0) return;
    const int outputChannels = mixer->stereo ? 2 : 1;
    const int bytesPerSample = mixer->bits == 8 ? 1 : 2;
    const int64_t gain = outputGain(mixer, player->module);
    const MixLoop loop = mixLoopFor(mixer->stereo != 0, mixer->interpolate != 0);
    const ConvertLoop convert = convertLoopFor();
    const int channelCount = player->module->channelCount;
    uint8_t* out = static_cast<uint8_t*>(buffer);

    int framesLeft = frames;
    while (framesLeft > 0) {
        if (player->tickSamplesLeft < 1.0) {
            playerProcessTick(player);
            mixer->fadeLevel = mixer->fadeAtEnd ? playerFadeLevel(player) : 256;
            // A tick lasts a whole number of frames, the exact length cut
            // down, as a tracker's software mixer counts it; carrying the
            // fraction over instead makes the song drift late against them
            // by up to a frame per tick.
            player->tickSamplesLeft += double(int(player->samplesPerTick));
        }
        // A chunk never crosses a tick boundary, so every command takes effect
        // on the exact frame where its tick starts.
        int n = mixer->mixFrames < framesLeft ? mixer->mixFrames : framesLeft;
        const int tickFrames = int(player->tickSamplesLeft);
        if (tickFrames < n) n = tickFrames;
        if (n < 1) n = 1;

        int32_t* mix = mixer->mixBuffer;
        std::memset(mix, 0, sizeof(int32_t) * size_t(n) * size_t(outputChannels));
        // Silent channels cost nothing; the steps of the others are settled
        // here, on the rendering thread, before any channel is mixed.
        int sounding = 0;
        for (int c = 0; c < channelCount; ++c) {
            const Voice& voice = player->channels[c].voice;
            if (!voiceSounds(voice)) continue;
            stepFor(&mixer->steps[c], voice.period, player->periodClock, mixer->sampleRate);
            mixer->sounding[sounding++] = c;
        }
        if (mixer->crew)
            mixCrewMix(mixer->crew, mixer, player->channels, sounding, mix, n, outputChannels, loop);
        else
            for (int k = 0; k < sounding; ++k) {
                const int c = mixer->sounding[k];
                mixChannel(mixer, mixer->steps[c].step, &player->channels[c], mix, n, loop);
            }
        if (mixer->adlibChip) fmVoicesMix(mixer, player, mix, n, gain);
        if (mixer->effect) effectProcess(&mixer->effectState, mix, n);
        if (mixer->filterOn) lowPassFilter(mix, n, outputChannels, mixer->filterState);

        if (bytesPerSample == 2)
            convert(mix, n * outputChannels, gain, out);
        else
            convertTo8Bits(mix, n * outputChannels, gain, out);
        out += size_t(n) * size_t(outputChannels) * size_t(bytesPerSample);

        framesLeft -= n;
        player->tickSamplesLeft -= n;
        player->outputClock += uint64_t(n);
        player->playedFrames += uint64_t(n);
    }
}

}  // namespace kov
