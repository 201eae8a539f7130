// The mixer's inner loops eight frames at a time with AVX2, chosen at run time
// on processors that have it. They give exactly the bits of the portable
// loops, the interpolation included (see there why 32 bits suffice).
#include "mixer/mix_loops.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>

namespace kov {

namespace {

// The frame each lane holds. Stereo lanes go in the order that lets the
// in-lane unpacks double them into left/right pairs of frames 0..3 and 4..7,
// which is cheaper than a permute across the halves.
constexpr int STEREO_LANE_FRAME[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// What stays the same for a whole run.
struct RunConstants {
    __m256i whole;         // each lane's distance from the group's first position: whole frames
    __m256i fractionStep;  // and fraction
    __m256i flippedStep;   // the fraction with the sign bit flipped, for unsigned comparisons
    __m256i signBit;
    __m256i gains;         // left, right, left, right... (mono: left in every lane)
};

// Mixes groups of eight frames. Slow: at most one frame per output frame.
// Narrow: both gains fit 16 bits. Peaks: the loudest value is tracked. All
// are fixed for a run, so each case has a loop of its own without tests in
// the body.
template <bool Stereo, bool Interpolate, bool Slow, bool Narrow, bool Peaks>
__attribute__((target("avx2"))) uint64_t mixGroupsAvx2(const int16_t* data, uint64_t pos, uint64_t step,
                                                       int32_t* mix, int groups, const RunConstants& k,
                                                       __m256i& high, __m256i& low) {
    const uint64_t advance = 8 * step;
    __m256i* out = reinterpret_cast<__m256i*>(mix);
    for (; groups > 0; --groups) {
        const uint32_t first = uint32_t(pos >> 32);
        // A lane's position is the first one plus its distance; when the
        // sum of the fractions wraps around it carries a frame.
        const __m256i fraction = _mm256_add_epi32(_mm256_set1_epi32(int32_t(uint32_t(pos))), k.fractionStep);
        const __m256i carried = _mm256_cmpgt_epi32(k.flippedStep, _mm256_xor_si256(fraction, k.signBit));
        const __m256i offset = _mm256_sub_epi32(k.whole, carried);  // frames from the first one
        __m256i value, delta;
        if constexpr (Slow) {
            // The eight frames lie in a window of eight values from the first
            // one, so plain loads and a permute replace the gather. The slope
            // is taken once per frame of the window, before the permute.
            const __m256i here =
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + first)));
            value = _mm256_permutevar8x32_epi32(here, offset);
            if constexpr (Interpolate) {
                const __m256i next =
                    _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + first + 1)));
                delta = _mm256_permutevar8x32_epi32(_mm256_sub_epi32(next, here), offset);
            }
        } else {
            // Each 32-bit read holds a frame and the one after it.
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(int32_t(first)), offset);
            const __m256i pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data), index, 2);
            value = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
            if constexpr (Interpolate) delta = _mm256_sub_epi32(_mm256_srai_epi32(pair, 16), value);
        }
        if constexpr (Interpolate) {
            // value + delta x f / 2^16 rounded down is (value x 2^16 +
            // delta x f) >> 16. That sum lies between 2^16 times the frame
            // and 2^16 times the next one, so it fits 32 bits even where
            // delta x f does not: the low 32 bits of each term are enough.
            const __m256i f = _mm256_srli_epi32(fraction, 16);
            value = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(value, 16), _mm256_mullo_epi32(delta, f)),
                                      16);
        }
        if constexpr (Peaks) {
            high = _mm256_max_epi32(high, value);
            low = _mm256_min_epi32(low, value);
        }
        // Gains of 16 bits make each product one 16 x 16-bit multiply-add
        // against a gain whose upper half is 0: cheaper than a 32-bit
        // multiply and just as exact.
        const auto scale = [&k](__m256i v) __attribute__((target("avx2"))) {
            return Narrow ? _mm256_madd_epi16(v, k.gains) : _mm256_mullo_epi32(v, k.gains);
        };
        if constexpr (Stereo) {
            const __m256i first4 = _mm256_srai_epi32(scale(_mm256_unpacklo_epi32(value, value)), 6);
            const __m256i last4 = _mm256_srai_epi32(scale(_mm256_unpackhi_epi32(value, value)), 6);
            _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), first4));
            _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), last4));
            out += 2;
        } else {
            _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_srai_epi32(scale(value), 6)));
            out += 1;
        }
        pos += advance;
    }
    return pos;
}

// The run's groups by the loop for its case.
template <bool Stereo, bool Interpolate, bool Peaks>
__attribute__((target("avx2"))) uint64_t mixGroupsFor(bool slow, bool narrow, const int16_t* data, uint64_t pos,
                                                      uint64_t step, int32_t* mix, int groups,
                                                      const RunConstants& k, __m256i& high, __m256i& low) {
    if (slow)
        return narrow ? mixGroupsAvx2<Stereo, Interpolate, true, true, Peaks>(data, pos, step, mix, groups, k, high, low)
                      : mixGroupsAvx2<Stereo, Interpolate, true, false, Peaks>(data, pos, step, mix, groups, k, high,
                                                                                low);
    return narrow ? mixGroupsAvx2<Stereo, Interpolate, false, true, Peaks>(data, pos, step, mix, groups, k, high, low)
                  : mixGroupsAvx2<Stereo, Interpolate, false, false, Peaks>(data, pos, step, mix, groups, k, high, low);
}

