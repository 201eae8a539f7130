// The player application's state for one run: the settings, the playlist, the
// error log and the choices that outlive a single module. main owns the one
// record and hands it to whatever needs it; nothing of it is global.
#pragma once

#include <cstdint>

#include "app/playlist.h"
#include "base/fixed_text.h"
#include "config/settings.h"

namespace kov {

struct Mixer;
struct Player;

constexpr int ERROR_LOG_SIZE = 4096;
constexpr int EXECUTABLE_DIRECTORY_SIZE = 512;

struct AppState {
    // Filled by start-up; read by everything afterwards.
    Settings settings{};
    Playlist playlist{};
    // Every recoverable problem of the run, one "subject: message" line each,
    // printed once at the end or after the usage screen. Past its size it
    // ends with "... and N more problems" instead, N counted in errorsLeftOut.
    FixedText<ERROR_LOG_SIZE> errorLog;
    int errorsLeftOut = 0;
    // When set, called before a problem is logged (never from inside its own
    // call): renders of earlier entries still running are settled first, so
    // that the log keeps the playlist's order.
    void (*beforeError)(void* user) = nullptr;
    void* beforeErrorUser = nullptr;
    // Directory of the running program, ending in `/`; empty when unknown.
    FixedText<EXECUTABLE_DIRECTORY_SIZE> executableDirectory;
    // 1 when a word of the arguments was wrong in a way that makes the run
    // pointless (a -r without its file name): the run ends with the error log.
    int argumentsFailed = 0;
    // Set by a `-r` with nothing attached: the next word of the same source
    // names the WAV file.
    bool wavNameExpected = false;
    // Set by `--`: the rest of the same source are file words.
    bool fileWordsOnly = false;

    // The user's toggles, carried over from one module to the next.
    int filterOn = 0;
    int fakeVolumeBars = 0;
    int currentEffect = 0;
    int soloChannel = -1;  // -1 = none

    // The sound side. outputBits is fixed before the output opens; from then
    // on activePlayer, activeMixer and framesRendered are read and written only
    // under the player lock (the fill callback runs on the output's thread).
    int outputBits = 16;  // 8 or 16
    Player* activePlayer = nullptr;
    Mixer* activeMixer = nullptr;  // set and cleared together with activePlayer
    uint64_t framesRendered = 0;
};

// Appends "subject: message\n" to the error log. A line that does not fit
// whole is left out, as is every later one; the log then ends with the line
// "... and N more problems" (whole lines give way to it when needed).
void appendError(AppState* app, const char* subject, const char* message);

// Releases what the state owns (the playlist's entries).
void appStateFree(AppState* app);

}  // namespace kov
