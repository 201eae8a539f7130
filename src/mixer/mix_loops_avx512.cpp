// The mixer's inner loops sixteen frames at a time with AVX-512 (foundation
// and byte/word instructions), chosen at run time on processors that have
// them. They compute what the AVX2 loops compute, twice as wide, and end a
// run with one masked group instead of the portable loop: same bits as the
// portable loops.
#include "mixer/mix_loops.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's AVX-512 headers start many intrinsics from a deliberately
// undefined vector and then warn that it may be used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <cstdint>

#define KOV_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace kov {

namespace {

// The frame each lane holds. Stereo lanes go in the order that lets the
// in-lane unpacks double them into left/right pairs of frames 0..7 and 8..15
// without permutes across the 128-bit lanes.
constexpr int STEREO_LANE_FRAME[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

struct RunConstants {
    __m512i whole;         // each lane's distance from the group's first position: whole frames
    __m512i fractionStep;  // and fraction
    __m512i laneFrame;     // the frame each lane holds
    __m512i gains;         // left, right, left, right... (mono: left in every lane)
};

// One group of up to sixteen frames from pos. A masked group mixes only its
// first `frames` frames (1..15) and reads nothing of the others' mix values.
// Slow: at most one frame per output frame. Narrow: both gains fit 16 bits.
// Peaks: the loudest value is tracked.
template <bool Stereo, bool Interpolate, bool Slow, bool Narrow, bool Peaks, bool Masked>
KOV_AVX512 inline __attribute__((always_inline)) void mixGroup(const int16_t* data, uint64_t pos, int32_t* mix,
                                                               int frames, const RunConstants& k, __m512i& high,
                                                               __m512i& low) {
    const uint32_t first = uint32_t(pos >> 32);
    // A lane's position is the first one plus its distance; when the sum of
    // the fractions wraps around it carries a frame.
    const __m512i fraction = _mm512_add_epi32(_mm512_set1_epi32(int32_t(uint32_t(pos))), k.fractionStep);
    const __mmask16 carried = _mm512_cmplt_epu32_mask(fraction, k.fractionStep);
    const __m512i offset = _mm512_mask_add_epi32(k.whole, carried, k.whole, _mm512_set1_epi32(1));
    const __mmask16 lanes = Masked ? _mm512_cmplt_epi32_mask(k.laneFrame, _mm512_set1_epi32(frames)) : 0xFFFF;
    __m512i value, delta;
    if constexpr (Slow) {
        // The sixteen frames lie in a window of sixteen values from the first
        // one (the guard frames after a sample's end cover it), so plain loads
        // and a permute replace the gather. The slope is taken once per frame
        // of the window, before the permute.
        const __m512i here = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + first)));
        value = _mm512_permutexvar_epi32(offset, here);
        if constexpr (Interpolate) {
            const __m512i next =
                _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + first + 1)));
            delta = _mm512_permutexvar_epi32(offset, _mm512_sub_epi32(next, here));
        }
    } else {
        // Each 32-bit read holds a frame and the one after it; lanes past
        // the run read nothing.
        const __m512i index = _mm512_add_epi32(_mm512_set1_epi32(int32_t(first)), offset);
        const __m512i pair =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, index, reinterpret_cast<const int*>(data), 2);
        value = _mm512_srai_epi32(_mm512_slli_epi32(pair, 16), 16);
        if constexpr (Interpolate) delta = _mm512_sub_epi32(_mm512_srai_epi32(pair, 16), value);
    }
    if constexpr (Interpolate) {
        // (value x 2^16 + delta x f) >> 16: the sum fits 32 bits (see the
        // AVX2 loops).
        const __m512i f = _mm512_srli_epi32(fraction, 16);
        value = _mm512_srai_epi32(_mm512_add_epi32(_mm512_slli_epi32(value, 16), _mm512_mullo_epi32(delta, f)), 16);
    }
    if constexpr (Peaks) {
        high = _mm512_mask_max_epi32(high, lanes, high, value);
        low = _mm512_mask_min_epi32(low, lanes, low, value);
    }
    const auto scale = [&k](__m512i v) KOV_AVX512 {
        return Narrow ? _mm512_madd_epi16(v, k.gains) : _mm512_mullo_epi32(v, k.gains);
    };
    if constexpr (Stereo) {
        const __m512i first8 = _mm512_srai_epi32(scale(_mm512_unpacklo_epi32(value, value)), 6);
        const __m512i last8 = _mm512_srai_epi32(scale(_mm512_unpackhi_epi32(value, value)), 6);
        if constexpr (Masked) {
            // The first `frames` frames are the first 2 x frames values.
            const __mmask16 firstValues = frames >= 8 ? 0xFFFF : __mmask16((1u << (2 * frames)) - 1);
            const __mmask16 lastValues = frames <= 8 ? 0 : __mmask16((1u << (2 * (frames - 8))) - 1);
            _mm512_mask_storeu_epi32(mix, firstValues,
                                     _mm512_add_epi32(_mm512_maskz_loadu_epi32(firstValues, mix), first8));
            _mm512_mask_storeu_epi32(mix + 16, lastValues,
                                     _mm512_add_epi32(_mm512_maskz_loadu_epi32(lastValues, mix + 16), last8));
        } else {
            _mm512_storeu_si512(mix, _mm512_add_epi32(_mm512_loadu_si512(mix), first8));
            _mm512_storeu_si512(mix + 16, _mm512_add_epi32(_mm512_loadu_si512(mix + 16), last8));
        }
    } else {
        const __m512i mixed = _mm512_srai_epi32(scale(value), 6);
        if constexpr (Masked)
            _mm512_mask_storeu_epi32(mix, lanes, _mm512_add_epi32(_mm512_maskz_loadu_epi32(lanes, mix), mixed));
        else
            _mm512_storeu_si512(mix, _mm512_add_epi32(_mm512_loadu_si512(mix), mixed));
    }
}

