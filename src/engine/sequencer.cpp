// The tick procedure: orders, rows and ticks, the song-level commands (jump,
// break, loop, delay), the end of the song and skipping patterns.
#include <cstring>

#include "base/text.h"
#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

// What the song-level commands of a row asked for, gathered over all channels.
struct RowFlow {
    bool jumpSeen = false;
    bool breakSeen = false;
    bool loopSeen = false;
    int jumpTarget = 0;
    int breakRow = 0;
    int loopRow = 0;
    // The tracker kept one row register for breaks, written in channel
    // order; a position jump clears it.
    int trackerRow = 0;
};

bool trackerRows(const Player* player) { return (player->module->behaviourFlags & TRACKER_ROWS) != 0; }

int visitedBit(int order, int row) { return order * 256 + (row & 255); }

bool visitedTest(const Player* player, int bit) {
    return (player->visitedRows[bit >> 3] >> (bit & 7)) & 1;
}
void visitedSet(Player* player, int bit) { player->visitedRows[bit >> 3] |= uint8_t(1u << (bit & 7)); }
void visitedClearBit(Player* player, int bit) {
    player->visitedRows[bit >> 3] &= uint8_t(~(1u << (bit & 7)));
}

void songEnds(Player* player, int reason) {
    player->songLooped = 1;
    player->songEndReason = reason;
    playerForgetPath(player);
}

LoopMark loopMarkNow(const Player* player) {
    LoopMark mark{};
    mark.order = player->orderIndex;
    mark.fromRow = player->row;
    mark.row = player->jumpRow;
    const int channels = moduleChannelLimit(player->module);
    for (int c = 0; c < channels; ++c) {
        const Channel& channel = player->channels[c];
        mark.channels[c] = uint32_t(channel.loopRow) << 16 | (uint32_t(channel.loopCount) & 0xFFFFu);
    }
    mark.shared = uint32_t(player->loopRow) << 16 | (uint32_t(player->loopCount) & 0xFFFFu);
    return mark;
}

bool loopMarkKnown(const Player* player, const LoopMark& mark) {
    const uint32_t kept = player->loopMarksAdded < uint32_t(LOOP_MARKS) ? player->loopMarksAdded : uint32_t(LOOP_MARKS);
    const size_t stateBytes = sizeof(uint32_t) * size_t(moduleChannelLimit(player->module));
    for (uint32_t i = 0; i < kept; ++i) {
        const LoopMark& known = player->loopMarks[i];
        if (known.order == mark.order && known.fromRow == mark.fromRow && known.row == mark.row &&
            known.shared == mark.shared &&
            std::memcmp(known.channels, mark.channels, stateBytes) == 0)
            return true;
    }
    return false;
}

void loopMarkAdd(Player* player, const LoopMark& mark) {
    player->loopMarks[player->loopMarksAdded % LOOP_MARKS] = mark;
    player->loopMarksAdded += 1;
}

int patternRows(const Player* player) {
    const Module* module = player->module;
    return orderPlayable(module, player->orderIndex) ? module->patterns[player->pattern].rows : 0;
}

// Stores order o (playable, or the fallback 0 of a song without one) and a row
// inside its pattern.
void enterOrder(Player* player, int order, int row) {
    player->orderIndex = order;
    player->pattern = player->module->orders[order];
    player->row = row >= 0 && row < patternRows(player) ? row : 0;
}

// The song's one loop: every channel's command moves the same start and
// counter, so a second channel's command on the same row counts the first
// one's repeats down. A loop that has played out starts the next one on the
// row after it.
void sharedPatternLoop(Player* player, RowFlow* flow, int param) {
    if (param == 0) {
        player->loopRow = player->row;
        return;
    }
    if (player->loopCount == 0) {
        player->loopCount = param;
    } else if (--player->loopCount == 0) {
        player->loopRow = player->row + 1;
        return;
    }
    flow->loopSeen = true;
    flow->loopRow = player->loopRow;
}

void patternLoop(Player* player, Channel* channel, RowFlow* flow, int param) {
    if (player->module->behaviourFlags & SHARED_PATTERN_LOOP) {
        sharedPatternLoop(player, flow, param);
        return;
    }
    if (param == 0) {
        channel->loopRow = player->row;
        return;
    }
    channel->loopCount = channel->loopCount != 0 ? channel->loopCount - 1 : param;
    if (channel->loopCount > 0) {
        flow->loopSeen = true;
        flow->loopRow = channel->loopRow;
    }
}

