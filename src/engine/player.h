// The playback state of one module: sequencer position, speed and tempo, 32
// channels, the frame clocks and the history of positions. How the channels
// are mixed (format, volumes, fade, filter, effect, buffer) is the mixer's.
#pragma once

#include <cstdint>

#include "engine/voice.h"
#include "module/module.h"

namespace kov {

constexpr int HISTORY_SIZE = 512;
constexpr int VISITED_ROWS_BYTES = 8193;
constexpr int LOOP_MARKS = 256;   // pattern-loop jumps remembered per pass of the song

// Period limits for slides: Amiga range with AMIGA_LIMITS, else a wide range.
constexpr int AMIGA_PERIOD_MIN = 452;
constexpr int AMIGA_PERIOD_MAX = 3424;
constexpr int PERIOD_MIN = 40;
constexpr int PERIOD_MAX = 0x7FFFF;

// Two-operator voices of the emulated OPL3 chip that AdLib channels drive.
constexpr int FM_VOICES = 18;
// Voices 6..8 of the first bank make the chip's rhythm section, which plays
// the drums; melodic notes sound on the other 15.
constexpr int FM_RHYTHM_VOICE = 6;
constexpr int FM_RHYTHM_VOICES = 3;

// 1712 x 8363: the period of note 49 times its base rate.
constexpr double PERIOD_RATE_PRODUCT = 14317456.0;
// What the mixer divides by a period to get a playback frequency: about 8363
// Hz at period 1712, the pitch every format but the MOD family is tuned to.
constexpr double MIXER_CLOCK = 14317056.0;
// The PAL Amiga's audio clock, 3546895 Hz, in the engine's periods (four
// times the Amiga's): the pitch of the MOD family, period 1712 at 8287 Hz.
constexpr double AMIGA_PERIOD_CLOCK = 4.0 * 3546895.0;

struct Channel {
    // What the mixer plays: the engine changes it only through the voice calls.
    Voice voice;
    int shownInstrument;
    int note;  // 0-based note index of the last triggered note, -1 at creation
    int instrument;
    int baseRate;
    int period;
    int tickPeriod;
    int finetune;  // -8..7: the period-table row of a module with TRACKER_PERIODS
    int portaTarget;
    int volume;
    int finalVolume;
    int pan;
    int surround;
    int muted;
    int effect, param, effect2, param2;
    PatternCell delayedCell;
    int delayTick;
    int strandedPeriod;  // TRACKER_ROWS: a delayed note's period the next row starts with; 0 = none
    int portaSpeed;
    int vibratoSpeed, vibratoDepth, vibratoPos, vibratoWave, vibratoFine;
    int tremoloSpeed, tremoloDepth, tremoloPos, tremoloWave;
    int slideMemory, portaMemory, offsetMemory, arpeggioMemory, retrigMemory, tremorMemory;
    int effectMemory;      // SHARED_EFFECT_MEMORY: the last nonzero parameter of any command
    uint32_t startOffset;  // OFFSET_KEPT_BY_NOTES: the frame the last note started at
    int noteCut;           // the last note was cut or stopped (CUT_NOTES_STAY_CUT)
    int retrigCount, tremorCount, tremorOn;
    int loopRow, loopCount;
    // TRACKER_SAMPLES: where the next note of the channel's sample starts, in
    // frames, and the frames from there to the end of the first pass (2 once
    // an offset ran past it: the note then plays only the loop, if any).
    uint32_t samplePointer;
    uint32_t sampleLeft;
    int glissando;
    int tremoloDelta;
    int shownNote;
    int shownEffect;
    int adlib;  // an AdLib channel: plays FM instruments only
    // The OPL voice an AdLib channel drives, counted in channel order past
    // the rhythm section; -1 on a sampled channel and on AdLib channels past
    // the chip's voices. The mixer brings that chip voice to what the
    // channel's voice plays.
    int fmVoice;
    // The drum (AdlibDrum) a drum instrument strikes on this AdLib channel;
    // ADLIB_MELODIC on a melody channel, where drum instruments are silent.
    int fmDrum;
    // A note cut on an AdLib channel silences the FM voice until the next
    // note and leaves the channel's volume for that note.
    int fmCut;
    // ADLIB_PORTA_NOTES_WAIT: a tone-portamento note waits for the next row.
    int fmPortaWaits;
};

// Why the song ended last (songLooped was set).
enum SongEnd : int {
    SONG_END_NONE = 0,
    SONG_END_ROW_PLAYED_AGAIN = 1,  // a jump, a break or the next row led to a row already played
    SONG_END_PAST_LAST_ORDER = 2,   // past the last order, the restart position's row was played already
    SONG_END_LOOP_REPEATS = 3,      // a pattern loop jumped back with a loop state it had before
    SONG_END_NOTHING_PLAYABLE = 4,  // no order of the song can be played
};

// A pattern loop's jump back, with the loop state of every channel at that
// moment. The song's path depends only on its position and these states, so
// the same mark twice means the song repeats itself for ever.
struct LoopMark {
    int32_t order;
    int32_t fromRow;  // the row of the loop command: two loops may go back to one row
    int32_t row;
    uint32_t channels[MAX_CHANNELS];  // loopRow << 16 | loopCount, per channel
    uint32_t shared;                  // the same for the song's one loop (SHARED_PATTERN_LOOP)
};

struct SnapshotChannel {
    int32_t instrument;
    int32_t note;
    int32_t volume;
    int32_t pan;
    int32_t surround;
    int32_t effect;
    int32_t peak;
    int32_t playing;
    int32_t muted;
};

// What the screen shows for one tick, keyed by the output frame where it starts.
struct Snapshot {
    uint64_t clock;
    int32_t orderIndex;
    int32_t pattern;
    int32_t row;
    int32_t speed;
    int32_t tempo;
    int32_t timeMs;
    SnapshotChannel channels[MAX_CHANNELS];
};

struct Player {
    const Module* module;
    Channel channels[MAX_CHANNELS];
    int orderIndex;
    int row;
    int tick;
    int speed;
    int tempo;
    int globalVolume;
    int pattern;
    int patternDelay;
    int jumpOrder;
    int jumpRow;
    int jumpPending;  // 0 none, 1 jump or break (loop detection), 2 pattern loop
    int songLooped;
    int songEndReason;  // a SongEnd: why songLooped was set last
    // The song's one pattern loop, with SHARED_PATTERN_LOOP: start row and
    // repeats still to play.
    int loopRow;
    int loopCount;
    // Which of the module's songs plays: the order it starts at, and the
    // orders earlier songs play (entering one ends this song), a bit each.
    int songStart;
    uint8_t earlierSongOrders[MAX_ORDERS / 8];
    uint8_t* visitedRows;
    LoopMark loopMarks[LOOP_MARKS];  // a ring: the newest LOOP_MARKS jumps of this pass
    uint32_t loopMarksAdded;
    int sampleRate;  // gives the tick length and the elapsed time
    int extendedTempos;
    double periodClock;  // what the mixer divides by a period to get a playback frequency
    int pendingTempo;    // TRACKER_ROWS: a tempo set on this tick, taken up on the next; 0 = none
    double samplesPerTick;
    double tickSamplesLeft;
    uint64_t outputClock;   // stamps the snapshots; advanced by whoever renders
    uint64_t playedFrames;  // since the last restart
    Snapshot history[HISTORY_SIZE];
    uint32_t historyCount;
    uint32_t randomState;  // the random waveform's generator, seeded at creation
};

// How playerInit reads a combined speed/tempo command of 32 and more.
enum TempoReading : int {
    TEMPOS_NEVER = 0,   // always a speed (-e)
    TEMPOS_USUALLY = 1, // a tempo, unless the song looks written for a tracker without tempos
    TEMPOS_ALWAYS = 2,  // always a tempo
};

// Creation and life cycle. The Player block belongs to the caller, which
// zero-fills nothing: playerInit does. tempoReading is a TempoReading; the
// Player's extendedTempos holds what was decided.
int playerInit(Player* player, const Module* module, int sampleRate, int tempoReading);
void playerRestart(Player* player);
void playerFree(Player* player);
// Tunes a module of the MOD family as the other formats are, 8363 Hz at
// period 1712 (about 16 cents above the Amiga), for listeners used to that.
void playerUseClassicModPitch(Player* player);

// Sequencing.
void playerProcessTick(Player* player);
void playerSetPosition(Player* player, int order, int row, bool detectLoop);
int findPlayableOrder(const Player* player, int from);
void playerSetTempo(Player* player, int tempo);
void playerSkipPattern(Player* player, int direction);
void playerApplyPanning(Player* player, int separation);

// The fade that belongs to the tick processed last: 256 unless that tick
// played in the song's last playable order, else 256 - row x 256 / (rows + 1),
// at least 0. The mixer applies it when the song is to fade out at its end.
int playerFadeLevel(const Player* player);

// Control operations run by the main loop under the player lock.
void playerNudgeSpeed(Player* player, int delta);
void channelNudgePan(Player* player, int channel, int delta);
void channelSetPan(Player* player, int channel, int pan);
void channelSetSurround(Player* player, int channel);
void channelToggleMute(Player* player, int channel);
// soloChannel is the main loop's: -1 when no channel is soloed.
void playerToggleSolo(Player* player, int channel, int* soloChannel);

// The songs of a module (SEVERAL_SONGS): the first starts at its first
// playable order, each further one at the first playable order that no
// earlier song plays. Fills at most maxSongs start orders and returns how
// many songs there are, at least 1.
constexpr int MAX_SONGS = MAX_ORDERS;
int moduleFindSongs(const Module* module, int* starts, int maxSongs);

// Makes the player play song `song` (0-based) from its start, ending where
// it runs into an earlier song's orders. False, and nothing changed, when
// the module has no such song or memory is short.
bool playerSelectSong(Player* player, int song);

// Seconds from the start of song `song` (0-based, see moduleFindSongs) until
// it ends, at most limitSeconds, with the given TempoReading; 0 when memory
// is short or there is no such song.
double songSeconds(const Module* module, int tempoReading, double limitSeconds, int song = 0);

// Some 31-sample MODs were written for trackers that read every Fxx as a
// speed. True when the module allows that reading, no row sets both a speed
// and a tempo, the song lasts 8 minutes or more read with tempos, and is
// shorter read with speeds.
bool songLooksSpeedOnly(const Module* module);

// The period of a 0-based note index at a base rate (the pitch model).
int notePeriod(int note, int baseRate);

// Position history: the newest snapshot at or before clock, or null before the first tick.
const Snapshot* playerFindSnapshot(const Player* player, uint64_t clock);

}  // namespace kov
