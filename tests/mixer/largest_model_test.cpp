// The model's own limits, which no loader reaches: 256 patterns of 1024 rows
// on 32 channels and 256 samples of 4194304 frames, played through the
// engine and the mixer. Either the memory is there and it plays like any
// song, or an allocation fails cleanly; it never crashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mix_rig.h"

namespace kov {
namespace {

using test::MixRig;

constexpr uint32_t LONGEST_SAMPLE = 4194304;
constexpr int LAST_ROW = MAX_ROWS - 1;
constexpr int NOTES_BEFORE_END = LAST_ROW - 16;

// Returns false when memory runs out on the way.
bool buildLargestModel(Module* module) {
    module->channelCount = MAX_CHANNELS;
    for (int p = 0; p < MAX_PATTERNS; ++p) {
        if (moduleAllocPattern(module, p, MAX_ROWS) != 0) return false;
        // Every 128 rows, and 16 rows before the end, all channels start a
        // note; the highest notes at the highest rate cross a whole sample
        // in little more than a second.
        for (int row = 0; row < MAX_ROWS; row += row == 896 ? NOTES_BEFORE_END - 896 : 128)
            for (int c = 0; c < MAX_CHANNELS; ++c) {
                PatternCell* cell = moduleCell(module, p, row, c);
                const bool fastest = c % 2 == 1;
                cell->note = uint8_t(fastest ? 120 : 1 + (p + row / 128 + c) % 120);
                // Odd samples have the highest rate.
                cell->instrument = uint8_t(fastest ? 1 + 2 * ((p + c) % 128) : 1 + (p + c) % 255);
                if (c % 4 == 1) {
                    cell->effect = FX_SAMPLE_OFFSET;
                    cell->param = 0xFF;
                }
            }
    }
    module->patternCount = MAX_PATTERNS;
    module->orderCount = MAX_ORDERS;
    for (int i = 0; i < MAX_ORDERS; ++i) module->orders[i] = MAX_PATTERNS - 1 - i;

    std::vector<uint8_t> source(size_t(LONGEST_SAMPLE) * 2);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 29 + i / 7);
    module->sampleCount = MAX_SAMPLES;
    for (int k = 1; k <= MAX_SAMPLES; ++k) {
        Sample& sample = module->samples[k];
        if (sampleSetData16(&sample, source.data(), LONGEST_SAMPLE, false, false) != 0) return false;
        sample.volume = 64;
        sample.baseRate = k % 2 ? 65535 : 8363;
        // Half of them loop over their last frames.
        sample.looped = k % 2;
        sample.loopStart = LONGEST_SAMPLE - 1000 * uint32_t(k);
        sample.loopEnd = LONGEST_SAMPLE;
        sampleFinalise(&sample);
    }
    return true;
}

TEST(LargestModel, PlaysAcrossItsLimits) {
    ModulePtr module(moduleCreate());
    ASSERT_NE(module, nullptr);
    if (!buildLargestModel(module.get())) GTEST_SKIP() << "not enough memory for the largest model";
    EXPECT_EQ(module->samples[MAX_SAMPLES].length, LONGEST_SAMPLE);

    const std::unique_ptr<MixRig> rig = test::mixRigStart(module.get(), {.interpolate = 1});
    Player* player = rig->player.get();
    // Rows past 255 are addressable like any other.
    playerSetPosition(player, 128, 700, false);
    EXPECT_EQ(player->orderIndex, 128);
    EXPECT_EQ(player->row, 700);

    // From the last rows of the last order the song runs off its end after
    // about two seconds and starts again; the fastest samples reach their
    // ends before.
    playerSetPosition(player, MAX_ORDERS - 1, NOTES_BEFORE_END - 1, false);
    std::vector<int16_t> buffer(2 * 4410);
    bool sounded = false, inLoop = false;
    for (int chunk = 0; chunk < 30; ++chunk) {
        rig->render(buffer.data(), 4410);
        for (int16_t value : buffer) sounded = sounded || value != 0;
        for (const Channel& channel : player->channels)
            if (channel.voice.playing && channel.voice.sample->looped && channel.voice.position >= channel.voice.sample->loopStart)
                inLoop = true;
        ASSERT_GE(player->row, 0);
        ASSERT_LE(player->row, LAST_ROW);
    }
    EXPECT_TRUE(sounded);
    EXPECT_TRUE(inLoop) << "no sample was played to its loop at the end";
    EXPECT_TRUE(player->songLooped);
    EXPECT_LT(player->orderIndex, MAX_ORDERS - 1);
}

}  // namespace
}  // namespace kov
