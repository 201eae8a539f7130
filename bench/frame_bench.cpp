// Encoding an 80 x 50 player-screen-sized frame into the bytes of one write:
// everything (after open, resume or a resize), nothing changed, and the few
// rows that change between two frames of a playing song.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "console/frame_encode.h"

namespace {

using namespace kov;

// A busy picture: colour changes along every row and box characters, as the
// track lines with their bars have.
void drawBusyFrame(CellFrame* frame, int variant) {
    frameClear(frame);
    fillCells(frame, 0, 0, frame->width, 1, 0x20, 0x1F);
    putText(frame, 1, 0, "KOV - tracker module player for the console", 0x1F);
    for (int row = 3; row < frame->height; ++row) {
        fillCells(frame, 0, row, frame->width, 1, 0x20, 0x17);
        putCell(frame, 0, row, 221, 0x13);
        putText(frame, 1, row, "Instrument name here", 0x17);
        for (int column : {23, 29, 34, 51}) putCell(frame, column, row, 222, 0x19);
        const int lit = (row * 7 + variant) % 20;
        for (int k = 0; k < 20; ++k)
            putCell(frame, 53 + k, row, 254, k < lit ? (k < 13 ? 0x1A : k < 17 ? 0x1E : 0x1C) : 0x17);
    }
}

struct Frames {
    CellFrame frame;
    std::string bytes;
    Frames() {
        frameResize(&frame, 80, 50);
        bytes.reserve(1 << 16);
    }
    ~Frames() { frameRelease(&frame); }
};

void BM_EncodeFullFrame(benchmark::State& state) {
    Frames f;
    drawBusyFrame(&f.frame, 0);
    for (auto _ : state) {
        frameForgetShown(&f.frame);
        f.bytes.clear();
        frameEncode(f.frame, 80, 50, &f.bytes);
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_EncodeFullFrame);

void BM_EncodeUnchangedFrame(benchmark::State& state) {
    Frames f;
    drawBusyFrame(&f.frame, 0);
    frameMarkShown(&f.frame);
    for (auto _ : state) {
        f.bytes.clear();
        frameEncode(f.frame, 80, 50, &f.bytes);
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_EncodeUnchangedFrame);

// Bars moving on every track line: the usual frame while a song plays,
// redrawn completely, encoded as a diff and remembered as shown.
void BM_DrawEncodeAndMarkPlayingFrame(benchmark::State& state) {
    Frames f;
    drawBusyFrame(&f.frame, 0);
    frameMarkShown(&f.frame);
    int variant = 0;
    for (auto _ : state) {
        drawBusyFrame(&f.frame, ++variant);
        f.bytes.clear();
        frameEncode(f.frame, 80, 50, &f.bytes);
        frameMarkShown(&f.frame);
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_DrawEncodeAndMarkPlayingFrame);

}  // namespace

BENCHMARK_MAIN();
