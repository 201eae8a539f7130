// The emulated OPL3 chip that a song's AdLib channels play on. Built on the
// system's emulator library when it is there; without it the chip cannot be
// created and AdLib channels stay silent.
#pragma once

#include <cstdint>

namespace kov {

struct AdlibChip;

// False in a build without the emulator.
bool adlibChipAvailable();

// A chip in OPL3 mode with every register 0, rendering at sampleRate; null
// without the emulator or when memory is short.
AdlibChip* adlibChipCreate(int sampleRate);
void adlibChipFree(AdlibChip* chip);

// reg 0x000..0x1FF: the second register bank from 0x100.
void adlibChipWrite(AdlibChip* chip, int reg, int value);

// Adds frames of the chip's output to mix, interleaved like the output (in
// mono the left output), each value times gain / 65536. Raises peaks[v] to
// the largest output of voices 0..voices-1 meanwhile.
void adlibChipMix(AdlibChip* chip, int32_t* mix, int frames, bool stereo, int64_t gain, int voices,
                  int32_t* peaks);

}  // namespace kov
