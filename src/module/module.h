// The song model: one format-neutral form that every loader fills and that the
// engine, the mixer and the screen read. Nothing after loading looks at the file.
#pragma once

#include <cstdint>
#include <memory>

#include "base/fixed_text.h"

namespace kov {

constexpr int MAX_CHANNELS = 32;
constexpr int MAX_PATTERNS = 256;
constexpr int MAX_ORDERS = 256;
constexpr int MAX_SAMPLES = 256;  // numbered 1..256
constexpr int MAX_ROWS = 1024;

// Order entries that name no pattern: one the sequence passes over, and the
// end of a song (a further song may follow it).
constexpr int32_t ORDER_SKIPPED = -1;
constexpr int32_t ORDER_SONG_END = -2;

constexpr uint8_t NOTE_OFF = 254;
constexpr uint8_t VOLUME_NONE = 255;

// Frames past a sample's end that hold the loop copy or silence, and the
// spare values allocated after every sample's data.
constexpr int SAMPLE_GUARD_FRAMES = 16;
constexpr int SAMPLE_SPARE_VALUES = 32;

// Internal effect codes. The loaders translate their formats' commands into
// these; the engine gives them meaning.
enum EffectCode : uint8_t {
    FX_NONE = 0,
    FX_ARPEGGIO = 1,
    FX_PORTA_UP = 2,
    FX_PORTA_DOWN = 3,
    FX_FINE_PORTA_UP = 4,
    FX_FINE_PORTA_DOWN = 5,
    FX_EXTRA_FINE_PORTA_UP = 6,
    FX_EXTRA_FINE_PORTA_DOWN = 7,
    FX_S3M_PORTA_UP = 8,
    FX_S3M_PORTA_DOWN = 9,
    FX_TONE_PORTA = 10,
    FX_VIBRATO = 11,
    FX_FINE_VIBRATO = 12,
    FX_PORTA_VOLSLIDE = 13,
    FX_VIBRATO_VOLSLIDE = 14,
    FX_TREMOLO = 15,
    FX_TREMOR = 16,
    FX_SET_PANNING = 17,
    FX_SURROUND = 18,
    FX_SAMPLE_OFFSET = 19,
    FX_VOLSLIDE = 20,
    FX_S3M_VOLSLIDE = 21,
    FX_S3M_PORTA_VOLSLIDE = 22,
    FX_S3M_VIBRATO_VOLSLIDE = 23,
    FX_FINE_VOLSLIDE_UP = 24,
    FX_FINE_VOLSLIDE_DOWN = 25,
    FX_POSITION_JUMP = 26,
    FX_SET_VOLUME = 27,
    FX_PATTERN_BREAK = 28,
    FX_SET_SPEED = 29,
    FX_SET_TEMPO = 30,
    FX_SPEED_OR_TEMPO = 31,
    FX_GLISSANDO = 32,
    FX_VIBRATO_WAVE = 33,
    FX_TREMOLO_WAVE = 34,
    FX_SET_FINETUNE = 35,
    FX_PATTERN_LOOP = 36,
    FX_RETRIG = 37,
    FX_S3M_RETRIG = 38,
    FX_NOTE_CUT = 39,
    FX_NOTE_DELAY = 40,
    FX_PATTERN_DELAY = 41,
    FX_GLOBAL_VOLUME = 42,
    FX_UNUSED_43 = 43,
    FX_AMF_PORTA = 44,
    FX_AMF_FINE_PORTA = 45,
    FX_AMF_EXTRA_FINE_PORTA = 46,
    FX_AMF_VOLSLIDE = 47,
    FX_AMF_FINE_VOLSLIDE = 48,
    FX_AMF_PORTA_VOLSLIDE = 49,
    FX_AMF_VIBRATO_VOLSLIDE = 50,
    FX_FAR_PORTA_UP = 51,
    FX_FAR_PORTA_DOWN = 52,
    FX_669_FINE_PORTA = 53,
    // The trackers of these formats kept a playback rate in Hz rather than a
    // period: their slides add Hz, so they sound the same in every octave.
    FX_669_PORTA_UP = 54,
    FX_669_PORTA_DOWN = 55,
    FX_669_TONE_PORTA = 56,
    FX_669_VIBRATO = 57,
    FX_FAR_TONE_PORTA = 58,
    FX_LAST = 58,
};

// Format-specific playback rules; the engine tests these bits, never the format.
enum BehaviourFlag : int32_t {
    AMIGA_LIMITS = 1,        // periods clamped to the Amiga range
    // Vibrato and tremolo are heard on a row's first tick too, where their
    // wave is (only the later ticks move it on); tremolo is four times
    // shallower than the MOD family's; arpeggio 0 repeats the last one.
    VIBRATO_FIRST_TICK = 2,
    FAST_VOLUME_SLIDES = 4,  // volume slides act on tick 0 as well
    // Fxx of 32 and more may be meant as speeds: the file's signature was also
    // written by trackers without tempos. The engine decides from the song.
    SPEEDS_ABOVE_31_POSSIBLE = 8,
    // One pattern loop for the whole song instead of one per channel: every
    // channel's loop command moves the same start row and counter. The start
    // goes back to row 0 whenever a pattern is entered, and to the row after
    // the loop command when a loop has played out.
    SHARED_PATTERN_LOOP = 16,
    // The order list may hold further songs after the first: the parts of it
    // that no earlier song reaches (behind an end mark or a final jump).
    SEVERAL_SONGS = 32,
    // A period P sounds at the PAL Amiga's audio clock, 3546895 / P Hz (the
    // MOD family), instead of 8363 Hz at period 428.
    AMIGA_CLOCK = 64,
    // Files the Amiga's own trackers could have written (4 channels, notes in
    // their three octaves) play by that tracker's rules; the engine reads them
    // rule by rule:
    // notes come from the tracker's period table with its 16 finetune rows,
    // slides stop at its two limits, an arpeggio reads on past a row's end.
    TRACKER_PERIODS = 128,
    // Row-level commands as that tracker ran them: pattern delays repeat the
    // row's first-tick commands, a position jump clears an earlier break's
    // row, a note delay never reaches past its row, a retrigger counts the
    // row's ticks, a tempo change waits for the next tick.
    TRACKER_ROWS = 256,
    // Samples as that tracker's voices took them: an instrument number without
    // a note, or beside a tone-portamento note, sets the volume at once but
    // changes the sample only where the playing one (or its loop) ends; a
    // note starts where the channel's sample pointer is, and a sample offset
    // moves that pointer once before the note starts and once after.
    TRACKER_SAMPLES = 512,
    // The song's first tempo comes from the oldest trackers' timer, which
    // could run faster than any tempo command: the player starts with it up
    // to MAX_TIMER_TEMPO; tempo commands stay within 32..255.
    TIMER_TEMPO = 1024,
    // One remembered parameter per channel: every command's nonzero parameter
    // is kept, whatever the command (an empty or unknown one included), and
    // the volume slides, portamentos, tremor, arpeggio, retrigger and tremolo
    // take it when their own parameter is 0. Needs PatternCell::rawParam.
    // The vibrato that Kxy continues is a plain one, even after a fine one.
    SHARED_EFFECT_MEMORY = 4096,
    // Periods as that tracker kept them: a note or a slide never goes past
    // the longest period (32767, or the Amiga range with AMIGA_LIMITS, which
    // holds for notes as well), a slide that takes the period to 0 or below
    // stops the note, and what is heard never goes above the pitch of period
    // 64. A portamento up or down right after an arpeggio slides from the
    // last note the arpeggio played.
    SCREAM_PERIODS = 8192,
    // A note without an instrument number starts where the channel's last
    // note started (its sample offset); one with a number starts at the
    // sample's beginning unless an offset command says otherwise.
    OFFSET_KEPT_BY_NOTES = 16384,
    // The repeats of a row held by a row delay start again: the fine slides
    // act once more, a note delay fires again, and a retrigger counts their
    // first ticks as it counts the others.
    DELAYED_ROWS_START_AGAIN = 32768,
    // A note cut (a cut command or a note-off) stays cut: a retrigger does
    // not bring it back.
    CUT_NOTES_STAY_CUT = 65536,
    // Tremor and the retrigger count every tick, a row's first included, and
    // act on the tick after their count is full; a note cut after 0 ticks
    // does nothing, and a note delayed by 0 ticks never plays (nor does its
    // instrument or volume take effect).
    TICK_COUNTERS = 131072,
    // On an AdLib channel a note with a tone portamento does not slide: the
    // channel takes that note at the start of the next row, unless that row
    // brings another such note.
    ADLIB_PORTA_NOTES_WAIT = 262144,
};

// The fastest timer tempo reference players accept (timer byte 220).
constexpr int MAX_TIMER_TEMPO = 727;

// What an S3M saved by the tracker that defined the format plays by.
constexpr int32_t SCREAM_TRACKER_RULES =
    SHARED_PATTERN_LOOP | SHARED_EFFECT_MEMORY | SCREAM_PERIODS | OFFSET_KEPT_BY_NOTES | ADLIB_PORTA_NOTES_WAIT;

using NameText = FixedText<33>;  // 32 characters plus the terminator

// What a sample plays: its own data, or (S3M AdLib instruments) an FM voice
// described by OPL2 register bytes, which has no data.
enum SampleKind : int32_t {
    SAMPLE_PCM = 0,
    SAMPLE_ADLIB = 1,
};

// An AdLib instrument's register bytes, in the order the S3M format keeps
// them: modulator and carrier of registers 0x20 (flags and multiplier), 0x40
// (key scaling and output level), 0x60 (attack and decay), 0x80 (sustain and
// release) and 0xE0 (waveform), then 0xC0 (feedback and connection) and one
// byte not used.
constexpr int ADLIB_REGISTER_BYTES = 12;

// An AdLib instrument is a melodic voice or one of the chip's five drums,
// which its rhythm section plays on fixed operators.
enum AdlibDrum : int32_t {
    ADLIB_MELODIC = 0,
    ADLIB_BASS_DRUM = 1,
    ADLIB_SNARE = 2,
    ADLIB_TOM = 3,
    ADLIB_CYMBAL = 4,
    ADLIB_HI_HAT = 5,
};
constexpr int ADLIB_DRUMS = 5;

// What a channel plays: samples, or FM voices on an OPL2 chip (S3M AdLib
// channels). An AdLib channel plays only AdLib instruments and a sampled one
// only sampled instruments, as in the tracker that wrote them; both run every
// command.
enum ChannelKind : int32_t {
    CHANNEL_SAMPLED = 0,
    CHANNEL_ADLIB = 1,
};

struct PatternCell {
    uint8_t note = 0;  // 0 none, 1..120 a note, NOTE_OFF
    uint8_t instrument = 0;
    uint8_t volume = VOLUME_NONE;
    uint8_t effect = 0;
    uint8_t param = 0;
    uint8_t effect2 = 0;
    uint8_t param2 = 0;
    // The command's parameter byte as the file stored it, before the loader
    // translated it: what a tracker with one effect memory per channel keeps
    // (SHARED_EFFECT_MEMORY). 0 where no loader sets it.
    uint8_t rawParam = 0;
};
static_assert(sizeof(PatternCell) == 8);

struct Sample {
    NameText name;
    int16_t* data = nullptr;  // length values + SAMPLE_SPARE_VALUES, owned by the Module
    uint32_t length = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    int32_t looped = 0;
    int32_t volume = 0;
    int32_t baseRate = 0;  // rate of note 49; 0 becomes 8363 at finalisation
    int32_t finetune = 0;  // -8..7 eighths of a semitone, as the MOD family stores it
    int32_t hasData = 0;
    int32_t is16Bit = 0;
    // Frames actually allocated in `data` (without the spare values). A
    // loader can never make `length` claim more than this: finalisation cuts it.
    uint32_t dataFrames = 0;
    int32_t kind = SAMPLE_PCM;
    // SAMPLE_ADLIB only; `volume` and `baseRate` (the rate of note 49) are
    // read as for any sample.
    uint8_t adlibRegs[ADLIB_REGISTER_BYTES] = {};
    int32_t adlibDrum = ADLIB_MELODIC;  // AdlibDrum
};

struct PatternSlot {
    int32_t rows = 0;  // 1..1024 once allocated, 0 when empty
    PatternCell* cells = nullptr;  // rows x channelCount, row by row
};

struct Module {
    NameText name;
    FixedText<24> formatTag;
    int32_t channelCount = 0;
    int32_t sampleCount = 0;
    Sample samples[MAX_SAMPLES + 1];  // slot 0 is never filled
    int32_t patternCount = 0;
    PatternSlot patterns[MAX_PATTERNS];
    int32_t orderCount = 0;
    int32_t orders[MAX_ORDERS] = {};
    int32_t restartPosition = 0;
    int32_t initialSpeed = 6;
    int32_t initialTempo = 125;
    int32_t globalVolume = 64;
    int32_t channelPan[MAX_CHANNELS] = {};
    int32_t channelSurround[MAX_CHANNELS] = {};
    int32_t channelKind[MAX_CHANNELS] = {};  // ChannelKind
    // The drum an AdLib channel strikes with a drum instrument (AdlibDrum);
    // ADLIB_MELODIC on a melody channel.
    int32_t channelDrum[MAX_CHANNELS] = {};
    int32_t hasPanning = 0;
    int32_t behaviourFlags = 0;
    int32_t octaveOffset = 0;
    int32_t fileSize = 0;
    // Bytes of pattern cells (5 per cell) and of sample sources. Kept in 64
    // bits: 256 samples of 4 M 16-bit frames already pass the 32-bit range.
    int64_t memoryUsed = 0;
};

// Allocates a Module with the defaults set (speed 6, tempo 125, global volume
// 64, pans left/right/right/left); null when memory is short.
Module* moduleCreate();
void moduleFree(Module* module);

// Owns a Module for a scope (tests, tools, benchmarks) and frees it with moduleFree.
struct ModuleDeleter {
    void operator()(Module* module) const { moduleFree(module); }
};
using ModulePtr = std::unique_ptr<Module, ModuleDeleter>;

// Allocates pattern slot `index` with `rows` rows of channelCount empty cells.
// -1 for a bad index, rows outside 1..MAX_ROWS or no memory (slot left empty).
int moduleAllocPattern(Module* module, int index, int rows);

// No range checks: callers stay inside the slot's rows and the module's channels.
inline PatternCell* moduleCell(Module* module, int pattern, int row, int channel) {
    return module->patterns[pattern].cells + row * module->channelCount + channel;
}
inline const PatternCell* moduleCell(const Module* module, int pattern, int row, int channel) {
    return module->patterns[pattern].cells + row * module->channelCount + channel;
}

// The channels that play samples (not AdLib ones), which the mixer's
// channel-count gain is made for.
int moduleSampledChannels(const Module* module);

// Replace a sample's data with converted signed 16-bit values. -1 when memory
// is short (the sample is then left without data).
int sampleSetData8(Sample* sample, const uint8_t* bytes, uint32_t count, bool unsignedSource,
                   bool deltaSource);
int sampleSetData16(Sample* sample, const uint8_t* bytes, uint32_t frames, bool unsignedSource,
                    bool bigEndianSource);

// Makes one filled sample ready for the mixer: loop repair, the 16 guard
// frames after the end, volume clamp, default rate.
void sampleFinalise(Sample* sample);

// Note 1..120 nearest to an Amiga period; 0 when the period is below 1.
int periodToNote(int period);

// The Amiga trackers' period table: AMIGA_NOTES notes from C-1 (period 856
// at finetune 0, note AMIGA_FIRST_NOTE here) to B-3 (113, the lowest period
// the tracker plays), one row per
// finetune -8..7.
constexpr int AMIGA_NOTES = 36;
constexpr int AMIGA_FIRST_NOTE = 37;
constexpr int AMIGA_PERIOD_LOWEST = 113;
// The period of note index 0..35 of a finetune's row. Indices past 35 read
// on as the tracker's arpeggio did: index 36 is 0 (silence), 37 and on are
// the row's notes from C-1 again.
int amigaTablePeriod(int finetune, int index);
// The first index of the finetune's row whose period is at or below the
// given one (how the tracker names a period's note); -1 below the row's end.
int amigaTableIndex(int finetune, int period);

// Base rate for a finetune counted in eighths of a semitone.
int finetuneToRate(int finetune);

// Copies a fixed-width name field: stops at a zero byte, the field width or 32
// characters; control bytes become blanks; trailing blanks are removed.
void copyName(NameText& destination, const uint8_t* source, int fieldWidth);

// Display name of an effect code; empty text for codes without one.
const char* effectName(int code);

}  // namespace kov
