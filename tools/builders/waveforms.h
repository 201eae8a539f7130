// Waveforms for the sample data of builder-made modules.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace kov {

// One period of length frames, amplitude 0..1 of full scale, as signed 8-bit values.
inline std::vector<int8_t> sineWave8(int frames, double amplitude = 1.0) {
    std::vector<int8_t> data(frames);
    for (int i = 0; i < frames; ++i)
        data[i] = int8_t(std::lround(127.0 * amplitude * std::sin(2.0 * M_PI * i / frames)));
    return data;
}
inline std::vector<int8_t> squareWave8(int frames, double amplitude = 1.0) {
    std::vector<int8_t> data(frames);
    for (int i = 0; i < frames; ++i) data[i] = int8_t(std::lround((i < frames / 2 ? 127 : -127) * amplitude));
    return data;
}
inline std::vector<int8_t> sawWave8(int frames, double amplitude = 1.0) {
    std::vector<int8_t> data(frames);
    for (int i = 0; i < frames; ++i) data[i] = int8_t(std::lround((-128.0 + 255.0 * i / frames) * amplitude));
    return data;
}
// Deterministic noise (a small linear congruential generator).
inline std::vector<int8_t> noise8(int frames, double amplitude = 1.0, uint32_t seed = 1) {
    std::vector<int8_t> data(frames);
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = int8_t(std::lround(int8_t(seed >> 24) * amplitude));
    }
    return data;
}
// A constant value, useful for exact mixer arithmetic.
inline std::vector<int8_t> constant8(int frames, int8_t value) { return std::vector<int8_t>(frames, value); }

inline std::vector<int16_t> sineWave16(int frames, double amplitude = 1.0) {
    std::vector<int16_t> data(frames);
    for (int i = 0; i < frames; ++i)
        data[i] = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * i / frames)));
    return data;
}

// Repeats a wave cycle count times (a longer sample from one period).
template <typename T>
std::vector<T> repeatWave(const std::vector<T>& cycle, int count) {
    std::vector<T> data;
    data.reserve(cycle.size() * size_t(count));
    for (int i = 0; i < count; ++i) data.insert(data.end(), cycle.begin(), cycle.end());
    return data;
}

}  // namespace kov
