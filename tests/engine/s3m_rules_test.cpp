// S3M files saved by Scream Tracker 3 through the loader into the engine:
// the tracker's own play rules, each case checked against what a reference
// player does with the same file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "builders/s3m_builder.h"
#include "module/load.h"
#include "song_builder.h"

namespace kov::test {
namespace {

constexpr int SCREAM_TRACKER_320 = 0x1320;
constexpr int OTHER_TRACKER = 0x3216;

S3mEventSpec command(int pattern, int row, int channel, char letter, int info) {
    return {.pattern = pattern, .row = row, .channel = channel, .command = s3mCommand(letter), .info = info};
}

// A song of empty 64-row patterns that only steer the sequence.
S3mSong sequenceSong(int version, std::vector<uint8_t> orders, std::vector<S3mEventSpec> events) {
    S3mSong song;
    song.trackerVersion = version;
    song.samples.push_back({.name = "quiet", .data8 = std::vector<int8_t>(64, 0)});
    song.orders = std::move(orders);
    song.events = std::move(events);
    return song;
}

// The rows a song plays until it ends, as runs of consecutive rows of one
// order: "o0:0-5 o0:2-63".
std::string songPath(const Module* module, int song = 0, int rowLimit = 2000) {
    PlayerPtr player = playerStart(module);
    if (!playerSelectSong(player.get(), song)) return "no such song";
    std::string path;
    int runOrder = -1, runFirst = -1, runLast = -1, rows = 0;
    auto closeRun = [&] {
        if (runOrder < 0) return;
        if (!path.empty()) path += ' ';
        path += "o" + std::to_string(runOrder) + ":" + std::to_string(runFirst) + "-" + std::to_string(runLast);
    };
    while (!player->songLooped && rows < rowLimit) {
        const bool rowStart = player->tick == 0;
        const int order = player->orderIndex;
        const int row = player->row;
        playerProcessTick(player.get());
        if (!rowStart) continue;
        ++rows;
        if (order == runOrder && row == runLast + 1) {
            runLast = row;
            continue;
        }
        closeRun();
        runOrder = order;
        runFirst = runLast = row;
    }
    closeRun();
    return path;
}

struct PathCase {
    const char* name;
    std::vector<uint8_t> orders;
    std::vector<S3mEventSpec> events;
    const char* scream;  // as the reference plays a file the tracker saved
    // As KOV plays the same file saved by another tracker (one loop per
    // channel); null where such a tracker would loop for ever.
    const char* other;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class S3mPatternLoop : public ::testing::TestWithParam<PathCase> {};

TEST_P(S3mPatternLoop, FollowsTheSongWideLoopOfTheTracker) {
    const PathCase& c = GetParam();
    ModulePtr scream = songLoad(s3mBuild(sequenceSong(SCREAM_TRACKER_320, c.orders, c.events)));
    ASSERT_NE(scream, nullptr);
    EXPECT_EQ(songPath(scream.get()), c.scream);
    ModulePtr other = songLoad(s3mBuild(sequenceSong(OTHER_TRACKER, c.orders, c.events)));
    ASSERT_NE(other, nullptr);
    if (c.other) {
        EXPECT_EQ(songPath(other.get()), c.other);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mPatternLoop,
    ::testing::Values(
        // A loop without SB0 goes back to the pattern's first row.
        PathCase{"no_start_row", {0, 255}, {command(0, 6, 0, 'S', 0xB1)}, "o0:0-6 o0:0-63", "o0:0-6 o0:0-63"},
        // The start row of one pattern is not the next pattern's.
        PathCase{"start_row_reset_by_the_next_pattern",
                 {0, 1, 255},
                 {command(0, 4, 0, 'S', 0xB0), command(1, 8, 0, 'S', 0xB1)},
                 "o0:0-63 o1:0-8 o1:0-63",
                 "o0:0-63 o1:0-8 o1:4-63"},
        // A break into row 16 still loops back to row 0.
        PathCase{"entered_by_a_break",
                 {0, 1, 255},
                 {command(0, 0, 0, 'C', 0x16), command(1, 20, 0, 'S', 0xB1)},
                 "o0:0-0 o1:16-20 o1:0-63",
                 "o0:0-0 o1:16-20 o1:0-63"},
        PathCase{"entered_by_a_jump_past_sb0",
                 {0, 1, 255},
                 {command(0, 1, 0, 'B', 1), command(0, 1, 1, 'C', 0x04), command(1, 0, 0, 'S', 0xB0),
                  command(1, 8, 0, 'S', 0xB1)},
                 "o0:0-1 o1:4-8 o1:0-63",
                 "o0:0-1 o1:4-8 o1:0-63"},
        // After a loop has played out the next one starts on the row after it
        // (LoopReset); with one loop per channel the two loops would share a
        // counter and go round for ever.
        PathCase{"second_loop_without_sb0",
                 {0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2), command(0, 9, 0, 'S', 0xB2)},
                 "o0:0-5 o0:2-5 o0:2-9 o0:6-9 o0:6-63",
                 nullptr},
        PathCase{"second_sb0",
                 {0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 4, 0, 'S', 0xB1), command(0, 6, 0, 'S', 0xB0),
                  command(0, 8, 0, 'S', 0xB1)},
                 "o0:0-4 o0:2-8 o0:6-63",
                 "o0:0-4 o0:2-8 o0:6-63"},
        // Two channels share one counter: the second command on the row
        // counts the first one's repeats down.
        PathCase{"two_channels_same_row",
                 {0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2), command(0, 0, 1, 'S', 0xB0),
                  command(0, 5, 1, 'S', 0xB1)},
                 "o0:0-5 o0:2-63",
                 nullptr},
        PathCase{"two_channels_nested",
                 {0, 255},
                 {command(0, 0, 0, 'S', 0xB0), command(0, 7, 0, 'S', 0xB1), command(0, 3, 1, 'S', 0xB0),
                  command(0, 5, 1, 'S', 0xB2)},
                 "o0:0-5 o0:3-5 o0:3-7 o0:6-63",
                 nullptr},
        PathCase{"two_channels_interleaved",
                 {0, 255},
                 {command(0, 0, 0, 'S', 0xB0), command(0, 4, 0, 'S', 0xB1), command(0, 2, 1, 'S', 0xB1)},
                 "o0:0-2 o0:0-4 o0:3-63",
                 nullptr},
        // The loop plays out before a break on its row is taken.
        PathCase{"loop_and_break",
                 {0, 1, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2), command(0, 5, 1, 'C', 0x10)},
                 "o0:0-5 o0:2-5 o0:2-5 o1:10-63",
                 "o0:0-5 o0:2-5 o0:2-5 o1:10-63"},
        // A pattern played twice loops both times.
        PathCase{"pattern_twice",
                 {0, 0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2)},
                 "o0:0-5 o0:2-5 o0:2-63 o1:0-5 o1:2-5 o1:2-63",
                 "o0:0-5 o0:2-5 o0:2-63 o1:0-5 o1:2-5 o1:2-63"},
        PathCase{"jump_into_a_loop",
                 {0, 1, 255},
                 {command(0, 3, 0, 'B', 1), command(1, 0, 0, 'S', 0xB0), command(1, 3, 0, 'S', 0xB3),
                  command(1, 10, 0, 'B', 0)},
                 "o0:0-3 o1:0-3 o1:0-3 o1:0-3 o1:0-10",
                 "o0:0-3 o1:0-3 o1:0-3 o1:0-3 o1:0-10"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

struct SeveralSongsCase {
    const char* name;
    std::vector<uint8_t> orders;
    std::vector<S3mEventSpec> events;
    std::vector<int> starts;          // as the reference counts the songs
    std::vector<std::string> paths;   // each song's own path
};

void PrintTo(const SeveralSongsCase& c, std::ostream* out) { *out << c.name; }

class S3mSeveralSongs : public ::testing::TestWithParam<SeveralSongsCase> {};

// The parts of the order list the first song never reaches are further
// songs, each played from its start until it ends or runs into an earlier
// song's part. The same holds whichever tracker saved the file.
TEST_P(S3mSeveralSongs, EachPartOfTheOrderListIsASong) {
    const SeveralSongsCase& c = GetParam();
    for (int version : {SCREAM_TRACKER_320, OTHER_TRACKER}) {
        ModulePtr module = songLoad(s3mBuild(sequenceSong(version, c.orders, c.events)));
        ASSERT_NE(module, nullptr);
        int starts[MAX_SONGS];
        const int count = moduleFindSongs(module.get(), starts, MAX_SONGS);
        EXPECT_EQ(std::vector<int>(starts, starts + count), c.starts) << std::hex << version;
        for (int song = 0; song < int(c.paths.size()); ++song)
            EXPECT_EQ(songPath(module.get(), song), c.paths[size_t(song)]) << "song " << song;
        PlayerPtr player = playerStart(module.get());
        EXPECT_FALSE(playerSelectSong(player.get(), count)) << "one past the last song";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mSeveralSongs,
    ::testing::Values(
        SeveralSongsCase{"one_song", {0, 1, 255}, {}, {0}, {"o0:0-63 o1:0-63"}},
        // Nothing before the first end mark: the first song is the one after it.
        SeveralSongsCase{"empty_first_part", {254, 254, 255, 0}, {}, {3}, {"o3:0-63"}},
        SeveralSongsCase{"end_marks", {0, 255, 1, 255, 2}, {}, {0, 2, 4}, {"o0:0-63", "o2:0-63", "o4:0-63"}},
        SeveralSongsCase{"markers_between", {0, 254, 1, 255, 2, 254, 3}, {}, {0, 4},
                         {"o0:0-63 o2:0-63", "o4:0-63 o6:0-63"}},
        // A jump back ends the first song; what it never reached is the second.
        SeveralSongsCase{"final_jump", {0, 1, 2, 3}, {command(1, 63, 0, 'B', 0)}, {0, 2},
                         {"o0:0-63 o1:0-63", "o2:0-63 o3:0-63"}},
        // An order jumped over is a song of its own that ends where it runs
        // into the first song's part.
        SeveralSongsCase{"order_jumped_over",
                         {0, 1, 2, 3},
                         {command(0, 63, 0, 'B', 2), command(2, 10, 0, 'C', 0)},
                         {0, 1},
                         {"o0:0-63 o2:0-10 o3:0-63", "o1:0-63"}},
        // A jump names the position in the file's list, markers counted.
        SeveralSongsCase{"jump_counts_markers",
                         {0, 254, 1, 2},
                         {command(0, 0, 0, 'B', 2), command(1, 0, 0, 'C', 0)},
                         {0},
                         {"o0:0-0 o2:0-0 o3:0-63"}}),
    [](const ::testing::TestParamInfo<SeveralSongsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::test
