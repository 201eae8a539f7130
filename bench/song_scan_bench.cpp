// What finding a module's songs and their lengths costs before the first note
// is heard: a long song with every channel busy, and a game's MOD that keeps
// four songs in its order list.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "engine/player.h"
#include "module/load.h"

namespace {

using namespace kov;

struct ModuleRelease {
    void operator()(Module* module) const { moduleFree(module); }
};
using ModuleHolder = std::unique_ptr<Module, ModuleRelease>;

ModuleHolder load(const ModSong& song) {
    const std::vector<uint8_t> image = modBuild(song);
    char error[256];
    return ModuleHolder(loadModuleFromMemory(image.data(), image.size(), error, sizeof error));
}

// 128 orders of 64 rows at speed 31 and tempo 32: five and a half hours with
// a note on every channel of the first row.
ModuleHolder longSong(int channels) {
    ModSong song;
    song.signature = modSignatureFor(channels);
    song.samples.push_back({.name = "tone", .data = repeatWave(sineWave8(64), 16), .loopLength = 1024});
    song.orders.assign(128, 0);
    for (int c = 0; c < channels; ++c) song.cells.push_back({.row = 0, .channel = c, .note = 30 + c, .instrument = 1});
    song.cells.push_back({.row = 0, .channel = 0, .note = 30, .instrument = 1, .command = 0xF, .param = 0x1F});
    song.cells.push_back({.row = 0, .channel = 1, .note = 31, .instrument = 1, .command = 0xF, .param = 0x20});
    return load(song);
}

// Four songs of eight patterns, each ending with a jump back to its start.
ModuleHolder fourSongs() {
    ModSong song;
    song.samples.push_back({.name = "tone", .data = repeatWave(sineWave8(64), 16), .loopLength = 1024});
    for (int order = 0; order < 32; ++order) song.orders.push_back(order);
    for (int p = 0; p < 32; ++p) {
        for (int row = 0; row < 64; row += 2)
            for (int c = 0; c < 4; ++c) song.cells.push_back({.pattern = p, .row = row, .channel = c, .note = 25 + c + row % 24, .instrument = 1, .command = 0xA, .param = 0x01});
        if (p % 8 == 7) song.cells.push_back({.pattern = p, .row = 63, .channel = 0, .command = 0xB, .param = p - 7});
    }
    return load(song);
}

void BM_FindSongs(benchmark::State& state, ModuleHolder (*make)()) {
    const ModuleHolder module = make();
    int starts[MAX_SONGS];
    for (auto _ : state) benchmark::DoNotOptimize(moduleFindSongs(module.get(), starts, MAX_SONGS));
}
BENCHMARK_CAPTURE(BM_FindSongs, long_32_channels, [] { return longSong(32); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindSongs, four_songs, fourSongs)->Unit(benchmark::kMillisecond);

// The length of every song, as the -v listing reads it.
void BM_SongLengths(benchmark::State& state, ModuleHolder (*make)()) {
    const ModuleHolder module = make();
    int starts[MAX_SONGS];
    const int songs = moduleFindSongs(module.get(), starts, MAX_SONGS);
    for (auto _ : state)
        for (int song = 0; song < songs; ++song)
            benchmark::DoNotOptimize(songSeconds(module.get(), TEMPOS_USUALLY, 1800.0, song));
}
BENCHMARK_CAPTURE(BM_SongLengths, long_32_channels, [] { return longSong(32); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SongLengths, four_songs, fourSongs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
