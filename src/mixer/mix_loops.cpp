#include "mixer/mix_loops.h"

namespace kov {

namespace {

template <bool Interpolate>
inline int32_t sampleAt(const int16_t* data, uint64_t pos) {
    const uint32_t index = uint32_t(pos >> 32);
    int32_t s = data[index];
    if constexpr (Interpolate) {
        const int64_t delta = int64_t(data[index + 1]) - s;
        s += int32_t((delta * int64_t(uint32_t(pos) >> 16)) >> 16);
    }
    return s;
}

template <bool Stereo, bool Interpolate>
uint64_t mixRun(const int16_t* data, uint64_t pos, uint64_t step, int32_t* mix, int count, ChannelGains gains,
                int32_t* largest) {
    int32_t untracked = 0;
    if (!largest) largest = &untracked;
    // The loudest value is the larger of the highest value and the negated
    // lowest one; tracking both is cheaper than a magnitude per frame.
    int32_t high = *largest;
    int32_t low = -*largest;
    const int32_t left = gains.left;
    const int32_t right = gains.right;
    int j = 0;
    for (; j + 2 <= count; j += 2) {
        const int32_t s0 = sampleAt<Interpolate>(data, pos);
        const int32_t s1 = sampleAt<Interpolate>(data, pos + step);
        pos += 2 * step;
        if constexpr (Stereo) {
            mix[2 * j] += (left * s0) >> 6;
            mix[2 * j + 1] += (right * s0) >> 6;
            mix[2 * j + 2] += (left * s1) >> 6;
            mix[2 * j + 3] += (right * s1) >> 6;
        } else {
            mix[j] += (left * s0) >> 6;
            mix[j + 1] += (left * s1) >> 6;
        }
        high = s0 > high ? s0 : high;
        low = s0 < low ? s0 : low;
        high = s1 > high ? s1 : high;
        low = s1 < low ? s1 : low;
    }
    if (j < count) {
        const int32_t s = sampleAt<Interpolate>(data, pos);
        pos += step;
        if constexpr (Stereo) {
            mix[2 * j] += (left * s) >> 6;
            mix[2 * j + 1] += (right * s) >> 6;
        } else {
            mix[j] += (left * s) >> 6;
        }
        high = s > high ? s : high;
        low = s < low ? s : low;
    }
    *largest = high > -low ? high : -low;
    return pos;
}

inline int32_t scaleAndClip(int32_t x, int64_t gain) {
    const int64_t y = (int64_t(x) * gain) >> 22;
    return y > 32767 ? 32767 : y < -32768 ? -32768 : int32_t(y);
}

void convertPortable(const int32_t* mix, int count, int64_t gain, uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        const uint16_t y = uint16_t(scaleAndClip(mix[i], gain));
        out[2 * i] = uint8_t(y);
        out[2 * i + 1] = uint8_t(y >> 8);
    }
}

// [stereo][interpolate]
constexpr MixLoop PORTABLE_LOOPS[2][2] = {
    {mixRun<false, false>, mixRun<false, true>},
    {mixRun<true, false>, mixRun<true, true>},
};

}  // namespace

MixLoop mixLoopPortable(bool stereo, bool interpolate) { return PORTABLE_LOOPS[stereo][interpolate]; }

MixLoop mixLoopVector(bool stereo, bool interpolate) {
    const MixLoop widest = mixLoopVector16(stereo, interpolate);
    return widest ? widest : mixLoopVector8(stereo, interpolate);
}

MixLoop mixLoopFor(bool stereo, bool interpolate) {
    static const bool haveVector = mixLoopVector(false, false) != nullptr;
    return haveVector ? mixLoopVector(stereo, interpolate) : mixLoopPortable(stereo, interpolate);
}

ConvertLoop convertLoopPortable() { return convertPortable; }

ConvertLoop convertLoopFor() {
    static const ConvertLoop loop = convertLoopVector() ? convertLoopVector() : convertPortable;
    return loop;
}

void convertTo8Bits(const int32_t* mix, int count, int64_t gain, uint8_t* out) {
    for (int i = 0; i < count; ++i) out[i] = uint8_t((scaleAndClip(mix[i], gain) >> 8) + 128);
}

}  // namespace kov
