// The driver offers a file to the loaders in a fixed order; these files would
// be taken by a later loader too, so only the order decides who gets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders/f669_builder.h"
#include "builders/s3m_builder.h"
#include "builders/stm_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"

namespace kov {
namespace {

using test::DriverRun;
using test::LoaderRun;
using test::runDriver;
using test::runLoader;

void writeText(Damage& damage, size_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) damage.patches.push_back({offset + i, uint8_t(text[i])});
}

S3mSong s3mSong() {
    S3mSong song;
    song.orders = {0};
    S3mSampleSpec sample;
    sample.data8 = sineWave8(64);
    song.samples = {sample};
    song.events = {{.note = s3mNote(4, 0), .instrument = 1}};
    return song;
}

StmSong stmSong() {
    StmSong song;
    song.orders = {0};
    StmSampleSpec sample;
    sample.data = sineWave8(64);
    song.samples = {sample};
    song.cells = {{.note = stmNote(2, 0), .instrument = 1}};
    return song;
}

F669Song song669() {
    F669Song song;
    song.orders = {0};
    F669SampleSpec sample;
    sample.data = sineWave8(64);
    song.samples = {sample};
    song.cells = {{.note = 24, .instrument = 0, .volume = 15}};
    return song;
}

TEST(ProbingOrder, EachFormatIsTakenByItsOwnLoader) {
    // Every file also carries a MOD signature at 1080, which the MOD loader would accept.
    S3mSong s3m = s3mSong();
    writeText(s3m.damage, 1080, "M.K.");
    StmSong stm = stmSong();
    writeText(stm.damage, 1080, "M.K.");  // inside the order list, after its end
    F669Song f669 = song669();
    writeText(f669.damage, 1080, "M.K.");
    // This 669 file also passes the STM test: a tracker name, the end-of-text
    // mark and a file type where its song message lies.
    F669Song stmLike669 = song669();
    stmLike669.message = std::string(18, ' ') + "!Scream!" + "\x1A\x01";

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* tag;
    } cases[] = {
        {"S3M", s3mBuild(s3m), "S3M"},
        {"STM", stmBuild(stm), "STM"},
        {"669", f669Build(f669), "669"},
        {"669 that looks like STM", f669Build(stmLike669), "669"},
    };
    for (const Case& c : cases) {
        DriverRun run = runDriver(c.bytes);
        ASSERT_NE(run.module, nullptr) << c.what << ": " << run.error;
        EXPECT_STREQ(run.module->formatTag.c_str(), c.tag) << c.what;
        EXPECT_EQ(run.error, "") << c.what;
        EXPECT_EQ(run.module->fileSize, int32_t(c.bytes.size())) << c.what;
        EXPECT_EQ(run.module->samples[1].hasData, 1) << c.what;
        EXPECT_EQ(run.module->samples[1].length, 64u) << c.what;
    }
    // Without the driver's order the STM test would have taken the 669 file.
    EXPECT_EQ(runLoader(loadStm, f669Build(stmLike669)).result, LOAD_OK);
}

TEST(ProbingOrder, FailuresAndFilesNoLoaderTakes) {
    S3mSong noChannels = s3mSong();
    noChannels.channelSettings.fill(255);
    writeText(noChannels.damage, 1080, "M.K.");  // a failing loader stops the probing
    S3mSong onlyMarkers = s3mSong();
    onlyMarkers.orders = {254, 254, 255, 254};
    StmSong noPatterns = stmSong();
    noPatterns.cells.clear();
    noPatterns.patternCount = 0;
    F669Song tooManySamples = song669();
    tooManySamples.sampleCount = 65;

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"2000 x", std::vector<uint8_t>(2000, 'x'), "Unknown module format"},
        {"S3M without channels", s3mBuild(noChannels), "No channels in S3M"},
        {"S3M with markers only", s3mBuild(onlyMarkers), "Module has no orders"},
        {"STM without patterns", stmBuild(noPatterns), "Module has no orders"},
        {"669 with 65 samples", f669Build(tooManySamples), "Unknown module format"},
    };
    for (const Case& c : cases) {
        DriverRun run = runDriver(c.bytes);
        EXPECT_EQ(run.module, nullptr) << c.what;
        EXPECT_EQ(run.error, c.error) << c.what;
    }
}

TEST(ProbingOrder, SixteenBitSamplesCountTwiceInTheMemoryFigure) {
    S3mSong song = s3mSong();
    song.samples[0].sixteenBit = true;
    song.samples[0].data16 = sineWave16(1000);
    song.samples[0].looped = true;
    song.samples[0].loopStart = 100;
    song.samples[0].loopEnd = 600;
    DriverRun run = runDriver(s3mBuild(song));
    ASSERT_NE(run.module, nullptr) << run.error;
    const int64_t cells = 5 * 64 * 4;
    EXPECT_EQ(run.module->memoryUsed, cells + 1200);
}

}  // namespace
}  // namespace kov
