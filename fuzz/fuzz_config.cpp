// The configuration reader on any text. Each digital effect the text
// defines differently from the built-in list is what the mixer would run, so
// it is set up and run over a short loud signal as well, mono or stereo at
// the lowest, a common or the highest sample rate (by its slot number, so
// that the choice does not depend on anything but the text).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config_file.h"
#include "config/effect_def.h"
#include "config/settings.h"
#include "mixer/effects.h"

namespace {

using namespace kov;

constexpr int EFFECT_FRAMES = 1024;
constexpr int SAMPLE_RATES[] = {4000, 44100, 60000};

bool sameEffect(const DigitalEffect& a, const DigitalEffect& b) {
    return a.kind == b.kind && a.filterMode == b.filterMode && a.level == b.level && a.tapCount == b.tapCount &&
           std::memcmp(a.tapDelay, b.tapDelay, sizeof a.tapDelay) == 0 &&
           std::memcmp(a.tapGain, b.tapGain, sizeof a.tapGain) == 0;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "configuration reader: %s\n", what);
    std::abort();
}

// A full-scale square wave of the 32-bit mix, as 32 loud channels make it.
void loudSignal(int32_t* buffer, int values) {
    for (int i = 0; i < values; ++i) buffer[i] = (i / 7) % 2 ? 1 << 30 : -(1 << 30);
}

void runEffect(const DigitalEffect& effect, int sampleRate, int channels) {
    static int32_t buffer[EFFECT_FRAMES * 2];
    DigitalEffectState state;
    effectStateSetup(&state, &effect, sampleRate, channels);
    loudSignal(buffer, EFFECT_FRAMES * channels);
    effectProcess(&state, buffer, EFFECT_FRAMES / 2);
    effectProcess(&state, buffer + EFFECT_FRAMES / 2 * channels, EFFECT_FRAMES / 2);
    effectStateFree(&state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Settings defaults;
    static bool defaultsSet = false;
    if (!defaultsSet) {
        setDefaults(&defaults);
        defaultsSet = true;
    }
    static Settings settings;
    setDefaults(&settings);
    if (size > 0) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file) return 0;
        readConfigLines(&settings, file);
        std::fclose(file);
    }

    // What the reader stores must keep the ranges the rest of the program reads.
    if (settings.unpackerCount < 0 || settings.unpackerCount > MAX_UNPACKERS) fail("unpacker count");
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const PaletteColor& color = settings.vgaColor[i];
        if (color.red < 0 || color.red > 63 || color.green < 0 || color.green > 63 || color.blue < 0 ||
            color.blue > 63)
            fail("palette colour");
    }
    if (settings.effects[0].kind != 0) fail("effect slot 0 filled");
    for (int slot = 1; slot < EFFECT_SLOTS; ++slot) {
        const DigitalEffect& effect = settings.effects[slot];
        if (effect.kind == 'R' && (effect.tapCount < 1 || effect.tapCount > MAX_EFFECT_TAPS)) fail("tap count");
        if (effect.kind == 0 || sameEffect(effect, defaults.effects[slot])) continue;
        runEffect(effect, SAMPLE_RATES[slot % 3], 1 + slot / 3 % 2);
    }
    return 0;
}
