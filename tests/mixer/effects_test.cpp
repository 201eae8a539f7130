#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/effect_def.h"
#include "mixer/effects.h"

namespace kov {
namespace {

DigitalEffect parsed(const char* text) {
    DigitalEffect effect;
    EXPECT_EQ(parseEffectDefinition(&effect, text), 0) << text;
    return effect;
}

struct StateGuard {
    DigitalEffectState state;
    ~StateGuard() { effectStateFree(&state); }
};

TEST(Reverb, EchoImpulseResponse) {
    // 240 ms at 44100 Hz is 10584 samples; an impulse comes back as two
    // frames of half its size, then, fed back at 0.4, as 0.1, 0.2, 0.1.
    const DigitalEffect echo = parsed("Echo R 40 240 100");
    StateGuard guard;
    effectStateSetup(&guard.state, &echo, 44100, 1);
    EXPECT_EQ(guard.state.tapSamples[0], 10584);
    EXPECT_EQ(guard.state.lineLength, 10585);
    std::vector<int32_t> buffer(3 * 10584, 0);
    buffer[0] = 1000;
    // In uneven pieces: the state carries across calls.
    effectProcess(&guard.state, buffer.data(), 5000);
    effectProcess(&guard.state, buffer.data() + 5000, 17000);
    effectProcess(&guard.state, buffer.data() + 22000, int(buffer.size()) - 22000);
    for (size_t i = 1; i < buffer.size(); ++i) {
        int32_t expected = 0;
        if (i == 10584 || i == 10585) expected = 500;
        if (i == 21168 || i == 21170) expected = 100;
        if (i == 21169) expected = 200;
        ASSERT_EQ(buffer[i], expected) << i;
    }
    EXPECT_EQ(buffer[0], 1000);
}

TEST(Reverb, ZeroMillisecondTapStillDelaysOneSample) {
    const DigitalEffect bass = parsed("Dead_bass R 100 0 -100");
    StateGuard guard;
    effectStateSetup(&guard.state, &bass, 44100, 2);
    EXPECT_EQ(guard.state.tapSamples[0], 1);
    EXPECT_EQ(guard.state.lineLength, 2);
    std::vector<int32_t> buffer = {1000, 2000, 0, 0, 0, 0};
    effectProcess(&guard.state, buffer.data(), 3);
    EXPECT_EQ(buffer[0], 1000);
    EXPECT_EQ(buffer[1], 2000);
    EXPECT_EQ(buffer[2], -500);  // -1000 x 0.5 one sample later
    EXPECT_EQ(buffer[3], -1000);
}

TEST(Reverb, MonoUsesOneLine) {
    const DigitalEffect hall = parsed("Hall_reverb R 90  70 15  90 -30  110 25  130 -15  200 25");
    StateGuard guard;
    effectStateSetup(&guard.state, &hall, 22050, 1);
    EXPECT_NE(guard.state.delayLine[0], nullptr);
    EXPECT_EQ(guard.state.delayLine[1], nullptr);
    std::vector<int32_t> buffer(8000, 0);
    buffer[0] = 30000;
    effectProcess(&guard.state, buffer.data(), 8000);
    EXPECT_EQ(guard.state.lastSum[1], 0.0f);
    EXPECT_EQ(guard.state.lastInput[1], 0);
    EXPECT_EQ(guard.state.writePos, 8000 % guard.state.lineLength);
}

TEST(Reverb, SelectingAgainRestartsFromSilence) {
    const DigitalEffect echo = parsed("Echo R 40 10 100");
    StateGuard guard;
    effectStateSetup(&guard.state, &echo, 44100, 1);
    std::vector<int32_t> buffer(100, 1000);
    effectProcess(&guard.state, buffer.data(), 100);
    effectStateSetup(&guard.state, &echo, 44100, 1);
    std::vector<int32_t> silence(100, 0);
    effectProcess(&guard.state, silence.data(), 100);
    for (int32_t value : silence) ASSERT_EQ(value, 0);
}

// Reverbs whose echoes grow without end. The delay lines once overflowed to
// infinities, and a tap sum of +inf and -inf became NaN, which has no integer
// value (the fuzzed configuration reader found the first one). The reader now
// refuses such definitions, but the mixer must still keep whatever record it
// is given inside the mix's limits, so these are built as records.
struct RunawayCase {
    const char* name;
    int level;
    std::vector<std::pair<int, int>> taps;  // delay in ms, gain in percent
};

void PrintTo(const RunawayCase& c, std::ostream* os) { *os << c.name; }

class RunawayReverb : public testing::TestWithParam<RunawayCase> {};

TEST_P(RunawayReverb, SaturatesInsteadOfOverflowing) {
    DigitalEffect effect;
    effect.kind = 'R';
    effect.level = GetParam().level;
    for (const auto& [delay, gain] : GetParam().taps) {
        effect.tapDelay[effect.tapCount] = delay;
        effect.tapGain[effect.tapCount++] = gain;
    }
    StateGuard guard;
    effectStateSetup(&guard.state, &effect, 44100, 2);
    std::vector<int32_t> buffer(2 * 4410);
    for (int block = 0; block < 20; ++block) {
        // Half a second of a loud square wave, then silence that only echoes.
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = block < 10 ? ((i / 14) % 2 ? 1 << 30 : -(1 << 30)) : 0;
        effectProcess(&guard.state, buffer.data(), int(buffer.size() / 2));
        for (size_t i = 0; i < buffer.size(); ++i)
            ASSERT_TRUE(buffer[i] >= -2000000000 && buffer[i] <= 2000000000) << "block " << block << " value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Definitions, RunawayReverb,
                         testing::Values(RunawayCase{"Loud", 400, {{0, 250}, {1, -250}, {2000, 99999}}},
                                         RunawayCase{"Howl", 100000, {{0, 1000}, {1, -1000}}},
                                         RunawayCase{"Largest", 2147483647, {{0, 2147483647}, {0, -2147483647}}},
                                         RunawayCase{"Slow", 150, {{10, 90}, {20, 80}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Filter, TwoTapModes) {
    struct Case {
        const char* definition;
        std::vector<int32_t> input, expected;
    } cases[] = {
        {"Low F 1", {1000, 1000, 1000, 1000}, {500, 1000, 1000, 1000}},
        {"Low F 1", {1000, -1000, 1000, -1000}, {500, 0, 0, 0}},
        // Mode 2: x - x/4 + previous/4.
        {"Soft F 2", {1000, 1000, 1000}, {750, 1000, 1000}},
        {"Soft F 2", {1000, -1000, 1000}, {750, -500, 500}},
    };
    for (const Case& c : cases) {
        const DigitalEffect filter = parsed(c.definition);
        StateGuard guard;
        effectStateSetup(&guard.state, &filter, 44100, 1);
        std::vector<int32_t> buffer = c.input;
        effectProcess(&guard.state, buffer.data(), int(buffer.size()));
        EXPECT_EQ(buffer, c.expected) << c.definition;
        EXPECT_EQ(guard.state.lastInput[0], c.input.back());
    }
}

TEST(Filter, NoEffectPassesTheMixUnchanged) {
    StateGuard guard;
    effectStateSetup(&guard.state, nullptr, 44100, 2);
    std::vector<int32_t> buffer = {5, -7, 123456, -2000000000};
    const std::vector<int32_t> original = buffer;
    effectProcess(&guard.state, buffer.data(), 2);
    EXPECT_EQ(buffer, original);
}

TEST(OnePole, StepResponseAndMemory) {
    int32_t memory[2] = {0, 0};
    std::vector<int32_t> buffer = {1024, 0, 1024, 0, 1024, 0};
    lowPassFilter(buffer.data(), 3, 2, memory);
    EXPECT_EQ(buffer, (std::vector<int32_t>{512, 0, 768, 0, 896, 0}));
    // The memory carries into the next call.
    std::vector<int32_t> more = {1024, 0};
    lowPassFilter(more.data(), 1, 2, memory);
    EXPECT_EQ(more[0], 960);
}

TEST(OnePole, ExtremeSwingsDoNotOverflow) {
    int32_t memory[2] = {-2000000000, 0};
    std::vector<int32_t> buffer = {2000000000};
    lowPassFilter(buffer.data(), 1, 1, memory);
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
}  // namespace kov