// One of a cell's two commands at a row start: the song-level ones are
// gathered for the whole row, the rest act on the channel at once.
void rowCommand(Player* player, Channel* channel, RowFlow* flow, int code, int param,
                bool noteTriggered) {
    switch (code) {
        case FX_NONE:
            return;
        case FX_POSITION_JUMP:
            flow->jumpSeen = true;
            flow->jumpTarget = param;
            flow->trackerRow = 0;
            return;
        case FX_PATTERN_BREAK:
            flow->breakSeen = true;
            flow->breakRow = param;
            flow->trackerRow = param;
            return;
        case FX_PATTERN_LOOP:
            patternLoop(player, channel, flow, param);
            return;
        case FX_PATTERN_DELAY:
            if (player->patternDelay == 0) player->patternDelay = param;
            return;
        default:
            applyEffect(player, channel, code, param, 0, noteTriggered);
            return;
    }
}

// Where the row leads in the tracker's way: a loop on the row is played out
// first; then a jump or a break goes on to the next (or the named) order at
// the row last written, one row further after a pattern delay.
void trackerRowFlow(Player* player, const RowFlow& flow) {
    if (flow.loopSeen) {
        player->jumpPending = 2;
        player->jumpOrder = player->orderIndex;
        player->jumpRow = flow.loopRow;
    } else if (flow.jumpSeen || flow.breakSeen) {
        player->jumpPending = 1;
        player->jumpOrder = flow.jumpSeen ? flow.jumpTarget : player->orderIndex + 1;
        player->jumpRow = flow.trackerRow + (player->patternDelay > 0 ? 1 : 0);
    }
}

// A held-back note whose delay is past the row's end never sounds; the
// tracker still took its period, which the next row starts with unless that
// row brings a note of its own, delayed or not.
void applyStrandedPeriod(Channel* channel, const PatternCell& cell) {
    if (channel->strandedPeriod <= 0) return;
    if (cell.note != 0) {
        channel->strandedPeriod = 0;
        return;
    }
    channel->period = channel->strandedPeriod;
    channel->tickPeriod = channel->strandedPeriod;
    channel->strandedPeriod = 0;
}

void rowStart(Player* player) {
    const Module* module = player->module;
    const int channels = moduleChannelLimit(module);
    player->patternDelay = 0;
    RowFlow flow;
    for (int c = 0; c < channels; ++c) {
        const PatternCell& cell = *moduleCell(module, player->pattern, player->row, c);
        Channel* channel = &player->channels[c];
        portaAfterArpeggio(player, channel, cell);
        channel->effect = cell.effect;
        channel->param = cell.param;
        channel->effect2 = cell.effect2;
        channel->param2 = cell.param2;
        sharedEffectMemory(player, channel, cell);
        channel->tickPeriod = channel->period;
        channel->tremoloDelta = 0;
        channel->delayTick = -1;
        if (trackerRows(player)) applyStrandedPeriod(channel, cell);
        adlibPortaNoteWaits(player, channel, cell);
        // With TICK_COUNTERS a delay of 0 ticks holds the cell for good.
        if (cell.effect == FX_NOTE_DELAY && (cell.param != 0 || tickCounters(player))) {
            channel->delayTick = cell.param;
            channel->delayedCell = cell;
            if (trackerRows(player)) trackerHoldNote(player, channel, cell);
        } else {
            triggerNote(player, channel, cell.note, cell.instrument, cell.volume, cell.effect,
                        cell.effect2);
        }
        const bool noteTriggered = cell.note != 0 && channel->delayTick == -1;
        rowCommand(player, channel, &flow, channel->effect, channel->param, noteTriggered);
        rowCommand(player, channel, &flow, cell.effect2, cell.param2, noteTriggered);
        channelChooseShownEffect(player, channel);
    }
    if (trackerRows(player)) {
        trackerRowFlow(player, flow);
        return;
    }
    // A loop wins over a jump or a break on the same row.
    if (flow.loopSeen) {
        player->jumpPending = 2;
        player->jumpOrder = player->orderIndex;
        player->jumpRow = flow.loopRow;
    } else if (flow.jumpSeen || flow.breakSeen) {
        player->jumpPending = 1;
        player->jumpOrder = flow.jumpSeen ? flow.jumpTarget : player->orderIndex + 1;
        player->jumpRow = flow.breakSeen ? flow.breakRow : 0;
    }
}

// The ticks after a row start; the repeats of a delayed row (t = 0 again) run
// no command at all, except in the tracker's way (trackerRepeatRow).
void laterTick(Player* player) {
    const int channels = moduleChannelLimit(player->module);
    const int t = player->speed > 0 ? player->tick % player->speed : 0;
    for (int c = 0; c < channels; ++c) {
        Channel* channel = &player->channels[c];
        channel->tremoloDelta = 0;
        channel->tickPeriod = channel->period;
        if (t == 0) {
            if (trackerRows(player))
                trackerRepeatRow(player, channel, c);
            else
                delayedRowStartsAgain(player, channel);
            continue;
        }
        applyEffect(player, channel, channel->effect, channel->param, t, false);
        if (channel->effect2 != 0) applyEffect(player, channel, channel->effect2, channel->param2, t, false);
    }
}

