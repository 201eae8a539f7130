// The run over the playlist. The output opens once for the whole run, so the
// frames rendered and the heard position go on across modules; each module's
// Player is attached and detached inside the player lock, so the output
// thread renders silence whenever no module plays.
#include "app/main_loop.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/app_state.h"
#include "app/info_listing.h"
#include "app/playlist.h"
#include "app/unpack.h"
#include "base/files.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/text_screens.h"
#include "module/load.h"
#include "output/output.h"

namespace kov {

namespace {

constexpr uint8_t ERROR_ATTR = 12;  // LIGHTRED on BLACK
constexpr int MESSAGE_SIZE = 256;
constexpr int DEFAULT_SCREEN_LINES = 25;
constexpr int DEFAULT_PANNING = 63;

// Diagnostics go to standard error, so that they reach the user also when
// the text screens are redirected, and never mix into what a script reads.
// Messages name files and quote option words: the system's text, not a module's.
void printErrorLog(const AppState& app) {
    if (app.errorLog.empty()) return;
    useErrorStream(true);
    writeColoredName(app.errorLog.c_str(), ERROR_ATTR);
    endColoredOutput();
    useErrorStream(false);
}

void printErrorLine(const char* text) {
    useErrorStream(true);
    writeColoredName(text, ERROR_ATTR);
    writeNewline();
    endColoredOutput();
    useErrorStream(false);
}

// -1 when the run goes on, else the exit code.
int takeEarlyExits(const AppState& app) {
    const Settings& settings = app.settings;
    if (settings.showHelp) {
        printOptionHelp(settings);
        return 0;
    }
    // Quiet screen mode hides the screens, never the problems: they go to
    // standard error in every mode.
    if (app.argumentsFailed) {
        printErrorLog(app);
        return 1;
    }
    if (app.playlist.count == 0) {
        if (!settings.quietScreen) printUsage(settings);
        printErrorLog(app);
        return 1;
    }
    return -1;
}

// A WAV file must never take the place of something the user keeps: one of
// the files to play (by any of its names) or a file that is not a WAV file.
// False, with the reason in the log, when path is such a file.
bool wavTargetAccepted(AppState* app, const char* path) {
    if (std::strcmp(path, STANDARD_OUTPUT_NAME) == 0) return true;
    FileIdentity target;
    if (fileIdentity(path, &target)) {
        for (int i = 0; i < app->playlist.count; ++i) {
            FileIdentity entry;
            if (fileIdentity(app->playlist.entries[i].path.c_str(), &entry) && entry.device == target.device &&
                entry.inode == target.inode) {
                appendError(app, path, "is one of the files to play, not overwritten");
                return false;
            }
        }
    }
    char reason[MESSAGE_SIZE];
    if (checkWavTarget(path, reason, sizeof reason) != 0) {
        appendError(app, path, reason);
        return false;
    }
    return true;
}

// The single WAV file is refused before anything is opened. A directory's
// files are looked at one by one, as their modules come.
bool acceptWavTarget(AppState* app) {
    const Settings& settings = app->settings;
    if (settings.wavPath.empty() || pathKind(settings.wavPath.c_str()) == PATH_DIRECTORY) return true;
    return wavTargetAccepted(app, settings.wavPath.c_str());
}

// WAV data on standard output ("-r-", or -r/dev/stdout into a pipe) keeps
// the stream to itself: from here on every text goes to standard error.
// False, with the reason printed, when standard output is a terminal, which
// has no use for binary data.
bool claimStandardOutput(AppState* app) {
    Settings* settings = &app->settings;
    if (settings->wavPath.empty() || !namesStandardOutput(settings->wavPath.c_str())) return true;
    if (stdoutIsConsole()) {
        printErrorLine("-r-: standard output is a terminal; send it to a file or a pipe");
        return false;
    }
    if (const int error = standardOutputSetAside()) {
        FixedText<MESSAGE_SIZE> text;
        text.format("Cannot write to standard output (%s)", systemErrorText(error));
        printErrorLine(text.c_str());
        return false;
    }
    settings->wavPath.set(STANDARD_OUTPUT_NAME);
    return true;
}

// How messages name a WAV file: "-" is standard output.
const char* wavDisplayName(const char* path) {
    return std::strcmp(path, STANDARD_OUTPUT_NAME) == 0 ? "standard output" : path;
}

// The file in the -r directory for the module at path: the module's name with
// .wav for its extension, and -2, -3, ... before it when an earlier module of
// the run took that name. False, with the reason in the log, when the name
// does not fit.
bool chooseDirectoryWavName(LoopState* loop, const char* path, FixedText<600>* out) {
    const char* dir = loop->settings->wavPath.c_str();
    const char* name = path + directoryPartLength(path);
    const char* dot = std::strrchr(name, '.');
    const int stemLength = int(dot && dot != name ? dot - name : std::strlen(name));
    const size_t dirLength = std::strlen(dir);
    const char* separator = dirLength > 0 && dir[dirLength - 1] == '/' ? "" : "/";
    for (int number = 1;; ++number) {
        if (number == 1)
            out->format("%s%s%.*s.wav", dir, separator, stemLength, name);
        else
            out->format("%s%s%.*s-%d.wav", dir, separator, stemLength, name, number);
        if (out->size() + 1 >= out->capacity) {
            appendError(loop->app, path, "Name too long");
            return false;
        }
        const std::string chosen = out->c_str();
        if (std::find(loop->wavNamesUsed.begin(), loop->wavNamesUsed.end(), chosen) == loop->wavNamesUsed.end()) {
            loop->wavNamesUsed.push_back(chosen);
            return true;
        }
    }
}

void chooseStartingEffect(AppState* app) {
    const Settings& settings = app->settings;
    const int number = settings.effectNumber >= 0 ? settings.effectNumber : settings.defaultEffect;
    app->currentEffect = effectForNumber(&settings, number) ? number : 0;
}

// False when no output at all could be opened (the reason is printed).
bool openOutputForRun(AppState* app) {
    char message[MESSAGE_SIZE] = "";
    const int result = openOutput(outputParamsFor(*app), fillBuffer, app, message, sizeof message);
    if (result < 0) {
        printBanner(app->settings);
        printErrorLine(message);
        return false;
    }
    if (result == 1) appendError(app, "Sound", message);
    return true;
}

// Without a terminal to read keys from, the signals still end the run in
// order: sound stopped, WAV header written.
void openTerminal(Settings* settings) {
    if (!settings->wavPath.empty()) {
        consoleInstallBreakHandlers();
        return;
    }
    // A terminal without cursor addressing gets the keys and plain lines.
    if (!settings->quietScreen && !terminalHasScreen()) settings->quietScreen = 1;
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
    return path + directoryPartLength(path);
}

Player* createPlayer(const AppState& app, const Module* module) {
    const Settings& settings = app.settings;
    Player* player = new (std::nothrow) Player;
    if (!player) return nullptr;
    if (playerInit(player, module, settings.sampleRate, !settings.noExtendedTempos) != 0) {
        delete player;
        return nullptr;
    }
    playerApplyPanning(player, settings.panning < 0 ? DEFAULT_PANNING : settings.panning);
    if (settings.classicModPitch) playerUseClassicModPitch(player);
    return player;
}

// The mixing side of a module: the run's output format, the fade, filter and
// effect switches as they stand, and the threads that share its channels.
bool startMixer(const AppState& app, Mixer* mixer, int threads) {
    const Settings& settings = app.settings;
    return mixerInit(mixer, {.sampleRate = settings.sampleRate,
                             .stereo = !settings.mono,
                             .bits = app.outputBits,
                             .interpolate = settings.quality,
                             .amplify = settings.amplify,
                             .fadeAtEnd = settings.noLooping,
                             .filterOn = app.filterOn,
                             .effect = effectForNumber(&settings, app.currentEffect),
                             .threads = threads,
                             // A render to a file shows no screen.
                             .peaks = settings.wavPath.empty()}) == 0;
}

void prepareScreen(const AppState& app, int index, const char* path, ModulePlay* play) {
    const Settings& settings = app.settings;
    ScreenState& screen = play->screen;
    screen.settings = &settings;
    screen.module = play->module;
    screen.masterVolume = play->mixer->masterVolume;
    screen.deviceName.set(outputDeviceName());
    screen.sampleRate = settings.sampleRate;
    screen.fakeBars = app.fakeVolumeBars;
    screen.fileName.set(fileNameOf(path));
    screen.playlistPlace = index + 1;
    screen.playlistCount = app.playlist.count;
}

int endOutputFile(void*) { return endWavFile(); }
int endOutputFileInterrupted(void*) { return endWavFileInterrupted(); }

// The output's own file, ended by endModuleWavFile.
constexpr WavFileEnds OUTPUT_FILE_ENDS = {endOutputFile, endOutputFileInterrupted, nullptr};

// A file that holds several songs plays each as an entry of its own: the
// first time it is played, entries for the further songs go right behind
// it, and only the last of them deletes an unpacked file. Returns the
// number of songs.
int listFurtherSongs(AppState* app, int index, const Module* module, bool* extracted) {
    int starts[MAX_SONGS];
    const int songs = moduleFindSongs(module, starts, MAX_SONGS);
    PlaylistEntry& entry = app->playlist.entries[index];
    if (songs <= 1 || entry.song != 0) return songs;
    FixedText<PLAYLIST_PATH_SIZE> path;
    path.set(entry.path.c_str());
    const int lastExtracted = *extracted ? 1 : 0;
    entry.extracted = 0;
    *extracted = false;
    for (int song = 1; song < songs; ++song) {
        insertPlaylistEntry(&app->playlist, index + song, path.c_str(), song == songs - 1 ? lastExtracted : 0);
        app->playlist.entries[index + song].song = song;
    }
    return songs;
}

void playEntry(LoopState* loop) {
    AppState* app = loop->app;
    const Settings& settings = *loop->settings;
    FixedText<PLAYLIST_PATH_SIZE> path;
    path.set(app->playlist.entries[loop->currentIndex].path.c_str());
    bool extracted = app->playlist.entries[loop->currentIndex].extracted != 0;
    const int song = app->playlist.entries[loop->currentIndex].song;

    char message[MESSAGE_SIZE] = "";
    Module* module = loadModule(path.c_str(), message, sizeof message);
    if (!module) {
        missingUnpackerMessage(&settings, path.c_str(), message, sizeof message);
        appendError(app, path.c_str(), message);
        if (extracted) deleteExtractedFile(path.c_str());
        return;
    }
    const int songCount = listFurtherSongs(app, loop->currentIndex, module, &extracted);
    Player* player = createPlayer(*app, module);
    if (player && !playerSelectSong(player, song)) {
        playerFree(player);
        delete player;
        player = nullptr;
    }
    Mixer mixer;
    // A render to a file shares the channels between threads; a sound device
    // needs a few percent of one core and keeps to one.
    // With several modules written at once, their threads are shared out.
    const int threads =
        settings.wavPath.empty() ? 1 : loop->batch ? wavBatchThreadsPerModule(loop->batch) : settings.threads;
    const bool mixerStarted = player && startMixer(*app, &mixer, threads);
    // Everything the entry holds, given back on every way out before it plays.
    auto release = [&] {
        if (mixerStarted) mixerFree(&mixer);
        if (player) {
            playerFree(player);
            delete player;
        }
        moduleFree(module);
        if (extracted) deleteExtractedFile(path.c_str());
    };
    if (!mixerStarted) {
        appendError(app, path.c_str(), "Not enough memory");
        release();
        return;
    }
    // A new Player starts with every channel on: a solo of the previous
    // module would make the next S on that track do nothing.
    app->soloChannel = -1;

    // A sound device lost during an earlier module may be back.
    if (settings.wavPath.empty()) outputRetryDevice();

    ModulePlay play{};
    play.module = module;
    play.player = player;
    play.mixer = &mixer;
    play.lastIndex = app->playlist.count - 1;
    prepareScreen(*app, loop->currentIndex, path.c_str(), &play);
    play.screen.songNumber = song + 1;
    play.screen.songCount = songCount;

    // A signal that came while the module loaded ends the run before another file is begun.
    if (!settings.wavPath.empty() && consoleBreakRequested()) {
        noteWavInterrupted(loop);
        release();
        return;
    }
    // The WAV file is made only now that there is sound to put in it: a run
    // whose modules all fail leaves no file behind and replaces none. With a
    // directory, each module gets a file of its own; one that would replace
    // something the user keeps is skipped, and the run goes on.
    if (loop->wavDirectory) {
        if (!chooseDirectoryWavName(loop, path.c_str(), &loop->wavTarget) ||
            !wavTargetAccepted(app, loop->wavTarget.c_str())) {
            release();
            return;
        }
        loop->wavFileBegun = 0;
        if (loop->batch) {
            wavBatchRender(loop, module, player, &mixer, path.c_str(), extracted, fileNameOf(path.c_str()));
            return;
        }
    }
    if (!settings.wavPath.empty() && !loop->wavFileBegun) {
        // Room for the whole name, which may be longer than a message of its own.
        char wavMessage[sizeof loop->wavTarget.text + 100] = "";
        if (beginWavFile(loop->wavTarget.c_str(), wavMessage, sizeof wavMessage) != 0) {
            // In a directory, a file that cannot be made (a directory in its
            // way, a name too long) costs only its module.
            if (loop->wavDirectory) {
                appendError(app, path.c_str(), wavMessage);
                loop->wavIncomplete = 1;
            } else {
                loop->wavFailure.set(wavMessage);
                loop->quitRequested = 1;
            }
            release();
            return;
        }
        loop->wavFileBegun = 1;
    }

    lockPlayer();
    player->outputClock = app->framesRendered;
    app->activePlayer = player;
    app->activeMixer = &mixer;
    unlockPlayer();

    if (!settings.wavPath.empty())
        playWavMode(loop, &play);
    else
        playInteractiveMode(loop, &play);

    lockPlayer();
    app->activePlayer = nullptr;
    app->activeMixer = nullptr;
    unlockPlayer();
    if (loop->wavDirectory) endModuleWavFile(loop, OUTPUT_FILE_ENDS);
    release();
    loop->modulesPlayed += 1;
}

// B: the entry before the current one plays next (archives are never played
// themselves, so they are passed over). An unpacked file was deleted once it
// played: its archive is unpacked again, its old files leave the playlist, and
// the new ones before the wanted file are skipped. Returns the index the loop
// goes on from, less one (the loop steps forward).
int stepBack(LoopState* loop, int current) {
    AppState* app = loop->app;
    Playlist* playlist = &app->playlist;
    auto isArchive = [&](int i) { return entryUnpacker(app, i) >= 0; };
    int target = current - 1;
    while (target >= 0 && isArchive(target)) --target;
    // Back from the first song: it plays again.
    if (target < 0) target = current;
    const PlaylistEntry& entry = playlist->entries[target];
    if (!entry.extracted || pathKind(entry.path.c_str()) != PATH_MISSING) return target - 1;
    int archive = target;
    while (archive >= 0 && playlist->entries[archive].extracted) --archive;
    if (archive < 0 || !isArchive(archive)) return target - 1;  // reported as missing when tried
    int end = archive + 1;
    while (end < playlist->count && playlist->entries[end].extracted) ++end;
    for (int i = archive + 1; i < end; ++i) deleteExtractedFile(playlist->entries[i].path.c_str());
    removePlaylistEntries(playlist, archive + 1, end - archive - 1);
    loop->filesToSkip = target - archive - 1;
    return archive - 1;
}

// After an archive was unpacked again for B: its files up to the wanted one
// are deleted unplayed. Returns the index before the wanted file.
int skipUnpackedFiles(LoopState* loop, int archive) {
    const Playlist& playlist = loop->app->playlist;
    int index = archive;
    for (; loop->filesToSkip > 0 && index + 1 < playlist.count && playlist.entries[index + 1].extracted;
         --loop->filesToSkip)
        deleteExtractedFile(playlist.entries[++index].path.c_str());
    loop->filesToSkip = 0;
    return index;
}

// On quit, what the unpackers made for entries that will not play now.
void deleteLaterExtractedFiles(const Playlist& playlist, int first) {
    for (int i = first; i < playlist.count; ++i)
        if (playlist.entries[i].extracted) deleteExtractedFile(playlist.entries[i].path.c_str());
}

int finishRun(LoopState& loop) {
    const Settings& settings = *loop.settings;
    if (loop.wavInterrupted && !loop.wavDirectory && loop.wavFileBegun) endModuleWavFile(&loop, OUTPUT_FILE_ENDS);
    // At the playlist's end the sound device first plays the end of the last
    // song; Esc, Ctrl+C and signals cut it off.
    const bool playedOut = !loop.quitRequested && !consoleBreakRequested();
    const bool headerWritten = (playedOut ? closeOutputWhenPlayed() : closeOutput()) == 0;
    consoleClose();
    removeUnpackDirectories();
    const bool wavFailed = loop.wavWriteFailed || !loop.wavFailure.empty() ||
                           (!settings.wavPath.empty() && !headerWritten);
    int exitCode = loop.modulesPlayed > 0 && !wavFailed && !loop.wavIncomplete ? 0 : 1;
    // As a program killed by the signal would end, so that a script sees the render was not finished.
    if (loop.wavInterrupted) exitCode = 128 + loop.wavInterrupted;
    printErrorLog(*loop.app);
    if (!loop.wavFailure.empty()) {
        printErrorLine(loop.wavFailure.c_str());
        return exitCode;
    }
    if (wavFailed) {
        FixedText<sizeof loop.wavTarget.text + 80> text;
        if (const int error = loop.wavError ? loop.wavError : wavFileError())
            text.format("Cannot write %s (%s)", wavDisplayName(loop.wavTarget.c_str()), systemErrorText(error));
        else
            text.format("Cannot write %s", wavDisplayName(loop.wavTarget.c_str()));
        printErrorLine(text.c_str());
        return exitCode;
    }
    // The closing text is for a run that ended as asked, not one broken off.
    if (loop.modulesPlayed > 0 && !loop.quietAsked && !loop.wavInterrupted) printClosingText(settings);
    return exitCode;
}

}  // namespace

// After a signal the part written so far never takes the place of a file
// that stood there: the log says which was kept.
void endModuleWavFile(LoopState* loop, const WavFileEnds& ends) {
    if (!loop->wavInterrupted) {
        if (ends.end(ends.user) != 0) {
            loop->wavWriteFailed = 1;
            loop->quitRequested = 1;
        }
        return;
    }
    const int result = ends.endInterrupted(ends.user);
    if (result < 0) {
        loop->wavWriteFailed = 1;
        return;
    }
    FixedText<MESSAGE_SIZE> text;
    text.format("writing interrupted by signal %d, %s", loop->wavInterrupted,
                result > 0 ? "the old file was kept" : "the sound written so far is kept");
    appendError(loop->app, wavDisplayName(loop->wavTarget.c_str()), text.c_str());
}

OutputParams outputParamsFor(const AppState& app) {
    const Settings& settings = app.settings;
    OutputParams params;
    params.sampleRate = settings.sampleRate;
    params.channels = settings.mono ? 1 : 2;
    params.bits = app.outputBits;
    params.bufferBytes = settings.bufferBytes;
    params.deviceNumber = settings.deviceNumber;
    if (params.deviceNumber > 0 && params.deviceNumber > waveDeviceCount()) params.deviceNumber = 0;
    params.wavPath = settings.wavPath.empty() ? nullptr : settings.wavPath.c_str();
    return params;
}

int runMainLoop(AppState* app) {
    Settings* settings = &app->settings;
    // A listing plays nothing, so it writes no WAV data either.
    if (!settings->listInfo && !claimStandardOutput(app)) return 1;
    const int early = takeEarlyExits(*app);
    if (early >= 0) return early;
    if (settings->listInfo) return runInfoListing(app);
    if (settings->shuffle) shufflePlaylist(&app->playlist);

    if (!acceptWavTarget(app)) {
        printErrorLog(*app);
        return 1;
    }

    chooseStartingEffect(app);
    app->outputBits = settings->force8Bit ? 8 : 16;
    if (!openOutputForRun(app)) return 1;
    const int quietAsked = settings->quietScreen;
    openTerminal(settings);

    LoopState loop{};
    loop.app = app;
    loop.settings = settings;
    loop.firstModule = 1;
    // Only the user's -x keeps the run silent; a screen that cannot be opened
    // (no terminal: cron, a service) still leaves the errors and the closing text.
    loop.quietAsked = quietAsked;
    loop.wavDirectory = !settings->wavPath.empty() && pathKind(settings->wavPath.c_str()) == PATH_DIRECTORY;
    loop.wavTarget.set(settings->wavPath.c_str());
    // A directory and several modules: up to one module per thread at once,
    // the threads left over sharing each module's channels.
    const int modules = app->playlist.count;
    if (loop.wavDirectory && settings->threads > 1 && modules > 1) {
        const int slots = std::min(settings->threads, modules);
        wavBatchStart(&loop, slots, settings->threads / slots);
    }
    for (loop.currentIndex = 0; loop.currentIndex < app->playlist.count; ++loop.currentIndex) {
        // An archive is never loaded itself: its files follow it in the playlist.
        const int unpacker = entryUnpacker(app, loop.currentIndex);
        if (unpacker >= 0) {
            unpackArchive(app, loop.currentIndex, unpacker);
            // A signal while the unpacker ran ends the run.
            if (consoleBreakRequested()) loop.quitRequested = 1;
            if (loop.filesToSkip > 0) loop.currentIndex = skipUnpackedFiles(&loop, loop.currentIndex);
        } else {
            playEntry(&loop);
        }
        if (loop.backRequested) {
            loop.backRequested = 0;
            if (!loop.quitRequested) loop.currentIndex = stepBack(&loop, loop.currentIndex);
        }
        if (loop.quitRequested) {
            deleteLaterExtractedFiles(app->playlist, loop.currentIndex + 1);
            break;
        }
    }
    wavBatchFree(&loop);
    return finishRun(loop);
}

}  // namespace kov
