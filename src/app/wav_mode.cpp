// Writing a module into the WAV file: as fast as it renders, in steps of a
// tenth of a second, until the song loops, 30 minutes have been written, the
// file cannot take more or the user breaks off.
#include <cstdio>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "console/console.h"
#include "output/output.h"

namespace kov {

namespace {

constexpr uint64_t WAV_SECONDS_LIMIT = 1800;

}  // namespace

void playWavMode(LoopState* loop, ModulePlay* play) {
    const Settings* settings = loop->settings;
    const uint64_t limit = WAV_SECONDS_LIMIT * uint64_t(settings->sampleRate);
    const int step = settings->sampleRate / 10;
    if (!settings->quietScreen) {
        std::printf("Writing %s ...\n", play->screen.fileName.c_str());
        std::fflush(stdout);
    }
    uint64_t written = 0;
    // The fill callback runs on this thread here, so songLooped needs no lock.
    while (!play->player->songLooped && written < limit) {
        const int result = renderToWavFile(step);
        if (result < 0) {
            loop->wavWriteFailed = 1;
            loop->quitRequested = 1;
            return;
        }
        if (result > 0) {
            appendError(settings->wavPath.c_str(), "WAV file is full (4 GB), writing stopped");
            loop->quitRequested = 1;
            return;
        }
        written += uint64_t(step);
        if (consoleBreakRequested()) {
            loop->quitRequested = 1;
            return;
        }
    }
}

}  // namespace kov