void computeFinalVolumes(Player* player) {
    const int channels = moduleChannelLimit(player->module);
    for (int c = 0; c < channels; ++c) {
        Channel* channel = &player->channels[c];
        const bool tremor = channel->effect == FX_TREMOR || channel->effect2 == FX_TREMOR;
        const int volume = tremor && !channel->tremorOn ? 0 : clampValue(channel->volume + channel->tremoloDelta, 0, 64);
        channel->finalVolume = volume * player->globalVolume / 64;
        // An arpeggio past the end of the tracker's period table reads its 0
        // and is silent for the tick; any other period below 1 is not heard.
        const bool tableZero = channel->tickPeriod == 0 && (player->module->behaviourFlags & TRACKER_PERIODS);
        if (channel->tickPeriod <= 0 && !tableZero) channel->tickPeriod = channel->period;
        voiceSetPeriod(&channel->voice, screamHeardPeriod(player, channel->tickPeriod));
        // The global volume scales the FM chip's whole output instead (the
        // mixer applies it), not the carriers' attenuation.
        voiceSetVolume(&channel->voice, channel->adlib ? (channel->fmCut ? 0 : volume) : channel->finalVolume);
    }
}

// A pattern loop replays rows that were heard on this pass; they must not count
// as the song coming back to where it was.
void forgetLoopSection(Player* player) {
    const int rows = patternRows(player);
    const int first = player->jumpRow >= 0 && player->jumpRow < rows ? player->jumpRow : 0;
    for (int row = first; row <= player->row; ++row)
        visitedClearBit(player, visitedBit(player->orderIndex, row));
}

// A jump, a break or the end of a pattern enters a pattern anew; a song-wide
// loop then starts at its first row, whatever row it is entered at.
void enteringPattern(Player* player) {
    if (player->module->behaviourFlags & SHARED_PATTERN_LOOP) player->loopRow = 0;
}

void advancePosition(Player* player) {
    const int64_t ticksInRow = int64_t(player->speed) * (player->patternDelay + 1);
    if (player->tick + 1 < ticksInRow) {
        player->tick += 1;
        return;
    }
    player->tick = 0;
    if (player->jumpPending != 0) {
        const bool detectLoop = player->jumpPending == 1;
        if (player->jumpPending == 2) {
            // Two loop commands sharing a channel's counter can send the song
            // round for ever; that shows as a jump back with a loop state it
            // had before. Otherwise the section is replayed as new.
            const LoopMark mark = loopMarkNow(player);
            if (loopMarkKnown(player, mark))
                songEnds(player, SONG_END_LOOP_REPEATS);
            else
                forgetLoopSection(player);
            loopMarkAdd(player, mark);
        }
        player->jumpPending = 0;
        if (detectLoop) enteringPattern(player);
        const int orderCount = moduleOrderLimit(player->module);
        const int order = player->jumpOrder < orderCount ? player->jumpOrder : orderCount;
        playerSetPosition(player, order, player->jumpRow, detectLoop);
    } else if (player->row + 1 < patternRows(player)) {
        playerSetPosition(player, player->orderIndex, player->row + 1, true);
    } else {
        enteringPattern(player);
        playerSetPosition(player, player->orderIndex + 1, 0, true);
    }
}

}  // namespace

int moduleOrderLimit(const Module* module) { return clampValue(module->orderCount, 0, MAX_ORDERS); }

int moduleChannelLimit(const Module* module) {
    return clampValue(module->channelCount, 0, MAX_CHANNELS);
}

bool orderPlayable(const Module* module, int order) {
    if (order < 0 || order >= moduleOrderLimit(module)) return false;
    const int pattern = module->orders[order];
    const int patternCount = clampValue(module->patternCount, 0, MAX_PATTERNS);
    if (pattern < 0 || pattern >= patternCount) return false;
    const PatternSlot& slot = module->patterns[pattern];
    return slot.cells != nullptr && slot.rows > 0 && slot.rows <= MAX_ROWS;
}

// An end mark ends the song as the end of the list does.
int findPlayableOrder(const Player* player, int from) {
    const Module* module = player->module;
    const int orderCount = moduleOrderLimit(module);
    for (int order = from < 0 ? 0 : from; order < orderCount; ++order) {
        if (module->orders[order] == ORDER_SONG_END) return -1;
        if (orderPlayable(module, order)) return order;
    }
    return -1;
}

bool orderOfEarlierSong(const Player* player, int order) {
    return order >= 0 && order < MAX_ORDERS && ((player->earlierSongOrders[order >> 3] >> (order & 7)) & 1);
}

