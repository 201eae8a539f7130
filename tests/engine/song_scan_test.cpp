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

std::vector<ScanCase> modCases(const std::string& signature) {
    const std::string s = signature == "M.K." ? "amiga_" : "pc_";
    auto name = [&](const char* text) { return s + text; };
    return {
        {name("one_song"), modSong(signature, {0, 1}, {}), {0}},
        // The jump back to order 1 ends the first song; orders 2..4 are the second,
        // which ends where it jumps into the first.
        {name("final_jump"), modSong(signature, {0, 1, 2, 3, 1}, {modCommand(1, 63, 0, 0xB, 0)}), {0, 2}},
        // An order jumped over is a song that ends where it runs into the first.
        {name("jump_over_an_order"), modSong(signature, {0, 1, 2, 3}, {modCommand(0, 32, 0, 0xB, 2)}), {0, 1}},
        // Breaks into a row and a song that loops back into itself.
        {name("breaks_and_own_loop"),
         modSong(signature, {0, 1, 2, 3, 4},
                 {modCommand(0, 16, 0, 0xD, 0x40), modCommand(1, 63, 3, 0xB, 0), modCommand(3, 8, 1, 0xD, 0x10),
                  modCommand(4, 63, 0, 0xB, 3)}),
         {0, 2}},
        // Tempo and speed changes inside a pattern loop, and a second loop.
        {name("pattern_loops"),
         modSong(signature, {0, 1},
                 {modCommand(0, 4, 0, 0xE, 0x60), modCommand(0, 5, 1, 0xF, 0x03), modCommand(0, 6, 2, 0xF, 0x50),
                  modCommand(0, 9, 0, 0xE, 0x62), modCommand(1, 10, 3, 0xE, 0x63), modCommand(1, 0, 1, 0xF, 0x07)}),
         {0}},
        // Two loop commands on one channel send the song round for ever: it ends
        // there, and the order after is a song of its own.
        {name("endless_loop"),
         modSong(signature, {0, 1}, {modCommand(0, 2, 0, 0xE, 0x60), modCommand(0, 6, 0, 0xE, 0x61),
                                     modCommand(0, 10, 0, 0xE, 0x61)}),
         {0, 1}},
        // Pattern delays: with a tempo, with a break, with a loop on the delayed row.
        {name("pattern_delays"),
         modSong(signature, {0, 1, 2},
                 {modCommand(0, 3, 0, 0xE, 0xE3), modCommand(0, 3, 1, 0xF, 0x40), modCommand(0, 20, 0, 0xE, 0xE2),
                  modCommand(0, 20, 1, 0xD, 0x05), modCommand(1, 1, 0, 0xE, 0x60), modCommand(1, 7, 0, 0xE, 0x62),
                  modCommand(1, 7, 1, 0xE, 0xE1), modCommand(2, 63, 3, 0xB, 0)}),
         {0}},
        // Past the last order the song goes on at the restart byte's order.
        {name("restart_position"), modSong(signature, {0, 1, 2}, {}, 1), {0}},
    };
}

INSTANTIATE_TEST_SUITE_P(Amiga, SongScan, ::testing::ValuesIn(modCases("M.K.")), [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Pc, SongScan, ::testing::ValuesIn(modCases("8CHN")), [](const auto& info) { return info.param.name; });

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