// The run's whole groups, then the rest as one masked group. Slow, Narrow
// and Peaks are fixed for a run, so each case has a loop without tests in
// the body.
template <bool Stereo, bool Interpolate, bool Slow, bool Narrow, bool Peaks>
KOV_AVX512 uint64_t mixGroups(const int16_t* data, uint64_t pos, uint64_t step, int32_t* mix, int count,
                              const RunConstants& k, __m512i& high, __m512i& low) {
    constexpr int VALUES = Stereo ? 32 : 16;  // mix values of a group
    const uint64_t advance = 16 * step;
    for (; count >= 16; count -= 16) {
        mixGroup<Stereo, Interpolate, Slow, Narrow, Peaks, false>(data, pos, mix, 16, k, high, low);
        mix += VALUES;
        pos += advance;
    }
    if (count > 0) {
        mixGroup<Stereo, Interpolate, Slow, Narrow, Peaks, true>(data, pos, mix, count, k, high, low);
        pos += uint64_t(count) * step;
    }
    return pos;
}

// The run by the loop for its case.
template <bool Stereo, bool Interpolate, bool Peaks>
KOV_AVX512 uint64_t mixGroupsFor(bool slow, bool narrow, const int16_t* data, uint64_t pos, uint64_t step,
                                 int32_t* mix, int count, const RunConstants& k, __m512i& high, __m512i& low) {
    if (slow)
        return narrow ? mixGroups<Stereo, Interpolate, true, true, Peaks>(data, pos, step, mix, count, k, high, low)
                      : mixGroups<Stereo, Interpolate, true, false, Peaks>(data, pos, step, mix, count, k, high, low);
    return narrow ? mixGroups<Stereo, Interpolate, false, true, Peaks>(data, pos, step, mix, count, k, high, low)
                  : mixGroups<Stereo, Interpolate, false, false, Peaks>(data, pos, step, mix, count, k, high, low);
}

template <bool Stereo, bool Interpolate>
KOV_AVX512 uint64_t mixRunAvx512(const int16_t* data, uint64_t pos, uint64_t step, int32_t* mix, int count,
                                 ChannelGains gains, int32_t* largest) {
    if (count <= 0) return pos;
    alignas(64) int32_t laneWhole[16], laneFraction[16], laneFrame[16];
    for (int i = 0; i < 16; ++i) {
        laneFrame[i] = Stereo ? STEREO_LANE_FRAME[i] : i;
        const uint64_t distance = uint64_t(laneFrame[i]) * step;
        laneWhole[i] = int32_t(uint32_t(distance >> 32));
        laneFraction[i] = int32_t(uint32_t(distance));
    }
    RunConstants k;
    k.whole = _mm512_load_si512(laneWhole);
    k.fractionStep = _mm512_load_si512(laneFraction);
    k.laneFrame = _mm512_load_si512(laneFrame);
    const bool narrow = gains.left >= -32768 && gains.left <= 32767 && gains.right >= -32768 && gains.right <= 32767;
    // A narrow gain's upper half is 0, so that the multiply-add adds nothing from it.
    const int32_t gainMask = narrow ? 0xFFFF : -1;
    const int32_t left = gains.left & gainMask;
    const int32_t right = (Stereo ? gains.right : gains.left) & gainMask;
    k.gains = _mm512_set_epi32(right, left, right, left, right, left, right, left, right, left, right, left, right,
                               left, right, left);
    const bool slow = step <= (uint64_t(1) << 32);
    if (!largest) {
        __m512i unused = _mm512_setzero_si512();
        return mixGroupsFor<Stereo, Interpolate, false>(slow, narrow, data, pos, step, mix, count, k, unused, unused);
    }
    __m512i high = _mm512_set1_epi32(*largest);
    __m512i low = _mm512_set1_epi32(-*largest);
    pos = mixGroupsFor<Stereo, Interpolate, true>(slow, narrow, data, pos, step, mix, count, k, high, low);
    const int32_t loudest = _mm512_reduce_max_epi32(_mm512_max_epi32(high, _mm512_sub_epi32(_mm512_setzero_si512(), low)));
    *largest = loudest > 0 ? loudest : 0;
    return pos;
}

// [stereo][interpolate]
constexpr MixLoop WIDE_LOOPS[2][2] = {
    {mixRunAvx512<false, false>, mixRunAvx512<false, true>},
    {mixRunAvx512<true, false>, mixRunAvx512<true, true>},
};

}  // namespace

MixLoop mixLoopVector16(bool stereo, bool interpolate) {
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return supported ? WIDE_LOOPS[stereo][interpolate] : nullptr;
}

}  // namespace kov

#else  // processors without AVX-512 use the narrower loops

namespace kov {

MixLoop mixLoopVector16(bool, bool) { return nullptr; }

}  // namespace kov

#endif
