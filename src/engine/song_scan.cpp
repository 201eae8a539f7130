// Whole-song questions answered by running the sequence ahead without mixing:
// which orders each song of a module plays, how long a song lasts, and whether
// a MOD was written for a tracker that reads every Fxx as a speed. Only the
// row starts run (playerSequenceTick), so a scan costs a few steps a row: it
// runs before the first note of a song is heard.
#include <cstring>
#include <memory>
#include <new>

#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

constexpr double SPEED_ONLY_MIN_SECONDS = 480.0;
// Longer than any WAV render: a song still playing then counts as endless.
constexpr double SCAN_LIMIT_SECONDS = 1800.0;
// Any rate: only the tempo decides how long a tick lasts.
constexpr int SCAN_SAMPLE_RATE = 1000;
// A row for each row of each order the song-end rule tells apart (256 a
// pattern): more than two hours at the usual speed and tempo. Only a song
// whose pattern loops keep finding new states plays that many, and its claim
// ends there; that costs less than its 1800 s at speed 1 did.
constexpr long SCAN_ROW_LIMIT = long(MAX_ORDERS) * 256;

struct SpeedCommands {
    bool tempoSeen = false;      // some Fxx of 32 and more
    bool speedAndTempo = false;  // some row with both a speed and a tempo
};

SpeedCommands findSpeedCommands(const Module* module) {
    SpeedCommands found;
    const int channels = moduleChannelLimit(module);
    const int patternCount = module->patternCount < MAX_PATTERNS ? module->patternCount : MAX_PATTERNS;
    for (int p = 0; p < patternCount; ++p) {
        const PatternSlot& slot = module->patterns[p];
        if (!slot.cells || slot.rows <= 0 || slot.rows > MAX_ROWS) continue;
        for (int row = 0; row < slot.rows; ++row) {
            bool speed = false;
            bool tempo = false;
            for (int c = 0; c < channels; ++c) {
                const PatternCell& cell = *moduleCell(module, p, row, c);
                const int commands[2][2] = {{cell.effect, cell.param}, {cell.effect2, cell.param2}};
                for (const auto& command : commands) {
                    if (command[0] != FX_SPEED_OR_TEMPO || command[1] == 0) continue;
                    if (command[1] >= 32)
                        tempo = true;
                    else
                        speed = true;
                }
            }
            found.tempoSeen = found.tempoSeen || tempo;
            found.speedAndTempo = found.speedAndTempo || (speed && tempo);
        }
    }
    return found;
}

struct PlayerRelease {
    void operator()(Player* player) const {
        playerFree(player);
        delete player;
    }
};

using PlayerHolder = std::unique_ptr<Player, PlayerRelease>;

PlayerHolder scanPlayer(const Module* module) {
    PlayerHolder player(new (std::nothrow) Player);
    if (!player) return nullptr;
    if (playerInit(player.get(), module, SCAN_SAMPLE_RATE, TEMPOS_ALWAYS) != 0) {
        delete player.release();
        return nullptr;
    }
    return player;
}

void markOrder(uint8_t* bits, int order) {
    if (order >= 0 && order < MAX_ORDERS) bits[order >> 3] |= uint8_t(1u << (order & 7));
}

bool orderMarked(const uint8_t* bits, int order) { return (bits[order >> 3] >> (order & 7)) & 1; }

// The first playable order from `from` on that no song has claimed; -1 if none.
int nextSongStart(const Module* module, const uint8_t* claimed, int from) {
    const int orderCount = moduleOrderLimit(module);
    for (int order = from < 0 ? 0 : from; order < orderCount; ++order)
        if (orderPlayable(module, order) && !orderMarked(claimed, order)) return order;
    return -1;
}

// Adds to `claimed` every order the song from `start` plays until it ends,
// however long that takes: a song still playing when a render would stop
// still reaches the orders after, which are no song of their own. `player`
// is a scan player that earlier claims may have used: it starts afresh, in
// the same memory (a new block for each song costs more than the scan).
// False when memory is short.
bool claimSongOrders(Player* player, int start, uint8_t* claimed) {
    const Module* module = player->module;
    playerFree(player);
    if (playerInit(player, module, SCAN_SAMPLE_RATE, TEMPOS_ALWAYS) != 0) return false;
    player->songStart = start;
    std::memcpy(player->earlierSongOrders, claimed, sizeof player->earlierSongOrders);
    playerRestart(player);
    uint8_t played[MAX_ORDERS / 8] = {};
    for (long rows = 0; !player->songLooped && rows < SCAN_ROW_LIMIT;) {
        markOrder(played, player->orderIndex);
        if (player->tick == 0) rows += 1;
        playerSequenceTick(player);
    }
    for (size_t i = 0; i < sizeof played; ++i) claimed[i] |= played[i];
    return true;
}

