// The mixer's inner loops eight frames at a time with AVX2, chosen at run time
// on processors that have it. They give exactly the bits of the portable
// loops: the interpolation's 33-bit product is split into two 32-bit halves
// whose recombination floors the same way as the 64-bit arithmetic shift.
#include "mixer/mix_loops.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace kov {

namespace {

template <bool Stereo, bool Interpolate>
__attribute__((target("avx2"))) uint64_t mixRunAvx2(const int16_t* data, uint64_t pos, uint64_t step,
                                                     int32_t* mix, int count, ChannelGains gains,
                                                     int32_t* largest) {
    int j = 0;
    if (count >= 8) {
        const long long s = (long long)step;
        __m256i positionsLow = _mm256_add_epi64(_mm256_set1_epi64x((long long)pos), _mm256_setr_epi64x(0, s, 2 * s, 3 * s));
        __m256i positionsHigh = _mm256_add_epi64(positionsLow, _mm256_set1_epi64x(4 * s));
        const __m256i advance = _mm256_set1_epi64x(8 * s);
        const __m256i byteMask = _mm256_set1_epi32(255);
        // Frame values are 16-bit, and so are the gains of every volume and
        // pan: each product is then one 16 x 16-bit multiply-add against a
        // gain whose upper half is 0, far cheaper than a 32-bit multiply and
        // just as exact. Larger gains keep the 32-bit multiply.
        const bool narrowGains = gains.left >= -32768 && gains.left <= 32767 && gains.right >= -32768 &&
                                 gains.right <= 32767;
        const __m256i gainMask = _mm256_set1_epi32(narrowGains ? 0xFFFF : -1);
        const __m256i left = _mm256_and_si256(_mm256_set1_epi32(gains.left), gainMask);
        const __m256i stereoGains = _mm256_and_si256(
            _mm256_setr_epi32(gains.left, gains.right, gains.left, gains.right, gains.left, gains.right, gains.left,
                              gains.right),
            gainMask);
        const auto scale = [narrowGains](__m256i value, __m256i gain) __attribute__((target("avx2"))) {
            return narrowGains ? _mm256_madd_epi16(value, gain) : _mm256_mullo_epi32(value, gain);
        };
        const __m256i firstPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
        const __m256i secondPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
        __m256i high = _mm256_set1_epi32(*largest);
        __m256i low = _mm256_set1_epi32(-*largest);
        const bool slow = step <= (uint64_t(1) << 32);
        for (; j + 8 <= count; j += 8) {
            // Frame indices are the high halves of the eight positions, the
            // fractions the low halves (shuffled back into frame order).
            const __m256 a = _mm256_castsi256_ps(positionsLow);
            const __m256 b = _mm256_castsi256_ps(positionsHigh);
            const __m256i index = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8);
            __m256i value, next;
            if (slow) {
                // At most one frame per output frame: the eight frames lie in
                // a window of eight values from the first one, so two plain
                // loads and a permute replace the gather.
                const uint32_t first = uint32_t((pos + uint64_t(j) * step) >> 32);
                const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(int(first)));
                value = _mm256_permutevar8x32_epi32(
                    _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + first))), offset);
                if constexpr (Interpolate)
                    next = _mm256_permutevar8x32_epi32(
                        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + first + 1))),
                        offset);
            } else {
                // Each 32-bit read holds a frame and the one after it.
                const __m256i pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data), index, 2);
                value = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
                next = _mm256_srai_epi32(pair, 16);
            }
            if constexpr (Interpolate) {
                const __m256i fraction =
                    _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xD8);
                const __m256i delta = _mm256_sub_epi32(next, value);
                const __m256i f = _mm256_srli_epi32(fraction, 16);
                const __m256i upper = _mm256_mullo_epi32(delta, _mm256_srli_epi32(f, 8));
                const __m256i lower = _mm256_mullo_epi32(delta, _mm256_and_si256(f, byteMask));
                value = _mm256_add_epi32(
                    value, _mm256_srai_epi32(_mm256_add_epi32(upper, _mm256_srai_epi32(lower, 8)), 8));
            }
            high = _mm256_max_epi32(high, value);
            low = _mm256_min_epi32(low, value);
            if constexpr (Stereo) {
                __m256i* out = reinterpret_cast<__m256i*>(mix + 2 * j);
                const __m256i first =
                    _mm256_srai_epi32(scale(_mm256_permutevar8x32_epi32(value, firstPairs), stereoGains), 6);
                const __m256i second =
                    _mm256_srai_epi32(scale(_mm256_permutevar8x32_epi32(value, secondPairs), stereoGains), 6);
                _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), first));
                _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), second));
            } else {
                __m256i* out = reinterpret_cast<__m256i*>(mix + j);
                const __m256i mixed = _mm256_srai_epi32(scale(value, left), 6);
                _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), mixed));
            }
            positionsLow = _mm256_add_epi64(positionsLow, advance);
            positionsHigh = _mm256_add_epi64(positionsHigh, advance);
        }
        pos += uint64_t(j) * step;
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

MixLoop mixLoopVector(bool stereo, bool interpolate) {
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

MixLoop mixLoopVector(bool, bool) { return nullptr; }
ConvertLoop convertLoopVector() { return nullptr; }

}  // namespace kov

#endif
