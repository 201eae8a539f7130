// Playing a module on the screen: keys, the song's end and a redraw from the
// snapshot of what is being heard, at least every 30 ms.
#include <cstdio>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/process.h"
#include "config/settings.h"
#include "console/console.h"
#include "output/output.h"

namespace kov {

namespace {

constexpr unsigned PASS_MS = 30;

// Tests and clears the song-end flag. A lone module without -l goes on from
// its restart position (the Player is already there); otherwise the next
// entry follows.
bool songEnded(const LoopState& loop, const ModulePlay& play) {
    lockPlayer();
    const bool looped = play.player->songLooped != 0;
    play.player->songLooped = 0;
    unlockPlayer();
    if (!looped) return false;
    return loop.settings->noLooping || loop.app->playlist.count > 1 || loop.currentIndex != play.lastIndex;
}

// The snapshot for the frame being heard, copied out with the live mute
// flags and master volume so that those keys show at once; the copy is kept
// when none is found.
void takeSnapshot(ModulePlay* play) {
    lockPlayer();
    play->screen.masterVolume = play->mixer->masterVolume;
    const Snapshot* found = playerFindSnapshot(play->player, outputPosition());
    if (found) {
        play->shown = *found;
        play->screen.snapshot = &play->shown;
    }
    if (play->screen.snapshot) {
        const int channels = play->module->channelCount < MAX_CHANNELS ? play->module->channelCount : MAX_CHANNELS;
        for (int c = 0; c < channels; ++c) play->shown.channels[c].muted = play->player->channels[c].muted;
    }
    unlockPlayer();
}

// The -w command, while the first module already plays. Its exit code 68
// ends the run.
void runStartCommand(LoopState* loop, ModulePlay* play) {
    constexpr int QUIT_CODE = 68;
    const bool screen = !loop->settings->quietScreen;
    if (screen) consoleSuspend();
    const int code = runShell(loop->settings->shellCommand.c_str(), false);
    if (screen) consoleResume();
    if (code == QUIT_CODE) {
        loop->quitRequested = 1;
        play->ended = 1;
    }
}

// A sound device that went away (unplugged, its server stopped) is said once
// in the log; the silent device plays on with the clock and the screen.
void watchSoundDevice(LoopState* loop, ModulePlay* play) {
    char message[256] = "";
    const int result = outputCheckDevice(message, sizeof message);
    if (result == 0) return;
    appendError(loop->app, "Sound", message);
    play->screen.deviceName.set(outputDeviceName());
    if (result < 0) loop->quitRequested = 1;
}

// The song's name (module text, made UTF-8 here), the entry's place in the
// playlist and the file name (the system's text).
void setTitle(const ModulePlay& play) {
    const ScreenState& screen = play.screen;
    char name[sizeof play.module->name.text * 3 + 1];
    moduleTextToUtf8(play.module->name.c_str(), name, sizeof name);
    FixedText<sizeof name + sizeof screen.fileName.text + 48> title;
    if (name[0] == '\0')
        title.format("KOV - %s (%d/%d)", screen.fileName.c_str(), screen.playlistPlace, screen.playlistCount);
    else
        title.format("KOV - %s (%d/%d %s)", name, screen.playlistPlace, screen.playlistCount,
                     screen.fileName.c_str());
    setWindowTitleName(title.c_str());
}

}  // namespace

void playInteractiveMode(LoopState* loop, ModulePlay* play) {
    const Settings* settings = loop->settings;
    if (!settings->quietScreen) setTitle(*play);
    // Without the full screen (no terminal, or one that cannot show it) a line
    // per module says what plays, as "Writing" does for a WAV file.
    if (settings->quietScreen && !loop->quietAsked) {
        std::printf("Playing %s ...\n", play->screen.fileName.c_str());
        std::fflush(stdout);
    }
    if (loop->firstModule && !settings->shellCommand.empty()) runStartCommand(loop, play);

    while (!play->ended && !loop->quitRequested) {
        if (consoleBreakRequested()) {
            loop->quitRequested = 1;
            break;
        }
        watchSoundDevice(loop, play);
        if (songEnded(*loop, *play)) break;
        // Keys typed after one that ends the module wait for the next module.
        for (int key; !play->ended && !loop->quitRequested && (key = readKey()) != 0;)
            handlePlayerKey(loop, play, key);
        if (play->ended || loop->quitRequested) break;
        if (settings->quietScreen || !screenIsActive()) {
            idleWait(PASS_MS);
            continue;
        }
        takeSnapshot(play);
        updateVolumeBars(&play->screen);
        drawPlayerScreen(beginFrame(), &play->screen);
        flushFrame();
        idleWait(PASS_MS);
    }
    loop->firstModule = 0;
}

}  // namespace kov
