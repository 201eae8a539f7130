// The whole-song scans run only the row starts of a song; they must find the
// songs, the orders each one plays and its length exactly as playing the
// song through tick by tick does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "song_builder.h"

namespace kov::test {
namespace {

struct ScanCase {
    std::string name;
    std::vector<uint8_t> image;
    std::vector<int> starts;  // the songs' first orders
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

ModSongCell modCommand(int pattern, int row, int channel, int command, int param) {
    return {.pattern = pattern, .row = row, .channel = channel, .command = command, .param = param};
}

// Notes on every row of the first channel, so that playback has work to do;
// `signature` M.K. plays by the Amiga trackers' row rules, 8CHN by today's.
std::vector<uint8_t> modSong(const std::string& signature, std::vector<int> orders, std::vector<ModSongCell> cells,
                             int restart = 0) {
    ModSong song;
    song.signature = signature;
    song.restart = restart;
    song.samples.push_back({.name = "tone", .data = repeatWave(sineWave8(32), 8), .loopLength = 256});
    song.orders = std::move(orders);
    int patterns = 0;
    for (int order : song.orders) patterns = std::max(patterns, order + 1);
    for (const ModSongCell& cell : cells) patterns = std::max(patterns, cell.pattern + 1);
    for (int p = 0; p < patterns; ++p)
        for (int row = 0; row < 64; row += 4) song.cells.push_back({.pattern = p, .row = row, .channel = 1, .note = 49, .instrument = 1});
    for (ModSongCell cell : cells) {
        // A command cell on channel 0 gets a note of its own too.
        if (cell.channel == 0) cell.note = 37, cell.instrument = 1;
        song.cells.push_back(cell);
    }
    return modBuild(song);
}

std::vector<uint8_t> s3mSong(std::vector<uint8_t> orders, std::vector<S3mEventSpec> events) {
    S3mSong song;
    song.samples.push_back({.name = "tone", .data8 = repeatWave(sineWave8(32), 8)});
    song.orders = std::move(orders);
    song.events = std::move(events);
    return s3mBuild(song);
}

S3mEventSpec s3mCommandAt(int pattern, int row, int channel, char letter, int info) {
    return {.pattern = pattern, .row = row, .channel = channel, .command = s3mCommand(letter), .info = info};
}

// What playing a song through shows: the orders it plays and how long it lasts.
struct PlayedSong {
    std::set<int> orders;
    double seconds = 0.0;
    bool ended = false;
};

PlayedSong playThrough(const Module* module, int song) {
    PlayedSong played;
    PlayerPtr player = playerStart(module, TEMPOS_USUALLY);
    if (!playerSelectSong(player.get(), song)) return played;
    // A watchdog only: every song of the table ends long before.
    for (int ticks = 0; ticks < 1000000 && !player->songLooped; ++ticks) {
        played.orders.insert(player->orderIndex);
        playerProcessTick(player.get());
        played.seconds += player->samplesPerTick / player->sampleRate;
    }
    played.ended = player->songLooped != 0;
    return played;
}

class SongScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SongScan, AgreesWithPlayingEachSongThrough) {
    const ScanCase& c = GetParam();
    ModulePtr module = songLoad(c.image);
    ASSERT_NE(module, nullptr);
    int starts[MAX_SONGS];
    const int count = moduleFindSongs(module.get(), starts, MAX_SONGS);
    ASSERT_EQ(std::vector<int>(starts, starts + count), c.starts);
    // Each further song starts at the first order that no song before it played.
    std::set<int> claimed;
    for (int song = 0; song < count; ++song) {
        const PlayedSong played = playThrough(module.get(), song);
        ASSERT_TRUE(played.ended) << "song " << song;
        EXPECT_EQ(*played.orders.begin(), starts[song]) << "song " << song;
        EXPECT_NEAR(songSeconds(module.get(), TEMPOS_USUALLY, 1e6, song), played.seconds, 1e-6) << "song " << song;
        claimed.insert(played.orders.begin(), played.orders.end());
        int next = 0;
        while (next < module->orderCount &&
               (claimed.count(next) || module->orders[next] < 0 || module->orders[next] >= module->patternCount))
            ++next;
        if (song + 1 < count)
            EXPECT_EQ(next, starts[song + 1]) << "after song " << song;
        else
            EXPECT_EQ(next, module->orderCount) << "an order no song plays";
    }
}

// A slow song of `orders` patterns: speed 31 at tempo 32 make 2.48 s a row.
std::vector<uint8_t> slowSong(int orders) {
    return modSong("M.K.", std::vector<int>(size_t(orders), 0), {modCommand(0, 0, 0, 0xF, 0x1F), modCommand(0, 0, 2, 0xF, 0x20)});
}

INSTANTIATE_TEST_SUITE_P(
    Other, SongScan,
    ::testing::Values(
        // A song that plays longer than any render still owns the orders it
        // reaches after: 13 patterns of 64 rows at 2.48 s are 34 minutes.
        ScanCase{"longer_than_a_render", slowSong(13), {0}},
        // End marks and skip markers between the songs.
        ScanCase{"s3m_end_marks", s3mSong({0, 254, 1, 255, 2, 255, 254, 3}, {}), {0, 4, 7}},
        // The song's one loop, delayed rows that start again, a jump back.
        ScanCase{"s3m_loops_and_delays",
                 s3mSong({0, 1, 2, 255, 3},
                         {s3mCommandAt(0, 2, 0, 'S', 0xB0), s3mCommandAt(0, 5, 1, 'S', 0xB2), s3mCommandAt(0, 5, 0, 'S', 0xE2),
                          s3mCommandAt(0, 9, 2, 'T', 0x60), s3mCommandAt(1, 12, 0, 'S', 0xE3), s3mCommandAt(1, 12, 1, 'C', 0x20),
                          s3mCommandAt(2, 40, 0, 'B', 0x01), s3mCommandAt(3, 10, 0, 'A', 0x03)}),
                 {0, 4}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kov::test
