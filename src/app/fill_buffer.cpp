// The sound path's one entry into the application: runs on the output's
// worker thread (or inside renderToWavFile) with the player lock held, so it
// allocates nothing, locks nothing and prints nothing.
#include <cstring>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "mixer/mixer.h"

namespace kov {

void fillBuffer(int, uint8_t* buffer, int frames) {
    if (activePlayer) {
        playerRender(activePlayer, buffer, frames);
    } else {
        const int channels = appSettings && appSettings->mono ? 1 : 2;
        const size_t bytes = size_t(frames) * size_t(outputBits / 8) * size_t(channels);
        std::memset(buffer, outputBits == 8 ? 0x80 : 0, bytes);
    }
    framesRendered += uint64_t(frames);
}

}  // namespace kov
