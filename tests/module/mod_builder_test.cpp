#include <gtest/gtest.h>

#include <stdexcept>

#include "builders/mod_builder.h"
#include "module/module.h"

namespace kov {
namespace {

TEST(ModBuilderPeriods, NotesAndNamesGiveAmigaPeriods) {
    EXPECT_EQ(modPeriodForNote(49), 428);
    EXPECT_EQ(modPeriodForNote(37), 856);
    EXPECT_EQ(modPeriodForNote(61), 214);
    EXPECT_EQ(modPeriodForNote(1), 4095);  // beyond 12 bits
    EXPECT_EQ(modPeriodForName("C-2"), 428);
    EXPECT_EQ(modPeriodForName("C-1"), 856);
    EXPECT_EQ(modPeriodForName("C#2"), 404);
    EXPECT_EQ(modPeriodForName("B-1"), 453);
    EXPECT_EQ(modPeriodForName("B-7"), modPeriodForNote(120));  // the highest note
    for (const char* bad : {"", "C-", "H-2", "E#2", "C+2", "C-22", "c-2", "C-x", "C-8"}) EXPECT_EQ(modPeriodForName(bad), 0) << bad;
}

TEST(ModBuilderPeriods, PeriodsOfTwelveBitsRoundTripThroughTheLoadersNotes) {
    // Notes 10..96 have distinct 12-bit periods; periodToNote must give them back.
    for (int note = 10; note <= 96; ++note) EXPECT_EQ(periodToNote(modPeriodForNote(note)), note) << note;
    // No step backwards anywhere, including across the end of 12-bit periods.
    int previous = 120;
    for (int period = 1; period <= 9000; ++period) {
        const int note = periodToNote(period);
        ASSERT_LE(note, previous) << period;
        previous = note;
    }
}

TEST(ModBuilderSignatures, ChannelCountsBothWays) {
    for (int channels = 1; channels <= 39; ++channels)
        EXPECT_EQ(modSignatureChannels(modSignatureFor(channels)), channels) << channels;
    EXPECT_EQ(modSignatureFor(4), "M.K.");
    EXPECT_EQ(modSignatureFor(16), "16CH");
    EXPECT_EQ(modSignatureChannels("FLT8"), 8);
    EXPECT_EQ(modSignatureChannels("0CHN"), 0);
    EXPECT_THROW(modSignatureFor(40), std::invalid_argument);
}

TEST(ModBuilderLayout, SizesAndRefusals) {
    ModSong song;
    song.orders = {0, 3};
    song.samples.push_back({.name = "odd", .data = std::vector<int8_t>(5, 1)});
    EXPECT_EQ(modBuild(song).size(), 1084u + 4 * 1024 + 6);
    song.signature = "FLT8";
    EXPECT_EQ(modBuild(song).size(), 1084u + 2 * 2048 + 6);  // order 3 is pattern 1
    song.fifteenSamples = true;
    EXPECT_EQ(modBuild(song).size(), 600u + 4 * 1024 + 6);
    song.truncateAt = 700;
    EXPECT_EQ(modBuild(song).size(), 700u);

    ModSong bad;
    bad.orders = {0};
    bad.cells.push_back({.pattern = 1});
    EXPECT_THROW(modBuild(bad), std::invalid_argument);
    bad.cells = {{.channel = 4}};
    EXPECT_THROW(modBuild(bad), std::invalid_argument);
    bad.cells = {{.row = 64}};
    EXPECT_THROW(modBuild(bad), std::invalid_argument);
    bad.cells.clear();
    bad.fifteenSamples = true;
    bad.samples.resize(16);
    EXPECT_THROW(modBuild(bad), std::invalid_argument);
}

}  // namespace
}  // namespace kov
