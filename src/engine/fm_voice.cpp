// The FM side of AdLib channels: from a channel's period, volume and
// instrument to the voice's frequency number, block, key and output levels.
#include <cstdint>

#include "base/text.h"
#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

constexpr int FNUM_MAX = 1023;
constexpr int BLOCK_MAX = 7;
constexpr int TONE_DIVISOR = 32;
constexpr int LEVEL_MASK = 63;
constexpr int KEY_SCALING_MASK = 0xC0;
// Register bytes of the instrument (see ADLIB_REGISTER_BYTES).
constexpr int MODULATOR_LEVEL = 2;
constexpr int CARRIER_LEVEL = 3;
constexpr int CONNECTION = 10;
constexpr int ADDITIVE_BIT = 1;

}  // namespace

void fmFrequency(int period, int* fnum, int* block) {
    *fnum = 0;
    *block = 0;
    if (period <= 0) return;
    // Millihertz of the tone; the frequency number is tone x 2^(20 - block) / chip rate.
    const int64_t milliHertz = int64_t(MIXER_CLOCK) * 1000 / (int64_t(period) * TONE_DIVISOR);
    const int64_t chipMilli = int64_t(FM_CHIP_RATE) * 1000;
    for (int b = 0; b <= BLOCK_MAX; ++b) {
        const int64_t value = ((milliHertz << (20 - b)) + chipMilli / 2) / chipMilli;
        if (value <= FNUM_MAX) {
            *fnum = int(value);
            *block = b;
            return;
        }
    }
    *fnum = FNUM_MAX;
    *block = BLOCK_MAX;
}

int fmLevel(int registerByte, int volume) {
    const int level = registerByte & LEVEL_MASK;
    const int scaled = volume <= 0 ? 0 : clampValue(volume, 0, 63) + 1;
    return (registerByte & KEY_SCALING_MASK) | (LEVEL_MASK - (LEVEL_MASK - level) * scaled / 64);
}

void channelComputeFm(Channel* channel) {
    const Sample* sample = channel->voice.sample;
    const bool fm = sample && sample->kind == SAMPLE_ADLIB;
    channel->fmKeyOn = fm && channel->voice.playing;
    if (!fm) return;
    fmFrequency(channel->voice.period, &channel->fmFnum, &channel->fmBlock);
    const uint8_t* regs = sample->adlibRegs;
    channel->fmCarrierLevel = fmLevel(regs[CARRIER_LEVEL], channel->voice.volume);
    // Through the additive connection the modulator is heard as well.
    channel->fmModulatorLevel = (regs[CONNECTION] & ADDITIVE_BIT)
                                    ? fmLevel(regs[MODULATOR_LEVEL], channel->voice.volume)
                                    : regs[MODULATOR_LEVEL];
}

}  // namespace kov
