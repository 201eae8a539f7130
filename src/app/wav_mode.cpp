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

// 0 written; -1 the file failed; 1 the file is full.
int writeFrames(LoopState* loop, int frames) {
    const int result = renderToWavFile(frames);
    if (result < 0) {
        loop->wavWriteFailed = 1;
        loop->quitRequested = 1;
    } else if (result > 0) {
        appendError(loop->app, loop->wavTarget.c_str(), "WAV file is full (4 GB), writing stopped");
        loop->wavIncomplete = 1;
        loop->quitRequested = 1;
    }
    return result;
}

}  // namespace

void noteWavInterrupted(LoopState* loop) {
    const int signalNumber = consoleBreakSignal();
    loop->wavInterrupted = signalNumber > 0 ? signalNumber : SIGINT;
    loop->quitRequested = 1;
}

// No call renders past the end of a tick. The song's end is noticed in the
// tick that plays its last row (the sequencer has already moved on to the
// restart position then), so the rest of that tick is the last sound written:
// nothing of the song's restart reaches the file.
void playWavMode(LoopState* loop, ModulePlay* play) {
    const Settings* settings = loop->settings;
    const Player& player = *play->player;
    const uint64_t limit = WAV_SECONDS_LIMIT * uint64_t(settings->sampleRate);
    const int step = settings->sampleRate / 10;
    if (!settings->quietScreen) {
        FixedText<sizeof play->screen.fileName.text + 16> line;
        line.format("Writing %s ...\n", play->screen.fileName.c_str());
        writeColoredName(line.c_str(), DEFAULT_TEXT_ATTR);
        endColoredOutput();
    }
    // The fill callback runs on this thread here, so the Player needs no lock.
    uint64_t written = 0;
    while (written < limit) {
        int frames = framesToTickEnd(player);
        if (frames > step) frames = step;
        if (uint64_t(frames) > limit - written) frames = int(limit - written);
        if (writeFrames(loop, frames) != 0) return;
        written += uint64_t(frames);
        if (consoleBreakRequested()) {
            noteWavInterrupted(loop);
            return;
        }
        if (player.songLooped) {
            if (player.tickSamplesLeft >= 1.0) writeFrames(loop, int(player.tickSamplesLeft));
            return;
        }
    }
}

}  // namespace kov
