// The AdLib chip on the emulator that the system's AdLib library exports (a
// C interface, linked dynamically).
#include <cstdint>
#include <new>

#include "mixer/adlib_chip.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace kov {

struct AdlibChip {
    opl3_chip chip;
};

bool adlibChipAvailable() { return true; }

AdlibChip* adlibChipCreate(int sampleRate) {
    AdlibChip* chip = new (std::nothrow) AdlibChip;
    if (!chip) return nullptr;
    OPL3_Reset(&chip->chip, uint32_t(sampleRate > 0 ? sampleRate : 1));
    return chip;
}

void adlibChipFree(AdlibChip* chip) { delete chip; }

void adlibChipWrite(AdlibChip* chip, int reg, int value) {
    OPL3_WriteReg(&chip->chip, uint16_t(reg & 0x1FF), uint8_t(value));
}

void adlibChipMix(AdlibChip* chip, int32_t* mix, int frames, bool stereo, int64_t gain, int voices,
                  int32_t* peaks) {
    const opl3_channel* channels = chip->chip.channel;
    for (int i = 0; i < frames; ++i) {
        int16_t frame[2];
        OPL3_GenerateResampled(&chip->chip, frame);
        if (stereo) {
            mix[2 * i] += int32_t((frame[0] * gain) >> 16);
            mix[2 * i + 1] += int32_t((frame[1] * gain) >> 16);
        } else {
            mix[i] += int32_t((frame[0] * gain) >> 16);
        }
        // A voice's output is the sum its operators feed to the speakers.
        for (int v = 0; v < voices; ++v) {
            const opl3_channel& voice = channels[v];
            int32_t out = int32_t(*voice.out[0]) + *voice.out[1] + *voice.out[2] + *voice.out[3];
            if (out < 0) out = -out;
            if (out > peaks[v]) peaks[v] = out;
        }
    }
}

}  // namespace kov
