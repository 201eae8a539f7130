#include "app/info_listing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/playlist.h"
#include "app/unpack.h"
#include "base/files.h"
#include "base/fixed_text.h"
#include "config/settings.h"
#include "console/console.h"
#include "engine/player.h"
#include "module/load.h"
#include "module/module.h"

namespace kov {

namespace {

constexpr int MESSAGE_SIZE = 256;
constexpr uint8_t TEXT_ATTR = 7;  // LIGHTGRAY on BLACK
constexpr uint8_t ERROR_ATTR = 12;
// What a WAV render writes at most: a song still playing then never ends.
constexpr double LENGTH_LIMIT_SECONDS = 1800.0;
constexpr int TITLE_COLUMNS = 28;  // the longest title a format stores (S3M)

struct SongLength {
    bool endless = false;
    long long milliseconds = 0;
};

// What a file holds: one song, or several that each get a line.
struct SongInfo {
    bool listed = false;  // an archive is not a song: its files follow it
    bool loaded = false;
    std::vector<SongLength> songs;
    std::string format;
    int channels = 0;
    std::string title;  // UTF-8
    char message[MESSAGE_SIZE] = "";
};

// The length by the rules the player ends a song with, at the tempo reading
// the run would use (-e reads every Fxx as a speed).
void readSong(const char* path, int tempoReading, SongInfo* info) {
    Module* module = loadModule(path, info->message, sizeof info->message);
    if (!module) return;
    int starts[MAX_SONGS];
    const int songs = moduleFindSongs(module, starts, MAX_SONGS);
    for (int song = 0; song < songs; ++song) {
        const double seconds = songSeconds(module, tempoReading, LENGTH_LIMIT_SECONDS, song);
        info->songs.push_back({seconds >= LENGTH_LIMIT_SECONDS, std::llround(seconds * 1000.0)});
    }
    info->loaded = true;
    info->format = module->formatTag.c_str();
    info->channels = module->channelCount;
    char title[4 * sizeof module->name.text];
    moduleTextToUtf8(module->name.c_str(), title, sizeof title);
    info->title = title;
    moduleFree(module);
}

// Every core takes the next entry until none is left; each writes only its
// own entry's record.
void readSongs(const AppState& app, std::vector<SongInfo>* infos) {
    const int tempoReading = app.settings.noExtendedTempos ? TEMPOS_NEVER : TEMPOS_USUALLY;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < app.playlist.count; i = next++)
            if ((*infos)[i].listed) readSong(app.playlist.entries[i].path.c_str(), tempoReading, &(*infos)[i]);
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int workers = std::min<int>(static_cast<int>(cores), app.playlist.count);
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
}

std::string lengthText(long long milliseconds, bool endless) {
    FixedText<32> text;
    text.format("%lld:%02lld.%03lld%s", milliseconds / 60000, milliseconds / 1000 % 60, milliseconds % 1000,
                endless ? "+" : "");
    return text.c_str();
}

// Columns of UTF-8 text, one per character.
int textColumns(const std::string& text) {
    int columns = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++columns;
    return columns;
}

void printLine(const std::string& line) {
    writeColoredName(line.c_str(), TEXT_ATTR);
    writeNewline();
}

}  // namespace

int runInfoListing(AppState* app) {
    // Unpackers write to the terminal as they would before a song plays;
    // there is no screen to suspend.
    app->settings.quietScreen = 1;
    std::vector<bool> archive;
    for (int i = 0; i < app->playlist.count; ++i) {
        const int unpacker = entryUnpacker(app, i);
        archive.push_back(unpacker >= 0);
        // Its files come right behind it, and are looked at next.
        if (unpacker >= 0) unpackArchive(app, i, unpacker);
    }
    std::vector<SongInfo> infos(static_cast<size_t>(app->playlist.count));
    for (int i = 0; i < app->playlist.count; ++i) infos[i].listed = !archive[i];
    readSongs(*app, &infos);

    long long totalMilliseconds = 0;
    int songs = 0;
    bool endless = false;
    bool allLoaded = true;
    for (int i = 0; i < app->playlist.count; ++i) {
        const SongInfo& info = infos[i];
        const PlaylistEntry& entry = app->playlist.entries[i];
        if (!info.listed) continue;
        if (entry.extracted) deleteExtractedFile(entry.path.c_str());
        if (!info.loaded) {
            char message[MESSAGE_SIZE];
            if (!missingUnpackerMessage(&app->settings, entry.path.c_str(), message, sizeof message))
                copyText(message, sizeof message, info.message);
            appendError(app, entry.path.c_str(), message);
            allLoaded = false;
            continue;
        }
        const int count = static_cast<int>(info.songs.size());
        for (int song = 0; song < count; ++song) {
            const SongLength& length = info.songs[static_cast<size_t>(song)];
            std::string line = lengthText(length.milliseconds, length.endless);
            FixedText<64> columns;
            columns.format("  %-4s %2d ch  ", info.format.c_str(), info.channels);
            line.insert(0, 10 - std::min<size_t>(10, line.size()), ' ');
            line += columns.c_str();
            // Each song of a file that holds several is listed as the player
            // plays it: an entry of its own, numbered beside the title.
            std::string title = info.title;
            if (count > 1) {
                FixedText<32> number;
                number.format("%s%d/%d", title.empty() ? "" : " ", song + 1, count);
                title += number.c_str();
            }
            line += title;
            line.append(static_cast<size_t>(std::max(0, TITLE_COLUMNS - textColumns(title))), ' ');
            line += "  ";
            line += entry.path.c_str() + directoryPartLength(entry.path.c_str());
            printLine(line);
            totalMilliseconds += length.milliseconds;
            endless = endless || length.endless;
            ++songs;
        }
    }
    FixedText<96> total;
    total.format("%10s  total of %d song%s", lengthText(totalMilliseconds, endless).c_str(), songs,
                 songs == 1 ? "" : "s");
    printLine(total.c_str());
    endColoredOutput();
    if (!app->errorLog.empty()) {
        useErrorStream(true);
        writeColoredName(app->errorLog.c_str(), ERROR_ATTR);
        endColoredOutput();
        useErrorStream(false);
    }
    return allLoaded && app->errorLog.empty() ? 0 : 1;
}

}  // namespace kov
