// The AdLib channels' voices on the emulated OPL3 chip: from a channel's
// voice (its FM instrument, period, volume, starts) to the chip's registers,
// and the chip's output added to the mix. Only the mixer writes registers.
#pragma once

#include <cstdint>

#include "engine/player.h"
#include "mixer/mixer.h"

namespace kov {

// The OPL chip's own sample rate: its frequency numbers count in it.
constexpr int FM_CHIP_RATE = 49716;

// An AdLib note sounds a 32nd of the rate a sample would play at with the
// same period (C-4 at 8363 Hz is 261 Hz). Sets the frequency number and the
// block that give it; the highest pitch the chip has when it is beyond.
void fmFrequency(int period, int* fnum, int* block);

// A 0x40 register byte of an instrument at a channel volume 0..64: the
// loudness left above full attenuation (63 - level, in steps of 0.75 dB) is
// scaled by volume / 64 and rounded, halves up, as the reference player has
// it (volume 32 is about 23 dB below volume 64, 56 is 6 dB below).
int fmLevel(int registerByte, int volume);

// What a chip voice plays for a channel's voice: keyed on while the voice
// plays an FM instrument, at the voice's period and volume.
struct FmTarget {
    int keyOn;
    int fnum;   // frequency number 0..1023
    int block;  // octave 0..7
    int modulatorLevel;  // register 0x40 bytes: key scaling and attenuation
    int carrierLevel;
};

// The target of a voice that holds an FM instrument; keyOn 0 and the rest 0
// for any other.
FmTarget fmTarget(const Voice& voice);

// Puts a new chip in OPL3 mode with its rhythm section (the drums) on.
void fmVoicesStart(Mixer* mixer);

// The AdLib channels' share of a chunk: their chip voices follow the channels,
// then the chip's output is added at the level the sampled channels' gain
// leaves it (so that it does not depend on their number).
void fmVoicesMix(Mixer* mixer, Player* player, int32_t* mix, int frames, int64_t outputGain);

}  // namespace kov
