// The run over the playlist. The output opens once for the whole run, so the
// frames rendered and the heard position go on across modules; each module's
// Player is attached and detached inside the player lock, so the output
// thread renders silence whenever no module plays.
#include "app/main_loop.h"

#include <cstring>
#include <new>

#include "app/app_state.h"
#include "app/playlist.h"
#include "app/settings.h"
#include "app/unpack.h"
#include "console/console.h"
#include "console/text_screens.h"
#include "mixer/effects.h"
#include "module/load.h"
#include "output/output.h"

namespace kov {

namespace {

constexpr uint8_t ERROR_ATTR = 12;  // LIGHTRED on BLACK
constexpr int MESSAGE_SIZE = 256;
constexpr int DEFAULT_SCREEN_LINES = 25;
constexpr int DEFAULT_PANNING = 63;

void printErrorLog() {
    if (errorLog.empty()) return;
    writeColored(errorLog.c_str(), ERROR_ATTR);
    endColoredOutput();
}

void printErrorLine(const char* text) {
    writeColored(text, ERROR_ATTR);
    writeNewline();
    endColoredOutput();
}

// -1 when the run goes on, else the exit code.
int takeEarlyExits(const Settings& settings) {
    if (settings.showHelp) {
        printOptionHelp(settings);
        return 0;
    }
    if (playlist.count == 0) {
        if (settings.quietScreen) return 1;
        printUsage(settings);
        printErrorLog();
        return 1;
    }
    return -1;
}

void chooseStartingEffect(const Settings& settings) {
    const int number = settings.effectNumber >= 0 ? settings.effectNumber : settings.defaultEffect;
    currentEffect = effectForNumber(&settings, number) ? number : 0;
}

// False when no output at all could be opened (the reason is printed).
bool openOutputForRun(const Settings& settings) {
    char message[MESSAGE_SIZE] = "";
    const int result = openOutput(outputParamsFor(settings), fillBuffer, 0, message, sizeof message);
    if (result < 0) {
        printBanner(settings);
        printErrorLine(message);
        return false;
    }
    if (result == 1) appendError("Sound", message);
    return true;
}

// Without a terminal to read keys from, the signals still end the run in
// order: sound stopped, WAV header written.
void openTerminal(Settings* settings) {
    if (!settings->wavPath.empty()) {
        consoleInstallBreakHandlers();
        return;
    }
    if (settings->quietScreen) {
        if (consoleOpen(-1) != 0) consoleInstallBreakHandlers();
        return;
    }
    const int lines = settings->screenLines > 0 ? settings->screenLines : DEFAULT_SCREEN_LINES;
    if (consoleOpen(lines) != 0) {
        settings->quietScreen = 1;
        consoleInstallBreakHandlers();
        return;
    }
    applyPalette(settings->vgaColorSet, settings->vgaColor);
}

const char* fileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

Player* createPlayer(const Settings& settings, const Module* module) {
    Player* player = new (std::nothrow) Player;
    if (!player) return nullptr;
    if (playerInit(player, module, settings.sampleRate, !settings.mono, outputBits, settings.quality,
                   settings.amplify, !settings.noExtendedTempos) != 0) {
        delete player;
        return nullptr;
    }
    playerApplyPanning(player, settings.panning < 0 ? DEFAULT_PANNING : settings.panning);
    player->fadeAtEnd = settings.noLooping;
    player->filterOn = filterOn;
    playerSetEffect(player, effectForNumber(&settings, currentEffect));
    return player;
}

void prepareScreen(const Settings& settings, const char* path, ModulePlay* play) {
    ScreenState& screen = play->screen;
    screen.settings = &settings;
    screen.module = play->module;
    screen.player = play->player;
    screen.deviceName.set(outputDeviceName());
    screen.sampleRate = settings.sampleRate;
    screen.fakeBars = fakeVolumeBars;
    screen.fileName.set(fileNameOf(path));
}

void playEntry(LoopState* loop) {
    const Settings& settings = *loop->settings;
    FixedText<PLAYLIST_PATH_SIZE> path;
    path.set(playlist.entries[loop->currentIndex].path.c_str());
    const bool extracted = playlist.entries[loop->currentIndex].extracted != 0;

    char message[MESSAGE_SIZE] = "";
    Module* module = loadModule(path.c_str(), message, sizeof message);
    if (!module) {
        appendError(path.c_str(), message);
        if (extracted) deleteExtractedFile(path.c_str());
        return;
    }
    Player* player = createPlayer(settings, module);
    if (!player) {
        appendError(path.c_str(), "Not enough memory");
        moduleFree(module);
        return;
    }
    // A new Player starts with every channel on: a solo of the previous
    // module would make the next S on that track do nothing.
    soloChannel = -1;

    ModulePlay play{};
    play.module = module;
    play.player = player;
    play.lastIndex = playlist.count - 1;
    prepareScreen(settings, path.c_str(), &play);

    lockPlayer();
    player->outputClock = framesRendered;
    activePlayer = player;
    unlockPlayer();

    if (!settings.wavPath.empty())
        playWavMode(loop, &play);
    else
        playInteractiveMode(loop, &play);

    lockPlayer();
    activePlayer = nullptr;
    unlockPlayer();
    playerFree(player);
    delete player;
    moduleFree(module);
    if (extracted) deleteExtractedFile(path.c_str());
    loop->modulesPlayed += 1;
}

// On quit, what the unpackers made for entries that will not play now.
void deleteLaterExtractedFiles(int first) {
    for (int i = first; i < playlist.count; ++i)
        if (playlist.entries[i].extracted) deleteExtractedFile(playlist.entries[i].path.c_str());
}

int finishRun(const LoopState& loop) {
    const Settings& settings = *loop.settings;
    const bool headerWritten = closeOutput() == 0;
    consoleClose();
    const bool wavFailed = loop.wavWriteFailed || (!settings.wavPath.empty() && !headerWritten);
    const int exitCode = loop.modulesPlayed > 0 && !wavFailed ? 0 : 1;
    if (settings.quietScreen) return exitCode;
    printErrorLog();
    if (wavFailed) {
        FixedText<sizeof settings.wavPath.text + 16> text;
        text.format("Cannot write %s", settings.wavPath.c_str());
        printErrorLine(text.c_str());
        return exitCode;
    }
    if (loop.modulesPlayed > 0) printClosingText(settings);
    return exitCode;
}

}  // namespace

OutputParams outputParamsFor(const Settings& settings) {
    OutputParams params;
    params.sampleRate = settings.sampleRate;
    params.channels = settings.mono ? 1 : 2;
    params.bits = outputBits;
    params.bufferBytes = settings.bufferBytes;
    params.deviceNumber = settings.deviceNumber;
    if (params.deviceNumber > 0 && params.deviceNumber > waveDeviceCount()) params.deviceNumber = 0;
    params.wavPath = settings.wavPath.empty() ? nullptr : settings.wavPath.c_str();
    return params;
}

int runMainLoop(Settings* settings) {
    const int early = takeEarlyExits(*settings);
    if (early >= 0) return early;
    if (settings->shuffle) shufflePlaylist();

    chooseStartingEffect(*settings);
    outputBits = settings->force8Bit ? 8 : 16;
    if (!openOutputForRun(*settings)) return 1;
    openTerminal(settings);

    LoopState loop{};
    loop.settings = settings;
    loop.firstModule = 1;
    for (loop.currentIndex = 0; loop.currentIndex < playlist.count; ++loop.currentIndex) {
        // An archive is never loaded itself: its files follow it in the playlist.
        const int unpacker = findUnpacker(settings, playlist.entries[loop.currentIndex].path.c_str());
        if (unpacker >= 0)
            unpackArchive(settings, loop.currentIndex, unpacker);
        else
            playEntry(&loop);
        if (loop.quitRequested) {
            deleteLaterExtractedFiles(loop.currentIndex + 1);
            break;
        }
    }
    return finishRun(loop);
}

}  // namespace kov