template <bool Stereo, bool Interpolate>
__attribute__((target("avx2"))) uint64_t mixRunAvx2(const int16_t* data, uint64_t pos, uint64_t step,
                                                     int32_t* mix, int count, ChannelGains gains,
                                                     int32_t* largest) {
    const int groups = count / 8;
    if (groups > 0) {
        alignas(32) int32_t laneWhole[8], laneFraction[8];
        for (int i = 0; i < 8; ++i) {
            const uint64_t distance = uint64_t(Stereo ? STEREO_LANE_FRAME[i] : i) * step;
            laneWhole[i] = int32_t(uint32_t(distance >> 32));
            laneFraction[i] = int32_t(uint32_t(distance));
        }
        RunConstants k;
        k.whole = _mm256_load_si256(reinterpret_cast<const __m256i*>(laneWhole));
        k.fractionStep = _mm256_load_si256(reinterpret_cast<const __m256i*>(laneFraction));
        k.signBit = _mm256_set1_epi32(INT32_MIN);
        k.flippedStep = _mm256_xor_si256(k.fractionStep, k.signBit);
        const bool narrow = gains.left >= -32768 && gains.left <= 32767 && gains.right >= -32768 &&
                            gains.right <= 32767;
        // A narrow gain's upper half is 0, so that the multiply-add adds nothing from it.
        const int32_t gainMask = narrow ? 0xFFFF : -1;
        const int32_t right = Stereo ? gains.right : gains.left;
        k.gains = _mm256_setr_epi32(gains.left & gainMask, right & gainMask, gains.left & gainMask, right & gainMask,
                                    gains.left & gainMask, right & gainMask, gains.left & gainMask, right & gainMask);
        const bool slow = step <= (uint64_t(1) << 32);
        if (!largest) {
            __m256i unused = _mm256_setzero_si256();
            pos = mixGroupsFor<Stereo, Interpolate, false>(slow, narrow, data, pos, step, mix, groups, k, unused,
                                                           unused);
        } else {
            __m256i high = _mm256_set1_epi32(*largest);
            __m256i low = _mm256_set1_epi32(-*largest);
            pos = mixGroupsFor<Stereo, Interpolate, true>(slow, narrow, data, pos, step, mix, groups, k, high, low);
            alignas(32) int32_t highs[8], lows[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(highs), high);
            _mm256_store_si256(reinterpret_cast<__m256i*>(lows), low);
            int32_t loudest = 0;
            for (int i = 0; i < 8; ++i) {
                if (highs[i] > loudest) loudest = highs[i];
                if (-lows[i] > loudest) loudest = -lows[i];
            }
            *largest = loudest;
        }
    }
    const int j = groups * 8;
    if (j == count) return pos;
    return mixLoopPortable(Stereo, Interpolate)(data, pos, step, mix + (Stereo ? 2 * j : j), count - j, gains,
                                                largest);
}

// Eight values times gain, shifted right by 22: the 64-bit products of the
// even and the odd lanes, whose low halves after the shift are the exact
// results (every product lies within 2^53, so every result within 2^31).
__attribute__((target("avx2"))) inline __m256i scaleEight(__m256i x, __m256i gain) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(x, gain), 22);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), gain), 22);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

__attribute__((target("avx2"))) void convertAvx2(const int32_t* mix, int count, int64_t gain, uint8_t* out) {
    int i = 0;
    if (gain > -(int64_t(1) << 22) && gain < (int64_t(1) << 22)) {
        const __m256i g = _mm256_set1_epi64x(gain);
        for (; i + 16 <= count; i += 16) {
            const __m256i a = scaleEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + i)), g);
            const __m256i b = scaleEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + i + 8)), g);
            // The pack saturates to 16 bits, which is the clipping, but
            // interleaves the halves of a and b: the permute puts them in order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), packed);
        }
    }
    if (i < count) convertLoopPortable()(mix + i, count - i, gain, out + 2 * i);
}

// [stereo][interpolate]
constexpr MixLoop VECTOR_LOOPS[2][2] = {
    {mixRunAvx2<false, false>, mixRunAvx2<false, true>},
    {mixRunAvx2<true, false>, mixRunAvx2<true, true>},
};

}  // namespace

MixLoop mixLoopVector8(bool stereo, bool interpolate) {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? VECTOR_LOOPS[stereo][interpolate] : nullptr;
}

ConvertLoop convertLoopVector() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? convertAvx2 : nullptr;
}

}  // namespace kov

#else  // processors without AVX2 use the portable loops

namespace kov {

MixLoop mixLoopVector8(bool, bool) { return nullptr; }
ConvertLoop convertLoopVector() { return nullptr; }

}  // namespace kov

#endif
