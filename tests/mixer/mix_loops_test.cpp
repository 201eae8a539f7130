#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mixer/mix_loops.h"

namespace kov {
namespace {

// Each vector loop (eight frames at a time, sixteen) must give the portable
// loops' bits for every position, step, gain and run length, including the
// partial groups at a run's end, and must not touch the mix past the run.
class VectorMixLoops : public testing::TestWithParam<int> {};

TEST_P(VectorMixLoops, MatchThePortableOnes) {
    const auto vectorLoop = GetParam() == 8 ? mixLoopVector8 : mixLoopVector16;
    if (!vectorLoop(false, false)) GTEST_SKIP() << "this processor lacks the " << GetParam() << "-frame loops";
    std::mt19937 random(12345);
    std::vector<int16_t> data(4000 + 32);
    for (int16_t& value : data) value = int16_t(random());
    // Full-scale extremes next to each other stress the interpolation.
    data[100] = 32767;
    data[101] = -32768;
    data[102] = 32767;

    const uint64_t steps[] = {
        1,                          // almost standing still
        0x2F3A1B2Cull,              // below one frame per output frame
        0xFFFFFFFFull,              // just below one
        0x100000000ull,             // exactly one
        0x100000001ull,             // just above: the other path
        0x2A0000000ull + 12345,     // several frames
        0x1F00000000ull,            // 31 frames
    };
    for (int stereo = 0; stereo <= 1; ++stereo)
        for (int interpolate = 0; interpolate <= 1; ++interpolate)
            for (uint64_t step : steps)
                for (int round = 0; round < 40; ++round) {
                    const int count = 1 + int(random() % 75);
                    const uint64_t span = step * uint64_t(count);
                    const uint64_t room = (uint64_t(3900) << 32) - span;
                    const uint64_t pos = (uint64_t(random()) << 32 | random()) % room;
                    // Every volume and pan gives gains of 16 bits; larger ones take another path.
                    const int32_t largestGain = round % 4 == 3 ? 65535 : 4096;
                    const ChannelGains gains{int32_t(random() % uint32_t(largestGain + 1)),
                                             -int32_t(random() % uint32_t(largestGain + 1))};
                    std::vector<int32_t> expected(2 * 80), got(2 * 80);
                    for (size_t i = 0; i < expected.size(); ++i) expected[i] = got[i] = int32_t(random() % 1000);
                    const std::vector<int32_t> before = expected;
                    int32_t loudestExpected = int32_t(random() % 100), loudestGot = loudestExpected;
                    const uint64_t endExpected = mixLoopPortable(stereo, interpolate)(
                        data.data(), pos, step, expected.data(), count, gains, &loudestExpected);
                    const uint64_t endGot = vectorLoop(stereo, interpolate)(data.data(), pos, step, got.data(), count,
                                                                      gains, &loudestGot);
                    ASSERT_EQ(endGot, endExpected);
                    ASSERT_EQ(got, expected) << stereo << interpolate << " step " << step << " count " << count;
                    ASSERT_EQ(loudestGot, loudestExpected);
                    // Without peaks (a null largest) both loops mix the same values.
                    for (const MixLoop loop : {mixLoopPortable(stereo, interpolate), vectorLoop(stereo, interpolate)}) {
                        std::vector<int32_t> untracked = before;
                        ASSERT_EQ(loop(data.data(), pos, step, untracked.data(), count, gains, nullptr), endExpected);
                        ASSERT_EQ(untracked, expected) << stereo << interpolate << " step " << step << " untracked";
                    }
                }
}

INSTANTIATE_TEST_SUITE_P(MixLoops, VectorMixLoops, testing::Values(8, 16),
                         [](const testing::TestParamInfo<int>& info) { return "Frames" + std::to_string(info.param); });

// The vector conversion gives the portable one's bytes for every value, with
// clipping on both sides, for gains of every size and any count.
TEST(MixLoops, VectorConversionMatchesThePortableOne) {
    if (!convertLoopVector()) GTEST_SKIP() << "this processor has no vector loops";
    std::mt19937 random(54321);
    std::vector<int32_t> mix(200);
    const int64_t gains[] = {0, 1, 22528, 703954, (int64_t(1) << 22) - 1, int64_t(1) << 22, int64_t(1) << 30};
    for (int64_t gain : gains)
        for (int round = 0; round < 40; ++round) {
            for (int32_t& value : mix) {
                // Small values, values near the clipping edges and the extremes.
                switch (random() % 4) {
                case 0: value = int32_t(random() % 20001) - 10000; break;
                case 1: value = int32_t(random()); break;
                case 2: value = int32_t((int64_t(32768) << 22) / (gain ? gain : 1)) - int32_t(random() % 3); break;
                default: value = random() % 2 ? INT32_MAX : INT32_MIN; break;
                }
                if (random() % 2) value = value == INT32_MIN ? INT32_MAX : -value;
            }
            const int count = int(random() % 200) + 1;
            std::vector<uint8_t> expected(2 * mix.size(), 0xAA), got(2 * mix.size(), 0xAA);
            convertLoopPortable()(mix.data(), count, gain, expected.data());
            convertLoopVector()(mix.data(), count, gain, got.data());
            ASSERT_EQ(got, expected) << "gain " << gain << " count " << count;
        }
}

}  // namespace
}  // namespace kov
