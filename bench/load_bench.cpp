// Loading a 4 MB MOD: from memory (probing, decoding, conversion) and from a
// file (plus the one read).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "module/load.h"

namespace kov {
namespace {

// Every cell holds a note, an instrument and an effect, so that note lookup
// and effect translation run for all of them.
ModSong denseSong(int channels, int patterns, int sampleBytes) {
    ModSong song;
    song.title = "bench";
    song.signature = modSignatureFor(channels);
    song.channels = channels;
    for (int p = 0; p < patterns && p < 128; ++p) song.orders.push_back(p);
    song.patternCount = patterns;
    for (int i = 0; i < 31; ++i)
        song.samples.push_back({.name = "noise", .data = noise8(sampleBytes, 0.8, uint32_t(i + 1)),
                                .loopStart = 1000, .loopLength = uint32_t(sampleBytes - 2000)});
    for (int p = 0; p < patterns; ++p)
        for (int row = 0; row < 64; ++row)
            for (int c = 0; c < channels; ++c)
                song.cells.push_back({.pattern = p, .row = row, .channel = c, .note = 37 + (p + row + c) % 36,
                                      .instrument = 1 + (row + c) % 31, .command = (row + c) % 16,
                                      .param = (p * 7 + row) & 255});
    return song;
}

// About 4 MB each: mostly sample data as in most songs, or as many pattern
// cells as a MOD can hold.
const std::vector<uint8_t>& image(int shape) {
    static const std::vector<uint8_t> sampleHeavy = modBuild(denseSong(4, 128, 131070));
    static const std::vector<uint8_t> patternHeavy = modBuild(denseSong(32, 256, 67000));
    return shape == 0 ? sampleHeavy : patternHeavy;
}

void setLabel(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    state.SetLabel(std::to_string(bytes.size() / 1024) + " KiB");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void loadFromMemory(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = image(int(state.range(0)));
    char error[256];
    for (auto _ : state) {
        Module* module = loadModuleFromMemory(bytes.data(), bytes.size(), error, sizeof error);
        if (!module) state.SkipWithError(error);
        benchmark::DoNotOptimize(module);
        moduleFree(module);
    }
    setLabel(state, bytes);
}
BENCHMARK(loadFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void loadFromFile(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = image(int(state.range(0)));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kov_load_bench_" + std::to_string(state.range(0)) + ".mod");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    char error[256];
    for (auto _ : state) {
        Module* module = loadModule(path.c_str(), error, sizeof error);
        if (!module) state.SkipWithError(error);
        benchmark::DoNotOptimize(module);
        moduleFree(module);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    setLabel(state, bytes);
}
BENCHMARK(loadFromFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov

BENCHMARK_MAIN();