// Walks the songs in turn. Stops after song `last` (or the last song);
// `claimed` then holds the orders of the songs before the one returned.
// Returns the number of songs walked and fills starts.
int walkSongs(const Module* module, int* starts, int maxSongs, int last, uint8_t* claimed) {
    std::memset(claimed, 0, MAX_ORDERS / 8);
    int start = nextSongStart(module, claimed, 0);
    if (start < 0 || maxSongs < 1) return 0;
    int count = 0;
    PlayerHolder player;
    while (start >= 0 && count < maxSongs) {
        starts[count++] = start;
        if (!(module->behaviourFlags & SEVERAL_SONGS) || count > last) break;
        if (!player) player = scanPlayer(module);
        if (!player || !claimSongOrders(player.get(), start, claimed)) break;
        start = nextSongStart(module, claimed, 0);
    }
    return count;
}

// Where song `song` starts, and the orders of the songs before it in
// `claimed`; false when the module has no such song.
bool findSong(const Module* module, int song, int* start, uint8_t* claimed) {
    std::memset(claimed, 0, MAX_ORDERS / 8);
    *start = 0;
    if (song < 0 || song >= MAX_SONGS) return false;
    // A module of one song plays from its start as it always has.
    if (!(module->behaviourFlags & SEVERAL_SONGS)) return song == 0;
    int starts[MAX_SONGS];
    const int count = walkSongs(module, starts, MAX_SONGS, song, claimed);
    if (song >= count) return song == 0;
    // walkSongs stopped right after recording this song's start: claimed
    // holds exactly the orders of the songs before it.
    *start = starts[song];
    return true;
}

void playerPlaySong(Player* player, int start, const uint8_t* claimed) {
    player->songStart = start;
    std::memcpy(player->earlierSongOrders, claimed, sizeof player->earlierSongOrders);
    playerRestart(player);
}

}  // namespace

int moduleFindSongs(const Module* module, int* starts, int maxSongs) {
    uint8_t claimed[MAX_ORDERS / 8];
    const int count = walkSongs(module, starts, maxSongs, MAX_SONGS, claimed);
    if (count > 0) return count;
    if (maxSongs > 0) starts[0] = 0;
    return 1;
}

bool playerSelectSong(Player* player, int song) {
    int start = 0;
    uint8_t claimed[MAX_ORDERS / 8];
    if (!findSong(player->module, song, &start, claimed)) return false;
    // A module of one song plays from its start as it always has.
    if (player->module->behaviourFlags & SEVERAL_SONGS) playerPlaySong(player, start, claimed);
    return true;
}

double songSeconds(const Module* module, int tempoReading, double limitSeconds, int song) {
    // The song is found before this player is made: one scan player at a time.
    int start = 0;
    uint8_t claimed[MAX_ORDERS / 8];
    if (!findSong(module, song, &start, claimed)) return 0.0;
    std::unique_ptr<Player, PlayerRelease> player(new (std::nothrow) Player);
    if (!player) return 0.0;
    if (playerInit(player.get(), module, SCAN_SAMPLE_RATE, tempoReading) != 0) {
        // A failed creation leaves nothing to free.
        delete player.release();
        return 0.0;
    }
    if (song != 0) playerPlaySong(player.get(), start, claimed);
    double seconds = 0.0;
    while (!player->songLooped && seconds < limitSeconds) {
        const int ticks = playerSequenceTick(player.get());
        seconds += ticks * 2.5 / player->tempo;
    }
    return seconds < limitSeconds ? seconds : limitSeconds;
}

// Conservative on purpose: a song that sets a speed and a tempo on one row was
// written for a tracker with tempos, and a song that is not unusually long or
// would not get shorter keeps the usual reading, so only the songs that
// clearly play too long change.
bool songLooksSpeedOnly(const Module* module) {
    if (!module || !(module->behaviourFlags & SPEEDS_ABOVE_31_POSSIBLE)) return false;
    const SpeedCommands commands = findSpeedCommands(module);
    if (!commands.tempoSeen || commands.speedAndTempo) return false;
    const double withTempos = songSeconds(module, TEMPOS_ALWAYS, SCAN_LIMIT_SECONDS);
    if (withTempos < SPEED_ONLY_MIN_SECONDS) return false;
    const double withSpeeds = songSeconds(module, TEMPOS_NEVER, withTempos);
    return withSpeeds < withTempos;
}

}  // namespace kov
