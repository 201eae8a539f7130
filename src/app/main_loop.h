// The run over the playlist: early exits, the output and the terminal opened
// once, then each entry loaded, played (into the WAV file or on screen with
// the keys) and released, and at the end the error log and the closing text.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "console/player_screen.h"
#include "engine/player.h"
#include "mixer/mixer.h"
#include "output/output.h"

namespace kov {

struct AppState;
struct Settings;
struct WavBatch;

// Called once start-up has filled the app's settings and playlist; returns
// the program's exit code.
int runMainLoop(AppState* app);

// The output layer's fill callback, fillUser being the AppState: its active
// Player's sound through its Mixer, or silence. Always called with the player lock held.
void fillBuffer(void* fillUser, uint8_t* buffer, int frames);

// What the loop keeps for the whole run.
struct LoopState {
    AppState* app;
    Settings* settings;  // the app's
    int currentIndex;
    int modulesPlayed;  // decides the exit code and the closing text
    int firstModule;    // 1 until the first interactive module ends: the -w command runs then
    int quitRequested;  // Esc, a break, or the -w command's exit code 68
    int backRequested;  // B: the previous entry plays next
    // After an archive is unpacked again for B, its files before this one
    // are passed over: the entry B went back to is the skip-th file.
    int filesToSkip;
    int quietAsked;     // -x: no screens, no closing text, problems still shown (quietScreen is also set when no screen opens)
    int wavWriteFailed; // the WAV file could not be written: the run must not end as a success
    int wavFileBegun;   // the WAV file is made when the first module has loaded
    int wavIncomplete;  // a file filled up, or a module's file could not be made: status 1, the log says why
    int wavInterrupted; // the signal that broke off writing a WAV file, else 0: status 128 + it
    FixedText<600> wavFailure;  // why the WAV file could not be made; printed last
    int wavDirectory;   // -r named a directory: a file in it per module
    FixedText<600> wavTarget;  // the file being written, as the messages name it
    std::vector<std::string> wavNamesUsed;  // the run's files in the directory, so none is written twice
    int wavError;       // the system's reason a module's own file failed (a render of several at once), else 0
    WavBatch* batch;    // -r to a directory with several modules and threads: modules render at once; else null
};

// One playlist entry while it plays.
struct ModulePlay {
    Module* module;
    Player* player;
    Mixer* mixer;
    int lastIndex;  // the playlist's last index when the module started
    int ended;      // N, Esc, a break, or the song's end
    Snapshot shown; // the loop's own copy of the snapshot being heard
    ScreenState screen;
};

void playWavMode(LoopState* loop, ModulePlay* play);
// A signal broke off the writing of a WAV file: the run ends with 128 + its number.
void noteWavInterrupted(LoopState* loop);
// "Writing name ..." on standard output.
void printWritingLine(const char* fileName);

// How the render of a song into a WAV file ended.
enum WavRenderEnd { WAV_RENDER_DONE, WAV_RENDER_FAILED, WAV_RENDER_FULL, WAV_RENDER_BROKEN_OFF };
// Appends frames to a file: 0 written, -1 the file failed, 1 the file is full.
using WavWrite = int (*)(void* user, int frames);
// Writes player's song through write (which renders it) until the song ends
// or 30 minutes are written, a write fails or fills the file, or a break
// is requested (a signal, or stop when not null). Runs on any thread: it
// only reads the Player and the break flag.
WavRenderEnd renderSongToWav(const Player& player, int sampleRate, WavWrite write, void* user,
                             const std::atomic<bool>* stop);
// What the end means for the run: a failure or a full file ends it (the full
// file named target in the log), a break notes the signal.
void noteWavRenderEnd(LoopState* loop, WavRenderEnd end, const char* target);

// How a module's WAV file is ended, normally or after a signal (endWavFile
// and endWavFileInterrupted for the output's own file).
struct WavFileEnds {
    int (*end)(void* user);
    int (*endInterrupted)(void* user);
    void* user;
};
// Ends the file; after a signal the part written so far never takes the
// place of a file that stood there, and the log says which was kept.
void endModuleWavFile(LoopState* loop, const WavFileEnds& ends);

// Renders of several modules at once, for -r to a directory (wav_batch.cpp).
// Up to slots modules render at a time, each on a thread of its own with
// threadsPerModule threads sharing its channels. From here on a problem
// logged settles the renders of earlier entries first. False when the
// batch could not be had: the modules are then written one at a time.
bool wavBatchStart(LoopState* loop, int slots, int threadsPerModule);
int wavBatchThreadsPerModule(const WavBatch* batch);
// The module at path rendered into the loop's wavTarget by a thread of the
// batch, with "Writing fileName ..." printed when it starts. Takes the
// module, the Player, the Mixer (its record moves: the caller no longer frees
// it) and the unpacked file (deleted when the render is settled) whatever
// happens; waits for a free place first. A file that cannot be begun is
// reported as the output's own file is in a directory.
void wavBatchRender(LoopState* loop, Module* module, Player* player, Mixer* mixer, const char* path,
                    bool extracted, const char* fileName);
// Settles the renders in playlist order: each file is ended and its problems
// logged, as if the modules had been written one after the other. With all
// false only those at the front that have ended; else every one, waiting.
void wavBatchSettle(LoopState* loop, bool all);
// Settles every render and frees the batch; none is harmless.
void wavBatchFree(LoopState* loop);
void playInteractiveMode(LoopState* loop, ModulePlay* play);
// One key code of readKey, with its precedence: a pause ends first, then the
// help overlay, then the effect selector takes it, else the key table.
void handlePlayerKey(LoopState* loop, ModulePlay* play, int key);

// What the output is opened with: the settings' format with the app's
// outputBits, the WAV file if one is named, and a device number the system
// does not have replaced by 0 (the default device).
OutputParams outputParamsFor(const AppState& app);

// The settings' effect slot for an effect number; null for 0 (no effect) and
// for a slot that holds no effect.
const DigitalEffect* effectForNumber(const Settings* settings, int number);

}  // namespace kov
