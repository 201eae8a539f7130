#include "config/settings.h"

#include "base/text.h"
#include "base/threads.h"

namespace kov {

namespace {

constexpr uint8_t DEFAULT_COLORS[COLOR_COUNT] = {
    0x4F,  // Header
    0x17,  // Info1
    0x1E,  // Info2
    0x7F,  // 3D1
    0x8F,  // 3D2
    0x78,  // 3D3
    0x78,  // Track
    0x7A,  // VolumeBar1
    0x7E,  // VolumeBar2
    0x7C,  // VolumeBar3
    0x1E,  // Instr1
    0x1A,  // Instr2
    0x1D,  // Instr3
    0x07,  // Contact1
    0x0A,  // Contact2
    0x5F,  // Help1
    0x5E,  // Help2
};

}  // namespace

void setDefaults(Settings* settings) {
    *settings = Settings{};
    settings->sampleRate = 44100;
    settings->amplify = 32;
    settings->threads = threadsWithinLimits(clampValue(processorCount(), 1, DEFAULT_THREADS_LIMIT));
    settings->panning = -1;
    settings->effectNumber = -1;
    settings->defaultExt.set("MOD STM NST AMF S3M 669 MTM FAR");
    settings->channelId.set("123456789ABCDEFGHIJKLMNOPQRSTUVW");
    for (int i = 0; i < COLOR_COUNT; ++i) settings->colors[i] = DEFAULT_COLORS[i];
    settings->defaultEffect = 2;
    for (int slot = 1; slot <= BUILTIN_EFFECT_COUNT; ++slot)
        parseEffectDefinition(&settings->effects[slot], BUILTIN_EFFECT_DEFINITIONS[slot - 1]);
}

int threadsWithinLimits(long value) { return int(clampValue<long>(value, 1, MAX_THREADS)); }

}  // namespace kov
