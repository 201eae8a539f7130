/*
 * Checks the pieces a module is built from: creating it, allocating patterns, turning raw sample
 * bytes into 16-bit values, and the small conversions for notes, rates, names and effects. Sample
 * work runs in two steps: sampleSetData8 or sampleSetData16 fills the buffer, then sampleFinalise
 * settles length, loop, volume and rate and fills guard values behind the last frame. The Sample
 * objects stand alone here, so a test that converts data also frees the buffer with delete[].
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "module/module.h"

namespace kov {
namespace {

TEST(ModuleCreate, SetsDefaults) {
    ModulePtr module(moduleCreate());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->initialSpeed, 6);
    EXPECT_EQ(module->initialTempo, 125);
    EXPECT_EQ(module->globalVolume, 64);
    const int expected[8] = {-64, 64, 64, -64, -64, 64, 64, -64};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(module->channelPan[i], expected[i]) << i;
    // The pan pattern repeats every four channels: 31 % 4 is 3, so this matches channel 3.
    EXPECT_EQ(module->channelPan[31], -64);
}

TEST(ModuleAllocPattern, RejectsBadArgumentsAndChangesNothing) {
    ModulePtr module(moduleCreate());
    module->channelCount = 4;
    // The refused values lie just outside the limits: 0 and 1025 around 1 to 1024 rows, then 256
    // and -1 around slots 0 to 255. The next test takes 255 and 1024 as the accepted edge.
    EXPECT_EQ(moduleAllocPattern(module.get(), 0, 0), -1);
    EXPECT_EQ(moduleAllocPattern(module.get(), 0, 1025), -1);
    EXPECT_EQ(moduleAllocPattern(module.get(), 256, 64), -1);
    EXPECT_EQ(moduleAllocPattern(module.get(), -1, 64), -1);
    EXPECT_EQ(module->patterns[0].rows, 0);
    EXPECT_EQ(module->patterns[0].cells, nullptr);
    EXPECT_EQ(module->memoryUsed, 0);
}

TEST(ModuleAllocPattern, AllocatesEmptyCellsAndCountsMemory) {
    ModulePtr module(moduleCreate());
    module->channelCount = 4;
    ASSERT_EQ(moduleAllocPattern(module.get(), 255, 1024), 0);
    EXPECT_EQ(module->patterns[255].rows, 1024);
    // Memory is counted as 5 per cell, so 1024 rows of 4 channels give 20480.
    EXPECT_EQ(module->memoryUsed, 5 * 1024 * 4);
    // The last row and channel are read because a fill that stopped short would show there first.
    const PatternCell* cell = moduleCell(module.get(), 255, 1023, 3);
    EXPECT_EQ(cell->note, 0);
    EXPECT_EQ(cell->volume, VOLUME_NONE);
    EXPECT_EQ(cell->effect, 0);
    EXPECT_EQ(module->patternCount, 0);  // the loader sets it, not the allocation
    // Reallocating a slot replaces its cells.
    moduleCell(module.get(), 255, 0, 0)->note = 49;
    ASSERT_EQ(moduleAllocPattern(module.get(), 255, 1), 0);
    EXPECT_EQ(moduleCell(module.get(), 255, 0, 0)->note, 0);
    EXPECT_EQ(module->patterns[255].rows, 1);
}

TEST(SampleConversion, EightBitSignedUnsignedAndDelta) {
    Sample sample;
    const uint8_t bytes[] = {10, 250, 5};
    // The last flag selects delta, where each byte adds to a running 8-bit sum that wraps: 10,
    // then 260 - 256 = 4, then 9. Scaled by 256 these are 2560, 1024 and 2304.
    ASSERT_EQ(sampleSetData8(&sample, bytes, 3, false, true), 0);
    EXPECT_EQ(sample.data[0], 2560);
    EXPECT_EQ(sample.data[1], 1024);
    EXPECT_EQ(sample.data[2], 2304);
    EXPECT_EQ(sample.length, 3u);
    EXPECT_EQ(sample.hasData, 1);
    EXPECT_EQ(sample.is16Bit, 0);
    // Delta wins over unsigned.
    ASSERT_EQ(sampleSetData8(&sample, bytes, 3, true, true), 0);
    EXPECT_EQ(sample.data[1], 1024);
    // With delta off, the fourth argument decides the sign: unsigned 10 becomes -118 before
    // scaling, while in the signed case below 250 reads as -6.
    ASSERT_EQ(sampleSetData8(&sample, bytes, 3, true, false), 0);
    EXPECT_EQ(sample.data[0], (10 - 128) * 256);
    ASSERT_EQ(sampleSetData8(&sample, bytes, 3, false, false), 0);
    EXPECT_EQ(sample.data[1], -6 * 256);
    EXPECT_EQ(sample.data[3], 0);  // spare values are zero
    delete[] sample.data;
}

TEST(SampleConversion, SixteenBitWordsAndSigns) {
    Sample sample;
    const uint8_t zero[] = {0, 0};
    ASSERT_EQ(sampleSetData16(&sample, zero, 1, true, false), 0);
    EXPECT_EQ(sample.data[0], -32768);
    ASSERT_EQ(sampleSetData16(&sample, zero, 1, false, false), 0);
    EXPECT_EQ(sample.data[0], 0);
    const uint8_t word[] = {0x12, 0x80};
    // The last flag means byte order here, not delta as in the 8-bit call. Off, the low byte comes
    // first and gives 0x8012; on, the same bytes give 0x1280.
    ASSERT_EQ(sampleSetData16(&sample, word, 1, false, false), 0);
    EXPECT_EQ(sample.data[0], int16_t(0x8012));
    ASSERT_EQ(sampleSetData16(&sample, word, 1, false, true), 0);
    EXPECT_EQ(sample.data[0], 0x1280);
    EXPECT_EQ(sample.is16Bit, 1);
    // A null pointer is accepted with a count of zero, and hasData must drop back to 0 although
    // the sample held data before.
    ASSERT_EQ(sampleSetData16(&sample, nullptr, 0, false, false), 0);
    EXPECT_EQ(sample.hasData, 0);
    delete[] sample.data;
}

// Callers stay at 100 values or fewer, below 128, so signed conversion turns entry i into exactly
// i * 256.
std::vector<uint8_t> ramp(int count) {
    std::vector<uint8_t> bytes(count);
    for (int i = 0; i < count; ++i) bytes[i] = uint8_t(i);
    return bytes;
}

TEST(SampleFinalise, LoopBeyondLengthIsCutBack) {
    Sample sample;
    auto bytes = ramp(100);
    sampleSetData8(&sample, bytes.data(), 100, false, false);
    sample.looped = 1;
    sample.loopStart = 20;
    sample.loopEnd = 500;
    sampleFinalise(&sample);
    EXPECT_EQ(sample.looped, 1);
    EXPECT_EQ(sample.loopEnd, 100u);
    EXPECT_EQ(sample.length, 100u);
    // The first guard value repeats the frame at loopStart, which is 20, not the one at the start
    // of the sample.
    EXPECT_EQ(sample.data[100], 20 * 256);
    delete[] sample.data;
}

TEST(SampleFinalise, DataAfterLoopIsDroppedAndGuardRepeatsLoopStart) {
    Sample sample;
    auto bytes = ramp(20);
    sampleSetData8(&sample, bytes.data(), 20, false, false);
    sample.looped = 1;
    sample.loopStart = 0;
    sample.loopEnd = 5;
    sampleFinalise(&sample);
    EXPECT_EQ(sample.length, 5u);
    // The 16 guard values keep cycling through the five-frame loop, so guard i holds frame i % 5.
    const int expected[16] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sample.data[5 + i], expected[i] * 256) << i;
    delete[] sample.data;
}

TEST(SampleFinalise, OneFrameOrEmptyLoopsAreSwitchedOff) {
    // The loops hold one frame, none, and a negative span. The fields are unsigned, so 10 - 12
    // would wrap to a huge length if it were subtracted without comparing first.
    struct Case {
        uint32_t loopStart, loopEnd;
    } cases[] = {{10, 11}, {10, 10}, {12, 10}};
    for (const Case& c : cases) {
        Sample sample;
        auto bytes = ramp(20);
        sampleSetData8(&sample, bytes.data(), 20, false, false);
        sample.looped = 1;
        sample.loopStart = c.loopStart;
        sample.loopEnd = c.loopEnd;
        sampleFinalise(&sample);
        EXPECT_EQ(sample.looped, 0) << c.loopStart;
        EXPECT_EQ(sample.length, 20u);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(sample.data[20 + i], 0);
        delete[] sample.data;
    }
}

TEST(SampleFinalise, EmptySampleLosesLoopAndKeepsHeaderValues) {
    Sample sample;
    sample.length = 1000;  // header claims data that was never converted
    sample.looped = 1;
    sample.loopEnd = 10;
    sample.volume = 99;
    sampleFinalise(&sample);
    EXPECT_EQ(sample.hasData, 0);
    EXPECT_EQ(sample.looped, 0);
    EXPECT_EQ(sample.length, 0u);
    // Volume and rate are settled just for samples with data, so 99 is not clamped to 64 and the
    // rate stays 0.
    EXPECT_EQ(sample.volume, 99);
    EXPECT_EQ(sample.baseRate, 0);
}

TEST(SampleFinalise, ClampsVolumeSetsRateAndNeverClaimsMoreThanAllocated) {
    Sample sample;
    auto bytes = ramp(10);
    sampleSetData8(&sample, bytes.data(), 10, false, false);
    sample.length = 5000;
    sample.volume = 80;
    sampleFinalise(&sample);
    EXPECT_EQ(sample.length, 10u);
    EXPECT_EQ(sample.volume, 64);
    EXPECT_EQ(sample.baseRate, 8363);
    delete[] sample.data;
}

TEST(PeriodToNote, KnownPeriods) {
    // A lower period is a higher note, and doubling it drops twelve notes: 428 is 49, 856 is 37.
    // Zero and negative periods give 0, no note, while extreme positive ones are held within 1 to
    // 120.
    EXPECT_EQ(periodToNote(428), 49);
    EXPECT_EQ(periodToNote(453), 48);
    EXPECT_EQ(periodToNote(404), 50);
    EXPECT_EQ(periodToNote(0), 0);
    EXPECT_EQ(periodToNote(-5), 0);
    EXPECT_EQ(periodToNote(1), 120);
    EXPECT_EQ(periodToNote(100000), 1);
    EXPECT_EQ(periodToNote(856), 37);
}

TEST(FinetuneToRate, AllSixteenMODValues) {
    const int expected[16] = {7894, 7951, 8008, 8066, 8125, 8184, 8243, 8303,
                              8363, 8424, 8485, 8546, 8608, 8670, 8733, 8797};
    // Steps are an eighth of a semitone around 8363: -8 gives 8363 * 2^(-8/96) = 7893.6, rounded
    // to 7894.
    for (int f = -8; f <= 7; ++f) EXPECT_EQ(finetuneToRate(f), expected[f + 8]) << f;
}

TEST(CopyName, CleansAndCuts) {
    NameText name;
    const uint8_t tabbed[] = {'A', 'B', '\t', ' '};
    copyName(name, tabbed, 4);
    EXPECT_STREQ(name.c_str(), "AB");
    const uint8_t forty[] = "0123456789012345678901234567890123456789";
    copyName(name, forty, 40);
    // Names are cut at 32 characters.
    EXPECT_STREQ(name.c_str(), "01234567890123456789012345678901");
    const uint8_t stop[] = {'H', 'i', 0, 'x'};
    copyName(name, stop, 4);
    EXPECT_STREQ(name.c_str(), "Hi");
    copyName(name, stop, 0);
    EXPECT_STREQ(name.c_str(), "");
    const uint8_t high[] = {0xC4, 'a'};
    copyName(name, high, 2);
    // The cast is needed because plain char may be signed, and 0xC4 would then compare as -60.
    EXPECT_EQ(uint8_t(name[0]), 0xC4);
}

TEST(EffectName, NamesAndGaps) {
    // EXPECT_STREQ tells null from "", so numbers outside the table and gaps such as 26 must
    // return a real empty string.
    EXPECT_STREQ(effectName(0), "");
    EXPECT_STREQ(effectName(FX_LAST + 1), "");
    EXPECT_STREQ(effectName(FX_669_VIBRATO), "Vibrato");
    EXPECT_STREQ(effectName(-1), "");
    EXPECT_STREQ(effectName(26), "");
    EXPECT_STREQ(effectName(37), "Retrig note");
    EXPECT_STREQ(effectName(1), "Arpeggio");
    EXPECT_STREQ(effectName(53), "Fine portamento");
}

}  // namespace
}  // namespace kov
