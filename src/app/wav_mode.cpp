// Writing a module into the WAV file, as fast as it renders, until the song
// ends, 30 minutes have been written, the file cannot take more or the user
// breaks off.
#include <csignal>
#include <cstdio>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "config/settings.h"
#include "console/console.h"
#include "output/output.h"

namespace kov {

namespace {

constexpr uint64_t WAV_SECONDS_LIMIT = 1800;
constexpr uint8_t DEFAULT_TEXT_ATTR = 7;  // the terminal's own colours

// Frames up to the end of the tick being mixed; 1 when the next frame starts
// a new tick (the render runs that tick's commands first).
int framesToTickEnd(const Player& player) {
    return player.tickSamplesLeft >= 1.0 ? int(player.tickSamplesLeft) : 1;
}

WavRenderEnd endOfWrite(int result) { return result < 0 ? WAV_RENDER_FAILED : WAV_RENDER_FULL; }

// The open output's file, rendered through the output's fill callback.
int writeToOutputFile(void*, int frames) { return renderToWavFile(frames); }

}  // namespace

void printWritingLine(const char* fileName) {
    FixedText<PLAYLIST_PATH_SIZE + 16> line;
    line.format("Writing %s ...\n", fileName);
    writeColoredName(line.c_str(), DEFAULT_TEXT_ATTR);
    endColoredOutput();
}

// No call renders past the end of a tick. The song's end is noticed in the
// tick that plays its last row (the sequencer has already moved on to the
// restart position then), so the rest of that tick is the last sound written:
// nothing of the song's restart reaches the file.
WavRenderEnd renderSongToWav(const Player& player, int sampleRate, WavWrite write, void* user,
                             const std::atomic<bool>* stop) {
    const uint64_t limit = WAV_SECONDS_LIMIT * uint64_t(sampleRate);
    const int step = sampleRate / 10;
    uint64_t written = 0;
    while (written < limit) {
        int frames = framesToTickEnd(player);
        if (frames > step) frames = step;
        if (uint64_t(frames) > limit - written) frames = int(limit - written);
        if (const int result = write(user, frames)) return endOfWrite(result);
        written += uint64_t(frames);
        if (consoleBreakRequested() || (stop && stop->load(std::memory_order_relaxed))) return WAV_RENDER_BROKEN_OFF;
        if (player.songLooped) {
            if (player.tickSamplesLeft >= 1.0)
                if (const int result = write(user, int(player.tickSamplesLeft))) return endOfWrite(result);
            return WAV_RENDER_DONE;
        }
    }
    return WAV_RENDER_DONE;
}

void noteWavInterrupted(LoopState* loop) {
    const int signalNumber = consoleBreakSignal();
    loop->wavInterrupted = signalNumber > 0 ? signalNumber : SIGINT;
    loop->quitRequested = 1;
}

void noteWavRenderEnd(LoopState* loop, WavRenderEnd end, const char* target) {
    switch (end) {
    case WAV_RENDER_DONE: break;
    case WAV_RENDER_FAILED:
        loop->wavWriteFailed = 1;
        loop->quitRequested = 1;
        break;
    case WAV_RENDER_FULL:
        appendError(loop->app, target, "WAV file is full (4 GB), writing stopped");
        loop->wavIncomplete = 1;
        loop->quitRequested = 1;
        break;
    case WAV_RENDER_BROKEN_OFF: noteWavInterrupted(loop); break;
    }
}

// The fill callback runs on this thread here, so the Player needs no lock.
void playWavMode(LoopState* loop, ModulePlay* play) {
    if (!loop->settings->quietScreen) printWritingLine(play->screen.fileName.c_str());
    const WavRenderEnd end =
        renderSongToWav(*play->player, loop->settings->sampleRate, writeToOutputFile, nullptr, nullptr);
    noteWavRenderEnd(loop, end, loop->wavTarget.c_str());
}

}  // namespace kov
