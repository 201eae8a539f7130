// The single-key commands of the player screen. Whatever changes the Player
// runs inside the player lock, one short action at a time; screen-only keys
// take no lock.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <cstring>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/process.h"
#include "base/files.h"
#include "config/settings.h"
#include "console/console.h"
#include "output/output.h"

namespace kov {

namespace {

constexpr int PAN_STEP = 4;
constexpr int INSTRUMENT_PAGE = 8;

// Runs one action on the Player or the Mixer inside the player lock.
template <typename Target, typename Action>
void locked(Target* target, Action action) {
    lockPlayer();
    action(target);
    unlockPlayer();
}

bool selectedIsTrack(const ModulePlay& play) {
    return play.screen.selectedChannel >= 0 && play.screen.selectedChannel < play.module->channelCount;
}

void useChosenEffect(const LoopState& loop, ModulePlay* play) {
    loop.app->currentEffect = play->screen.selectorPos;
    const DigitalEffect* effect = effectForNumber(loop.settings, loop.app->currentEffect);
    locked(play->mixer, [effect](Mixer* m) { mixerSetEffect(m, effect); });
}

void keyTable(LoopState* loop, ModulePlay* play, int key) {
    AppState* app = loop->app;
    ScreenState& screen = play->screen;
    Player* player = play->player;
    Mixer* mixer = play->mixer;
    const int selected = screen.selectedChannel;

    if (key >= '1' && key <= '9') {
        locked(player, [key](Player* p) { channelToggleMute(p, key - '1'); });
        return;
    }
    if (key >= KEY_F1 && key <= KEY_F1 + 9) {
        const int volume = (key - KEY_F1 + 1) * 64 / 10;
        locked(mixer, [volume](Mixer* m) { mixerSetMasterVolume(m, volume); });
        return;
    }
    switch (key) {
    case KEY_ESCAPE:
        loop->quitRequested = 1;
        play->ended = 1;
        break;
    case 'N':
    case 'n': play->ended = 1; break;
    case 'B':
    case 'b':
        loop->backRequested = 1;
        play->ended = 1;
        break;
    case 'P':
    case 'p':
        screen.paused = 1;
        pauseOutput(1);
        break;
    case '0':
        if (selectedIsTrack(*play)) locked(player, [selected](Player* p) { channelToggleMute(p, selected); });
        break;
    case 'S':
    case 's': locked(player, [selected, app](Player* p) { playerToggleSolo(p, selected, &app->soloChannel); }); break;
    case '+':
    case '=': locked(mixer, [](Mixer* m) { mixerNudgeMasterVolume(m, +1); }); break;
    case '-':
    case '_': locked(mixer, [](Mixer* m) { mixerNudgeMasterVolume(m, -1); }); break;
    case KEY_LEFT: locked(player, [](Player* p) { playerSkipPattern(p, -1); }); break;
    case KEY_RIGHT: locked(player, [](Player* p) { playerSkipPattern(p, +1); }); break;
    case 'F':
    case 'f':
        app->filterOn = !app->filterOn;
        locked(mixer, [app](Mixer* m) { m->filterOn = app->filterOn; });
        break;
    case '[': locked(player, [](Player* p) { playerNudgeSpeed(p, -1); }); break;
    case ']': locked(player, [](Player* p) { playerNudgeSpeed(p, +1); }); break;
    case '{': locked(player, [](Player* p) { playerSetTempo(p, p->tempo - 1); }); break;
    case '}': locked(player, [](Player* p) { playerSetTempo(p, p->tempo + 1); }); break;
    case ',':
    case '<': locked(player, [selected](Player* p) { channelNudgePan(p, selected, -PAN_STEP); }); break;
    case '.':
    case '>': locked(player, [selected](Player* p) { channelNudgePan(p, selected, +PAN_STEP); }); break;
    case 'L':
    case 'l': locked(player, [selected](Player* p) { channelSetPan(p, selected, -64); }); break;
    case 'M':
    case 'm': locked(player, [selected](Player* p) { channelSetPan(p, selected, 0); }); break;
    case 'R':
    case 'r': locked(player, [selected](Player* p) { channelSetPan(p, selected, 64); }); break;
    case 'U':
    case 'u': locked(player, [selected](Player* p) { channelSetSurround(p, selected); }); break;
    case KEY_UP:
        if (screen.selectedChannel > 0) screen.selectedChannel -= 1;
        break;
    case KEY_DOWN:
        if (screen.selectedChannel < play->module->channelCount - 1) screen.selectedChannel += 1;
        break;
    case KEY_PGUP: screen.instrumentScroll -= INSTRUMENT_PAGE; break;
    case KEY_PGDN: screen.instrumentScroll += INSTRUMENT_PAGE; break;
    case 'V':
    case 'v':
        screen.fakeBars = !screen.fakeBars;
        app->fakeVolumeBars = screen.fakeBars;
        break;
    case 'H':
    case 'h': screen.helpShown = 1; break;
    case 'Z':
    case 'z': setScreenLines(currentScreenLines() <= 49 ? 50 : 25); break;
    case 'E':
    case 'e':
        screen.selectorOpen = 1;
        screen.selectorPos = app->currentEffect;
        break;
    case 'D':
    case 'd':
        // The music plays on while the shell runs: the output has its own thread.
        consoleSuspend();
        if (runShell(nullptr, true) < 0) {
            // Said where the user looks after the run, since the screen comes
            // straight back and a shell that never started shows nothing.
            const int error = errno;
            std::string shell;
            if (!environmentValue("SHELL", &shell) || shell.empty()) shell = "/bin/sh";
            FixedText<320> message;
            message.format("cannot start %s (%s)", shell.c_str(), std::strerror(error));
            appendError(app, "Shell", message.c_str());
        }
        consoleResume();
        break;
    default: break;  // Enter, Tab, Backspace, Home, End, F11, F12 and the rest
    }
}

}  // namespace

const DigitalEffect* effectForNumber(const Settings* settings, int number) {
    if (number < 1 || number >= EFFECT_SLOTS || settings->effects[number].kind == 0) return nullptr;
    return &settings->effects[number];
}

void handlePlayerKey(LoopState* loop, ModulePlay* play, int key) {
    ScreenState& screen = play->screen;
    // Ctrl+Z: the music pauses while the program is stopped, and goes on
    // after fg unless it was paused already.
    if (key == KEY_SUSPEND) {
        if (!screen.paused) pauseOutput(1);
        consoleStop();
        if (!screen.paused) pauseOutput(0);
        return;
    }
    if (screen.paused) {
        screen.paused = 0;
        pauseOutput(0);
        return;
    }
    if (screen.helpShown) {
        screen.helpShown = 0;
        return;
    }
    if (screen.selectorOpen) {
        if (effectSelectorKey(&screen, key) == 1) useChosenEffect(*loop, play);
        return;
    }
    keyTable(loop, play, key);
}

}  // namespace kov
