// kov-songpath [-e|--tempos] [--summary] [--limit SECONDS] FILE...: runs each song's
// sequencer without mixing, as the player would, and prints the path it takes
// (order, pattern, row, speed, tempo and start time of every row played) and
// why it ended, so that the path can be compared with another player's on a
// real file. Exit code 1 when any file did not load or an option is wrong.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/fixed_text.h"
#include "engine/player.h"
#include "module/load.h"
#include "module/module.h"

namespace kov {
namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr double DEFAULT_LIMIT_SECONDS = 1800.0;  // what a WAV render writes at most

struct PathOptions {
    int tempoReading = TEMPOS_USUALLY;
    bool summary = false;
    double limitSeconds = DEFAULT_LIMIT_SECONDS;
};

struct PathEnd {
    int rows = 0;
    double seconds = 0.0;
    bool ended = false;  // false: still playing at the limit
};

void endText(const Player& player, const PathEnd& end, const PathOptions& options, char* out, size_t size) {
    if (!end.ended) {
        formatText(out, size, "still playing at the %g-second limit", options.limitSeconds);
        return;
    }
    switch (player.songEndReason) {
        case SONG_END_ROW_PLAYED_AGAIN:
            formatText(out, size, "came back to order %d, row %d, played already", player.orderIndex, player.row);
            break;
        case SONG_END_PAST_LAST_ORDER:
            formatText(out, size, "ran past the last order to the restart position, order %d, row %d, played already",
                       player.orderIndex, player.row);
            break;
        case SONG_END_LOOP_REPEATS:
            formatText(out, size, "a pattern loop went back to order %d, row %d with a loop state it had before",
                       player.orderIndex, player.row);
            break;
        case SONG_END_NOTHING_PLAYABLE:
            formatText(out, size, "no order can be played");
            break;
        default:
            formatText(out, size, "ended");
            break;
    }
}

// Ticks until the song ends or the limit passes. A row is printed when its
// first tick has run, so that its speed and tempo commands show.
PathEnd walkSong(Player* player, const PathOptions& options) {
    PathEnd end;
    if (!options.summary) std::printf("  %5s %7s %5s %5s %5s %10s\n", "order", "pattern", "row", "speed", "tempo", "time");
    while (end.seconds < options.limitSeconds) {
        const bool rowStart = player->tick == 0;
        const double started = end.seconds;
        playerProcessTick(player);
        end.seconds += player->samplesPerTick / SAMPLE_RATE;
        if (player->songLooped && player->songEndReason == SONG_END_NOTHING_PLAYABLE) {
            end.seconds = 0.0;
            end.ended = true;
            return end;
        }
        if (rowStart) {
            end.rows += 1;
            if (!options.summary) {
                const Snapshot& shown = player->history[(player->historyCount - 1) % HISTORY_SIZE];
                std::printf("  %5d %7d %5d %5d %5d %10.3f\n", shown.orderIndex, shown.pattern, shown.row, shown.speed,
                            shown.tempo, started);
            }
        }
        if (player->songLooped) {
            end.ended = true;
            break;
        }
    }
    return end;
}

// Prints the path of one song of the module; 0 when it could be played.
int printOneSong(const char* path, const Module* module, int song, int songCount, const PathOptions& options) {
    std::unique_ptr<Player> player(new (std::nothrow) Player);
    if (!player || playerInit(player.get(), module, SAMPLE_RATE, options.tempoReading) != 0 ||
        !playerSelectSong(player.get(), song)) {
        if (player) playerFree(player.get());
        std::fflush(stdout);
        std::fprintf(stderr, "%s: Not enough memory\n", path);
        return 1;
    }
    // How Fxx of 32 and more is read matters only to songs that may mean speeds.
    const char* reading = player->extendedTempos ? "tempos" : "speeds";
    char songText[32] = "";
    if (songCount > 1) formatText(songText, sizeof songText, " (song %d/%d)", song + 1, songCount);
    if (!options.summary) {
        if (song > 0) std::printf("\n");
        std::printf("%s%s\n  format %s, %d channels", path, songText, module->formatTag.c_str(), module->channelCount);
        if (!player->extendedTempos && options.tempoReading == TEMPOS_USUALLY &&
            (module->behaviourFlags & SPEEDS_ABOVE_31_POSSIBLE))
            std::printf(", speed commands of 32 and more read as speeds: the song looks written for a tracker without tempos");
        std::printf("\n");
    }
    const PathEnd end = walkSong(player.get(), options);
    char reason[160];
    endText(*player, end, options, reason, sizeof reason);
    if (options.summary) {
        std::printf("%.3f\t%d\t%s\t%s%s\t%s\n", end.seconds, end.rows, reading, path, songText, reason);
    } else {
        const int millis = int(end.seconds * 1000.0 + 0.5);
        std::printf("  end: %s\n  %d rows, %d:%02d.%03d (%.3f s)\n", reason, end.rows, millis / 60000,
                    millis / 1000 % 60, millis % 1000, end.seconds);
    }
    playerFree(player.get());
    return 0;
}

// 0 when the file loaded and the path of each of its songs was printed.
int printSongPath(const char* path, const PathOptions& options) {
    char error[256];
    Module* module = loadModule(path, error, sizeof error);
    if (!module) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", path, error);
        return 1;
    }
    int starts[MAX_SONGS];
    const int songCount = moduleFindSongs(module, starts, MAX_SONGS);
    int status = 0;
    for (int song = 0; song < songCount && status == 0; ++song)
        status = printOneSong(path, module, song, songCount, options);
    moduleFree(module);
    return status;
}

void printUsage() {
    std::fprintf(stderr,
                 "usage: kov-songpath [-e|--tempos] [--summary] [--limit SECONDS] FILE...\n"
                 "  (a file that holds several songs gets the path of each)\n"
                 "  -e         read MOD speed commands of 32 and more as speeds, not tempos\n"
                 "  --tempos   read them as tempos even when the song looks written for speeds\n"
                 "  --summary  one line per file: seconds, rows, speeds or tempos, file, why it ended\n"
                 "  --limit    stop a song that has not ended after this many seconds (1800)\n");
}

}  // namespace
}  // namespace kov

int main(int argc, char** argv) {
    kov::PathOptions options;
    int first = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-e") == 0) {
            options.tempoReading = kov::TEMPOS_NEVER;
        } else if (std::strcmp(argv[i], "--tempos") == 0) {
            options.tempoReading = kov::TEMPOS_ALWAYS;
        } else if (std::strcmp(argv[i], "--summary") == 0) {
            options.summary = true;
        } else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.limitSeconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.limitSeconds > 0.0)) {
                std::fprintf(stderr, "kov-songpath: bad limit \"%s\"\n", argv[i]);
                return 1;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            kov::printUsage();
            return 1;
        } else {
            first = i;
            break;
        }
    }
    if (first >= argc) {
        kov::printUsage();
        return 1;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        if (!options.summary && i > first) std::printf("\n");
        status |= kov::printSongPath(argv[i], options);
    }
    return status;
}
