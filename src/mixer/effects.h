// Post-mixing digital effects (kind 'F' two-tap low-pass, kind 'R' damped
// feedback delay) and the one-pole filter of the filter key.
#pragma once

#include <cstdint>

#include "config/effect_def.h"

namespace kov {

struct DigitalEffectState {
    const DigitalEffect* definition = nullptr;
    int sampleRate = 0;
    int channels = 0;
    float* delayLine[2] = {nullptr, nullptr};  // kind 'R' only
    int lineLength = 0;
    int writePos = 0;
    int tapSamples[MAX_EFFECT_TAPS] = {};
    float tapFactor[MAX_EFFECT_TAPS] = {};
    float levelFactor = 0;
    float lastSum[2] = {};
    int lastInput[2] = {};
};

void effectStateSetup(DigitalEffectState* state, const DigitalEffect* definition, int sampleRate,
                      int channels);
void effectStateFree(DigitalEffectState* state);

// Processes frames interleaved frames of the 32-bit mix in place.
void effectProcess(DigitalEffectState* state, int32_t* buffer, int frames);
void lowPassFilter(int32_t* buffer, int frames, int channels, int32_t memory[2]);

}  // namespace kov
