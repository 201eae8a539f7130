// The mixer's inner loops, one per output case, and the choice among them.
#pragma once

#include <cstdint>

namespace kov {

struct ChannelGains {
    int32_t left;   // the only gain in mono
    int32_t right;
};

// Mixes count frames of one channel into mix (interleaved like the output),
// starting at the 32.32 position pos. The caller guarantees that every frame
// of the run lies before the sample's end, so the body needs no end test; the
// guard frames after the end make the interpolation's look-ahead safe, and
// the vector loops' windows, which read up to 16 frames past a position.
// Returns the new position and raises *largest to the loudest value read;
// a null largest tracks nothing (nobody shows the voices' peaks), which the
// vector loops then leave out of their bodies.
using MixLoop = uint64_t (*)(const int16_t* data, uint64_t pos, uint64_t step, int32_t* mix, int count,
                             ChannelGains gains, int32_t* largest);

// The fastest loop this processor runs for the case.
MixLoop mixLoopFor(bool stereo, bool interpolate);

// The portable loop for the case; the vector loops must give the same bits.
MixLoop mixLoopPortable(bool stereo, bool interpolate);

// The widest vector loop for the case, or null when the processor has none.
MixLoop mixLoopVector(bool stereo, bool interpolate);

// The vector loops one by one, or null when the processor lacks them: eight
// frames at a time with AVX2, sixteen with AVX-512.
MixLoop mixLoopVector8(bool stereo, bool interpolate);
MixLoop mixLoopVector16(bool stereo, bool interpolate);

// The conversion of the mix to 16-bit output: each of count values times
// gain / 2^22, rounded down and clipped to -32768..32767, written to out as
// little-endian samples (2 x count bytes). gain is at least 0.
using ConvertLoop = void (*)(const int32_t* mix, int count, int64_t gain, uint8_t* out);

ConvertLoop convertLoopFor();
ConvertLoop convertLoopPortable();
// Null when the processor lacks it. Its fast path takes gains below 2^22
// (far above what amplification reaches); larger ones take the portable one.
ConvertLoop convertLoopVector();

// The 8-bit conversion: the 16-bit value's high byte, made unsigned.
void convertTo8Bits(const int32_t* mix, int count, int64_t gain, uint8_t* out);

}  // namespace kov
