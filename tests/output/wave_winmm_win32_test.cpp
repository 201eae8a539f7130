#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "output/output.h"
#include "output/wave_devices.h"

namespace kov {
namespace {

TEST(WaveSampleCount, ExtendsTheDriversCounterAcrossItsWrap) {
    struct Step {
        uint32_t count;
        uint64_t position;
    };
    // A wrap from 2^32 - 256 to 256; a small step back (a late answer) is no wrap.
    const Step steps[] = {
        {0, 0},
        {0xFFFFFF00u, 0xFFFFFF00ull},
        {256, (1ull << 32) + 256},
        {200, (1ull << 32) + 200},
        {0x80000100u, (1ull << 32) + 0x80000100ull},
        {0x100u, (1ull << 32) + 0x100},  // exactly 2^31 back: no wrap
        {0x7FFFFFFFu, (1ull << 32) + 0x7FFFFFFFull},
        {0xFFFFFFFFu, (1ull << 32) + 0xFFFFFFFFull},
        {5, (2ull << 32) + 5},
    };
    uint32_t last = 0;
    uint64_t wrapBase = 0;
    for (const Step& step : steps)
        EXPECT_EQ(waveExtendSampleCount(step.count, &last, &wrapBase), step.position) << step.count;
}

TEST(WaveDeviceList, NamesAreOneShortLineAndTheIndexIsBounded) {
    const int count = waveDeviceCount();
    ASSERT_GE(count, 0);
    char name[64], description[64];
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(waveDeviceDescribe(i, name, sizeof name, description, sizeof description), 0);
        EXPECT_EQ(std::strchr(name, '\n'), nullptr);
        EXPECT_LE(std::strlen(name), 31u * 3);
    }
    EXPECT_EQ(waveDeviceDescribe(count, name, sizeof name, description, sizeof description), -1);
    // The wave mapper is there exactly when there is a device for it to choose.
    EXPECT_EQ(waveDeviceDescribe(-1, name, sizeof name, description, sizeof description), count > 0 ? 0 : -1);
}

}  // namespace
}  // namespace kov
