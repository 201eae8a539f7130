// Rendering speed in seconds of music per second of CPU ("realtime" counter).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "config/effect_def.h"
#include "engine/player.h"
#include "mixer/mixer.h"
#include "module/load.h"

namespace {

using namespace kov;

// Every channel sounds all the time: looped samples, a new note every 8 rows,
// vibrato and volume slides on the way.
Module* busySong(int channels, int tempo) {
    ModSong song;
    song.signature = modSignatureFor(channels);
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(64), 32), .loopLength = 2048});
    song.samples.push_back({.name = "saw", .data = repeatWave(sawWave8(50), 40), .volume = 50,
                            .loopStart = 100, .loopLength = 1900});
    song.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < channels; ++c)
            for (int row = 0; row < 64; row += 8)
                song.cells.push_back({.pattern = p, .row = row, .channel = c, .note = 25 + (c * 7 + row) % 48,
                                      .instrument = 1 + (c + row / 8) % 2, .command = row % 16 ? 0xA : 0x4,
                                      .param = row % 16 ? 0x01 : 0x36});
    // The first cell sets the tempo, which sets the frames of a tick.
    if (tempo != 125) song.cells[0].command = 0xF, song.cells[0].param = tempo;
    const std::vector<uint8_t> image = modBuild(song);
    char error[256];
    return loadModuleFromMemory(image.data(), image.size(), error, sizeof error);
}

Module* busySong(int channels) { return busySong(channels, 125); }

// At 32 BPM a tick lasts 3445 frames: chunks four times as long.
Module* slowSong(int channels) { return busySong(channels, 32); }

// Nine AdLib channels, every FM voice of the chip, sounding all the time: a new
// note every 8 rows, vibrato and volume slides on the way.
Module* adlibSong(int channels) {
    S3mSong song;
    song.channelSettings.fill(255);
    for (int c = 0; c < channels; ++c) song.channelSettings[size_t(c)] = s3mAdlibChannel(c);
    song.samples.push_back({.name = "organ", .type = S3M_ADLIB_MELODIC,
                            .adlibRegs = {0x22, 0x21, 0x10, 0x00, 0xF0, 0xF3, 0x0F, 0x4F, 0x01, 0x02, 0x0F, 0x00}});
    song.samples.push_back({.name = "bell", .type = S3M_ADLIB_MELODIC,
                            .adlibRegs = {0xE7, 0x81, 0x4F, 0x80, 0xF2, 0xA2, 0x34, 0x25, 0x00, 0x03, 0x06, 0x00}});
    song.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < channels; ++c)
            for (int row = 0; row < 64; row += 8)
                song.events.push_back({.pattern = p, .row = row, .channel = c,
                                       .note = s3mNote(2 + (c + row / 8) % 4, (c * 7 + row) % 12),
                                       .instrument = 1 + (c + row / 8) % 2, .command = s3mCommand(row % 16 ? 'D' : 'H'),
                                       .info = row % 16 ? 0x01 : 0x36});
    const std::vector<uint8_t> image = s3mBuild(song);
    char error[256];
    return loadModuleFromMemory(image.data(), image.size(), error, sizeof error);
}

void renderSong(benchmark::State& state, int interpolate, const char* effectText, Module* (*make)(int) = busySong,
                int threads = 1, int shareFrom = 0) {
    const int channels = int(state.range(0));
    ModulePtr module(make(channels));
    DigitalEffect effect;
    if (effectText) parseEffectDefinition(&effect, effectText);
    std::unique_ptr<Player> player(new Player);
    playerInit(player.get(), module.get(), 44100, 1);
    Mixer mixer;
    mixerInit(&mixer, {.sampleRate = 44100,
                       .stereo = 1,
                       .bits = 16,
                       .interpolate = interpolate,
                       .effect = effectText ? &effect : nullptr,
                       .threads = threads,
                       .shareFrom = shareFrom});
    constexpr int FRAMES = 44100;  // one second of music per iteration
    std::vector<int16_t> buffer(2 * 4410);
    for (auto _ : state) {
        for (int done = 0; done < FRAMES; done += 4410) mixerRender(&mixer, player.get(), buffer.data(), 4410);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    mixerFree(&mixer);
    playerFree(player.get());
}

void BM_Render(benchmark::State& state) { renderSong(state, 0, nullptr); }
void BM_RenderInterpolated(benchmark::State& state) { renderSong(state, 1, nullptr); }
void BM_RenderAdlib(benchmark::State& state) { renderSong(state, 0, nullptr, adlibSong); }
void BM_RenderHallReverb(benchmark::State& state) {
    renderSong(state, 1, "Hall_reverb R 90  70 15  90 -30  110 25  130 -15  200 25");
}

// The channels of each chunk shared between threads (a render to a file):
// the second argument is the thread count, the third the channel frames a
// chunk must hold to be shared (0: the mixer's own rule, 1: every chunk,
// INT32_MAX: none). The slow song's ticks are long enough for the own rule
// to share them.
// Timed by the wall clock, since the calling thread's CPU time leaves out
// the other threads' work.
void BM_RenderThreads(benchmark::State& state) {
    renderSong(state, 1, nullptr, busySong, int(state.range(1)), int(state.range(2)));
}
void BM_RenderSlowThreads(benchmark::State& state) {
    renderSong(state, 1, nullptr, slowSong, int(state.range(1)), int(state.range(2)));
}

BENCHMARK(BM_Render)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderInterpolated)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
// Without the AdLib library the song renders silence (and says nothing of the chip).
BENCHMARK(BM_RenderAdlib)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderHallReverb)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderThreads)
    ->Args({32, 1, 0})
    ->Args({32, 2, 0})
    ->Args({32, 2, 1})
    ->Args({32, 4, 1})
    ->Args({8, 2, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSlowThreads)
    ->Args({32, 1, 0})
    ->Args({32, 2, 0})
    ->Args({32, 2, INT32_MAX})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