void playerForgetPath(Player* player) {
    std::memset(player->visitedRows, 0, VISITED_ROWS_BYTES);
    player->loopMarksAdded = 0;
}

void playerSetPosition(Player* player, int order, int row, bool detectLoop) {
    int found = findPlayableOrder(player, order < 0 ? 0 : order);
    int reason = SONG_END_ROW_PLAYED_AGAIN;
    // Another song's part of the order list is the end of this one.
    if (orderOfEarlierSong(player, found)) found = -1;
    if (found < 0) {
        // Past the last order the song goes on at its restart position, with
        // speed, tempo and global volume as they are; as after any other jump
        // it has ended only if it comes to a row it played already.
        found = findPlayableOrder(player, player->songStart > 0 ? player->songStart : player->module->restartPosition);
        if (found < 0) found = findPlayableOrder(player, player->songStart);
        if (found < 0) found = findPlayableOrder(player, 0);
        if (found < 0) {
            // No order can be played: the tick procedure ends the song.
            enterOrder(player, 0, row);
            return;
        }
        reason = SONG_END_PAST_LAST_ORDER;
    }
    enterOrder(player, found, row);
    const int bit = visitedBit(found, player->row);
    if (detectLoop && visitedTest(player, bit)) songEnds(player, reason);
    visitedSet(player, bit);
}

namespace {

// A tick that repeats a row held by a pattern delay, which runs row commands again.
bool tickRepeatsRow(const Player* player) { return player->speed <= 0 || player->tick % player->speed == 0; }

// With `sound` false only what decides the song's path and pace runs: the
// row starts and their repeats, never the ticks between nor the voices'
// volumes and the history.
void processTick(Player* player, bool sound) {
    if (player->pendingTempo != 0) {
        playerSetTempo(player, player->pendingTempo);
        player->pendingTempo = 0;
    }
    const bool playable = orderPlayable(player->module, player->orderIndex);
    if (playable) {
        if (player->tick == 0) {
            rowStart(player);
        } else if (sound || tickRepeatsRow(player)) {
            laterTick(player);
        }
    } else {
        // No order of this song can be played: it ends at once, on every tick.
        player->songLooped = 1;
        player->songEndReason = SONG_END_NOTHING_PLAYABLE;
    }
    if (sound) {
        computeFinalVolumes(player);
        historyRecord(player);
    }
    if (playable) advancePosition(player);
}

}  // namespace

void playerProcessTick(Player* player) { processTick(player, true); }

int playerSequenceTick(Player* player) {
    const bool between = player->tick != 0 && !tickRepeatsRow(player);
    if (!between || !orderPlayable(player->module, player->orderIndex)) {
        processTick(player, false);
        return 1;
    }
    // Nothing that steers the song runs until the row's next repeat or its
    // end: those ticks pass at once, at the tempo the first of them takes up.
    if (player->pendingTempo != 0) {
        playerSetTempo(player, player->pendingTempo);
        player->pendingTempo = 0;
    }
    const int64_t ticksInRow = int64_t(player->speed) * (player->patternDelay + 1);
    const int64_t nextRepeat = (player->tick / player->speed + 1) * int64_t(player->speed);
    const int64_t last = (nextRepeat < ticksInRow ? nextRepeat : ticksInRow) - 1;
    const int ticks = int(last - player->tick + 1);
    player->tick = int(last);
    advancePosition(player);
    return ticks;
}

int playerFadeLevel(const Player* player) {
    if (player->historyCount == 0) return 256;
    // The newest snapshot holds the position that tick played, before the
    // sequencer moved on.
    const Snapshot& played = player->history[(player->historyCount - 1) % HISTORY_SIZE];
    const Module* module = player->module;
    if (!orderPlayable(module, played.orderIndex) || findPlayableOrder(player, played.orderIndex + 1) >= 0)
        return 256;
    const int rows = module->patterns[played.pattern].rows;
    const int level = 256 - played.row * 256 / (rows + 1);
    return level > 0 ? level : 0;
}

void playerSkipPattern(Player* player, int direction) {
    const int step = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    const int orderCount = moduleOrderLimit(player->module);
    if (step == 0 || orderCount == 0) return;
    int order = player->orderIndex + step;
    if (order < 0) order = 0;
    if (order >= orderCount) order = orderCount - 1;
    while (order >= 0 && order < orderCount && !orderPlayable(player->module, order)) order += step;
    if (order < 0 || order >= orderCount) return;
    player->tick = 0;
    player->patternDelay = 0;
    player->jumpPending = 0;
    player->tickSamplesLeft = 0.0;
    playerForgetPath(player);
    for (Channel& channel : player->channels) channel.loopCount = 0;
    player->loopRow = 0;
    player->loopCount = 0;
    playerSetPosition(player, order, 0, false);
}

}  // namespace kov
