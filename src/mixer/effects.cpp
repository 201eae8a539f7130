#include "mixer/effects.h"

#include <cmath>
#include <new>

namespace kov {

namespace {

// The reverb's output limit, and the delay lines' too: a definition whose
// level and gains exceed 100 % makes the echoes grow without end, and an
// unbounded line overflows to infinity; a tap sum of +inf and -inf is NaN,
// which has no integer value. Saturated lines keep all the arithmetic finite.
constexpr double REVERB_LIMIT = 2000000000.0;

double saturate(double value) {
    return value > REVERB_LIMIT ? REVERB_LIMIT : value < -REVERB_LIMIT ? -REVERB_LIMIT : value;
}

void releaseLines(DigitalEffectState* state) {
    for (float*& line : state->delayLine) {
        delete[] line;
        line = nullptr;
    }
}

// Two-tap low-pass of kind 'F'. Mode 1 averages each input with the previous
// one; any other mode mixes a quarter of the previous input in.
void processFilter(DigitalEffectState* state, int32_t* buffer, int frames) {
    const int channels = state->channels;
    const int mode = state->definition->filterMode;
    for (int c = 0; c < channels; ++c) {
        int32_t previous = state->lastInput[c];
        int32_t* p = buffer + c;
        for (int k = 0; k < frames; ++k, p += channels) {
            const int32_t x = *p;
            *p = mode == 1 ? (x >> 1) + (previous >> 1) : x - (x >> 2) + (previous >> 2);
            previous = x;
        }
        state->lastInput[c] = previous;
    }
}

// Damped feedback delay of kind 'R': every line holds the dry signal plus the
// weighted echoes fed back at the level; averaging two successive tap sums is
// a gentle low-pass on the echoes.
void processReverb(DigitalEffectState* state, int32_t* buffer, int frames) {
    const int channels = state->channels;
    const int length = state->lineLength;
    const int taps = state->definition->tapCount;
    const double level = state->levelFactor;
    for (int c = 0; c < channels; ++c) {
        float* line = state->delayLine[c];
        int w = state->writePos;
        double previousSum = state->lastSum[c];
        int32_t* p = buffer + c;
        for (int k = 0; k < frames; ++k, p += channels) {
            double sum = 0;
            for (int j = 0; j < taps; ++j) {
                int index = w - state->tapSamples[j];
                if (index < 0) index += length;
                sum += double(line[index]) * double(state->tapFactor[j]);
            }
            const double y = 0.5 * sum + 0.5 * previousSum;
            previousSum = sum;
            const double x = *p;
            line[w] = float(saturate(x + level * y));
            *p = int32_t(saturate(x + y));
            if (++w == length) w = 0;
        }
        state->lastSum[c] = std::fabs(previousSum) < 1e-20 ? 0.0f : float(previousSum);
    }
    state->writePos = int((int64_t(state->writePos) + frames) % length);
}

}  // namespace

void effectStateSetup(DigitalEffectState* state, const DigitalEffect* definition, int sampleRate,
                      int channels) {
    releaseLines(state);
    *state = DigitalEffectState{};
    state->definition = definition;
    state->sampleRate = sampleRate;
    state->channels = channels < 1 ? 1 : (channels > 2 ? 2 : channels);
    if (!definition || definition->kind != 'R') return;

    int longest = 0;
    const int taps = definition->tapCount < 0 ? 0
                     : definition->tapCount > MAX_EFFECT_TAPS ? MAX_EFFECT_TAPS
                                                              : definition->tapCount;
    for (int j = 0; j < taps; ++j) {
        // Every tap is at least one sample long, so a 0 ms tap still delays.
        const int product = definition->tapDelay[j] * sampleRate;
        state->tapSamples[j] = product >= 1000 ? product / 1000 : 1;
        state->tapFactor[j] = float(definition->tapGain[j] / 100.0);
        if (state->tapSamples[j] > longest) longest = state->tapSamples[j];
    }
    state->lineLength = longest + 1;
    state->levelFactor = float(definition->level / 100.0);
    for (int c = 0; c < state->channels; ++c) {
        state->delayLine[c] = new (std::nothrow) float[size_t(state->lineLength)]();
        if (!state->delayLine[c]) {
            // Without its lines the effect stays silent; nothing is reported.
            releaseLines(state);
            *state = DigitalEffectState{};
            return;
        }
    }
}

void effectStateFree(DigitalEffectState* state) {
    releaseLines(state);
    *state = DigitalEffectState{};
}

void effectProcess(DigitalEffectState* state, int32_t* buffer, int frames) {
    if (!state->definition || frames <= 0) return;
    if (state->definition->kind == 'F') {
        processFilter(state, buffer, frames);
    } else if (state->definition->kind == 'R' && state->delayLine[0]) {
        processReverb(state, buffer, frames);
    }
}

void lowPassFilter(int32_t* buffer, int frames, int channels, int32_t memory[2]) {
    for (int c = 0; c < channels; ++c) {
        int32_t a = memory[c];
        int32_t* p = buffer + c;
        for (int k = 0; k < frames; ++k, p += channels) {
            // The difference is taken in 64 bits: a reverb can drive the mix
            // close to the 32-bit limits in both directions.
            a = int32_t(a + ((int64_t(*p) - a) >> 1));
            *p = a;
        }
        memory[c] = a;
    }
}

}  // namespace kov
