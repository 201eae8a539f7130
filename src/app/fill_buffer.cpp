// The sound path's one entry into the application: runs on the output's
// worker thread (or inside renderToWavFile) with the player lock held, so it
// allocates nothing, locks nothing and prints nothing.
#include <cstring>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "mixer/mixer.h"

namespace kov {

void fillBuffer(void* fillUser, uint8_t* buffer, int frames) {
    AppState* app = static_cast<AppState*>(fillUser);
    if (app->activePlayer) {
        mixerRender(app->activeMixer, app->activePlayer, buffer, frames);
    } else {
        const int channels = app->settings.mono ? 1 : 2;
        const size_t bytes = size_t(frames) * size_t(app->outputBits / 8) * size_t(channels);
        std::memset(buffer, app->outputBits == 8 ? 0x80 : 0, bytes);
    }
    app->framesRendered += uint64_t(frames);
}

}  // namespace kov
