// S3M: up to 32 channels picked through a channel-settings table, packed
// patterns of 64 rows, instruments and patterns found through pointers counted
// in 16-byte paragraphs, 8- or 16-bit samples. Little-endian throughout.
#include "module/formats/formats.h"
#include "module/formats/loader_common.h"
#include "module/reader.h"

namespace kov {

namespace {

// Header fields.
constexpr uint64_t TITLE = 0;             // 28 bytes
constexpr int TITLE_SIZE = 28;
constexpr uint64_t FILE_TYPE = 29;        // 16 for a module
constexpr uint64_t ORDER_COUNT = 32;      // OrdNum, 16 bits
constexpr uint64_t INSTRUMENT_COUNT = 34; // InsNum, 16 bits
constexpr uint64_t PATTERN_COUNT = 36;    // PatNum, 16 bits
constexpr uint64_t FLAGS = 38;            // bit 16: Amiga limits, bit 64: fast volume slides
constexpr uint64_t TRACKER_VERSION = 40;  // 0x1300 always slid fast
constexpr uint64_t SAMPLE_FORMAT = 42;    // 2: unsigned sample data
constexpr uint64_t SIGNATURE = 44;        // "SCRM"
constexpr uint64_t GLOBAL_VOLUME = 48;
constexpr uint64_t INITIAL_SPEED = 49;
constexpr uint64_t INITIAL_TEMPO = 50;
constexpr uint64_t MASTER_VOLUME = 51;    // bit 128: stereo
constexpr uint64_t PAN_MARKER = 53;       // 252: a default pan table follows the pointers
constexpr uint64_t CHANNEL_SETTINGS = 64; // 32 bytes, one per source channel
constexpr uint64_t ORDER_LIST = 96;       // then the instrument and pattern pointers

constexpr uint64_t HEADER_SIZE = 96;
constexpr int SOURCE_CHANNELS = 32;
constexpr int MAX_COUNT = 256;
constexpr uint16_t FAST_SLIDE_VERSION = 0x1300;
constexpr uint16_t FAST_SLIDE_FLAG = 64;
constexpr uint16_t AMIGA_LIMITS_FLAG = 16;
// Versions 3.00 to 3.FF of the tracker itself write 0x13xx; other trackers
// write their own high nibble and keep the rules they had.
constexpr uint16_t SCREAM_TRACKER_3 = 0x13;
constexpr uint16_t UNSIGNED_SAMPLES = 2;
constexpr uint8_t STEREO_BIT = 128;
constexpr uint8_t PAN_TABLE_PRESENT = 252;
constexpr uint8_t PAN_GIVEN_BIT = 32;
constexpr uint8_t LAST_LEFT_CHANNEL = 7;     // settings 0..7: left sample channels
constexpr uint8_t LAST_SAMPLE_CHANNEL = 15;  // 8..15: right sample channels
constexpr uint8_t LAST_MELODY_CHANNEL = 24;  // 16..24: AdLib melody channels A1..A9
constexpr uint8_t FIRST_DRUM_CHANNEL = 25;   // 25..29: the AdLib bass drum, snare, tom, cymbal, hi-hat
constexpr uint8_t LAST_ADLIB_CHANNEL = 29;
constexpr uint8_t ORDER_SEPARATOR = 254;     // skipped by the tracker
constexpr uint8_t ORDER_END = 255;           // ends the song
constexpr int MAX_VOLUME = 64;
constexpr int MIN_TEMPO = 32;
constexpr uint64_t PARAGRAPH = 16;

// Instrument record fields.
constexpr uint64_t INS_TYPE = 0;        // 1: sampled, 2: AdLib melodic, 3..7: AdLib drums
constexpr uint64_t INS_POINTER_HI = 13; // data paragraph, bits 16..23
constexpr uint64_t INS_POINTER_LO = 14; // data paragraph, bits 0..15
constexpr uint64_t INS_LENGTH = 16;     // frames, 32 bits
constexpr uint64_t INS_ADLIB_REGS = 16;  // AdLib: the 12 register bytes instead of length and loop
constexpr uint64_t INS_LOOP_START = 20;
constexpr uint64_t INS_LOOP_END = 24;
constexpr uint64_t INS_VOLUME = 28;
constexpr uint64_t INS_FLAGS = 31;      // bit 1: looped, bit 4: 16-bit data
constexpr uint64_t INS_RATE = 32;       // Hz of C-4, 32 bits
constexpr uint64_t INS_NAME = 48;       // 28 bytes
constexpr int INS_NAME_SIZE = 28;
constexpr uint64_t INSTRUMENT_SIZE = 80;
constexpr uint8_t SAMPLED_INSTRUMENT = 1;
constexpr uint8_t ADLIB_MELODIC_INSTRUMENT = 2;
constexpr uint8_t ADLIB_BASS_DRUM_INSTRUMENT = 3;  // then snare, tom, cymbal, hi-hat up to 7
constexpr uint8_t ADLIB_HI_HAT_INSTRUMENT = 7;
constexpr uint8_t LOOP_BIT = 1;
constexpr uint8_t SIXTEEN_BIT = 4;
constexpr uint32_t MAX_LENGTH = 4194304;
constexpr uint32_t MAX_RATE = 65535;

// Packed pattern events.
constexpr int PATTERN_ROWS = 64;
constexpr uint64_t PACKED_LENGTH_SIZE = 2;  // the 16-bit byte count before the events
// The most a pattern's events can take: every row ends with a 0, and each of
// the 32 channels has at most one event of 6 bytes per row.
constexpr uint64_t MAX_PACKED_SIZE = PATTERN_ROWS * (1 + SOURCE_CHANNELS * 6);
constexpr uint8_t HAS_NOTE = 32;    // note and instrument bytes follow
constexpr uint8_t HAS_VOLUME = 64;  // a volume byte follows
constexpr uint8_t HAS_COMMAND = 128;// command and info bytes follow
constexpr uint8_t NO_NOTE = 255;
constexpr uint8_t SOURCE_NOTE_OFF = 254;

struct S3mCounts {
    int orders = 0;
    int instruments = 0;
    int patterns = 0;
};

// Bytes the header and its three tables take; a shorter file is truncated.
uint64_t tablesSize(const S3mCounts& counts) {
    return HEADER_SIZE + uint64_t(counts.orders) + 2 * uint64_t(counts.instruments) +
           2 * uint64_t(counts.patterns);
}

bool recognise(const ByteReader& file) {
    return file.size >= HEADER_SIZE && file.matches(SIGNATURE, "SCRM", 4) && file.u8(FILE_TYPE) == 16;
}

uint32_t rateOf(const ByteReader& file, uint64_t record) {
    const uint32_t rate = file.u32le(record + INS_RATE);
    return rate > MAX_RATE ? MAX_RATE : rate;
}

// An FM voice: no data, the register bytes, a volume and the rate of C-4.
void readAdlibInstrument(const ByteReader& file, uint64_t record, Sample* sample) {
    sample->kind = SAMPLE_ADLIB;
    for (int i = 0; i < ADLIB_REGISTER_BYTES; ++i)
        sample->adlibRegs[i] = file.u8(record + INS_ADLIB_REGS + uint64_t(i));
    sample->volume = file.u8(record + INS_VOLUME);
    sample->baseRate = int32_t(rateOf(file, record));
}

// Returns false only when memory runs out.
bool readInstrument(const ByteReader& file, uint64_t record, bool unsignedData, Sample* sample) {
    readName(sample->name, file, record + INS_NAME, INS_NAME_SIZE);
    const uint8_t type = file.u8(record + INS_TYPE);
    if (type >= ADLIB_MELODIC_INSTRUMENT && type <= ADLIB_HI_HAT_INSTRUMENT) {
        readAdlibInstrument(file, record, sample);
        sample->adlibDrum = type - ADLIB_MELODIC_INSTRUMENT;
        return true;
    }
    if (type != SAMPLED_INSTRUMENT) return true;
    const uint8_t flags = file.u8(record + INS_FLAGS);
    sample->loopStart = file.u32le(record + INS_LOOP_START);
    sample->loopEnd = file.u32le(record + INS_LOOP_END);
    sample->looped = (flags & LOOP_BIT) ? 1 : 0;
    sample->volume = file.u8(record + INS_VOLUME);
    sample->baseRate = int32_t(rateOf(file, record));

    const uint64_t paragraph = uint64_t(file.u8(record + INS_POINTER_HI)) << 16 | file.u16le(record + INS_POINTER_LO);
    uint32_t length = file.u32le(record + INS_LENGTH);
    if (length > MAX_LENGTH) length = MAX_LENGTH;
    const SampleCoding coding{.sixteenBit = (flags & SIXTEEN_BIT) != 0, .unsignedData = unsignedData};
    const uint64_t bytes = coding.sixteenBit ? 2 * uint64_t(length) : length;
    return sampleReadData(sample, file, paragraph * PARAGRAPH, bytes, coding) >= 0;
}

void translate(int command, int info, PatternCell* cell) {
    // By command letter, A = 1. Entries that need their parameter changed or
    // depend on it are finished in the switch below.
    static const uint8_t COMMANDS[27] = {
        FX_NONE,                  // 0: none
        FX_SET_SPEED,             // A set speed (0 is ignored)
        FX_POSITION_JUMP,         // B jump to order
        FX_PATTERN_BREAK,         // C break to row, written in decimal digits
        FX_S3M_VOLSLIDE,          // D volume slide, fine when a nibble is F
        FX_S3M_PORTA_DOWN,        // E portamento down, fine with Fx and Ex
        FX_S3M_PORTA_UP,          // F portamento up, fine with Fx and Ex
        FX_TONE_PORTA,            // G tone portamento
        FX_VIBRATO,               // H vibrato
        FX_TREMOR,                // I tremor: on and off ticks
        FX_ARPEGGIO,              // J arpeggio
        FX_S3M_VIBRATO_VOLSLIDE,  // K vibrato continued + volume slide
        FX_S3M_PORTA_VOLSLIDE,    // L tone portamento continued + volume slide
        FX_NONE,                  // M channel volume: not in this tracker's player
        FX_NONE,                  // N channel volume slide: likewise
        FX_SAMPLE_OFFSET,         // O sample offset in 256-frame steps
        FX_NONE,                  // P panning slide: not supported
        FX_S3M_RETRIG,            // Q retrigger with volume change
        FX_TREMOLO,               // R tremolo
        FX_NONE,                  // S special: split by the high nibble below
        FX_SET_TEMPO,             // T set tempo (only from 32)
        FX_FINE_VIBRATO,          // U fine vibrato
        FX_GLOBAL_VOLUME,         // V set global volume
        FX_NONE,                  // W global volume slide: not supported
        FX_SET_PANNING,           // X set panning 0..128, 164 surround
        FX_NONE,                  // Y panbrello: not supported
        FX_NONE,                  // Z MIDI macro: not supported
    };
    // The S sub-commands by the high nibble of the info byte.
    static const uint8_t SPECIAL[16] = {
        FX_NONE,           // S0x filter: nothing to do
        FX_GLISSANDO,      // S1x glissando control
        FX_SET_FINETUNE,   // S2x set finetune
        FX_VIBRATO_WAVE,   // S3x vibrato waveform
        FX_TREMOLO_WAVE,   // S4x tremolo waveform
        FX_NONE,           // S5x panbrello waveform: not supported
        FX_NONE,           // S6x fine pattern delay: not supported
        FX_NONE,           // S7x instrument control: not supported
        FX_SET_PANNING,    // S8x coarse panning
        FX_NONE,           // S9x sound control: not supported
        FX_NONE,           // SAx old stereo control: not supported
        FX_PATTERN_LOOP,   // SBx pattern loop
        FX_NOTE_CUT,       // SCx note cut after x ticks
        FX_NOTE_DELAY,     // SDx note delay by x ticks
        FX_PATTERN_DELAY,  // SEx pattern delay by x rows
        FX_NONE,           // SFx funk repeat: not supported
    };
    cell->effect = FX_NONE;
    cell->param = uint8_t(info);
    cell->rawParam = uint8_t(info);
    if (command >= int(sizeof COMMANDS)) return;
    cell->effect = COMMANDS[command];
    const int hi = info >> 4, lo = info & 15;
    switch (command) {
        case 1:  // A
            if (info == 0) cell->effect = FX_NONE;
            break;
        case 3:  // C
            cell->param = breakRowFromDigits(info);
            break;
        case 19:  // S
            cell->param = uint8_t(lo);
            cell->effect = info >= 0xF0 ? uint8_t(FX_NONE) : SPECIAL[hi];
            if (cell->effect == FX_SET_PANNING) cell->param = uint8_t(lo * 17);
            break;
        case 20:  // T
            if (info <= 31) cell->effect = FX_NONE;
            break;
        case 22:  // V
            if (info > MAX_VOLUME) cell->param = MAX_VOLUME;
            break;
        case 24:  // X
            if (info == 164)
                cell->effect = FX_SURROUND;
            else
                cell->param = uint8_t(info > 127 ? 255 : info * 2);
            break;
        default:
            break;
    }
}

// Bytes an event takes, its leading byte included.
uint64_t eventSize(uint8_t what) {
    return 1 + ((what & HAS_NOTE) ? 2 : 0) + ((what & HAS_VOLUME) ? 1 : 0) + ((what & HAS_COMMAND) ? 2 : 0);
}

void readPattern(Module* module, const ByteReader& events, int pattern, const int* moduleChannel,
                 int instrumentCount) {
    uint64_t position = 0;
    int row = 0;
    while (position < events.size && row < PATTERN_ROWS) {
        const uint8_t what = events.u8(position);
        if (what == 0) {
            ++row;
            ++position;
            continue;
        }
        // An event cut by the end of the pattern's data carries no usable values.
        if (!events.has(position, eventSize(what))) break;
        uint64_t field = position + 1;
        position += eventSize(what);
        const int channel = moduleChannel[what & 31];
        if (channel < 0) continue;
        PatternCell* cell = moduleCell(module, pattern, row, channel);
        if (what & HAS_NOTE) {
            const uint8_t note = events.u8(field);
            const uint8_t instrument = events.u8(field + 1);
            field += 2;
            if (note == SOURCE_NOTE_OFF) {
                cell->note = NOTE_OFF;
            } else if (note != NO_NOTE) {
                // High nibble octave, low nibble semitone; C-4 is note 49.
                const int value = (note >> 4) * 12 + (note & 15);
                cell->note = uint8_t(value <= 119 ? value + 1 : 0);
            }
            cell->instrument = uint8_t(instrument > instrumentCount ? 0 : instrument);
        }
        if (what & HAS_VOLUME) {
            const uint8_t volume = events.u8(field);
            field += 1;
            cell->volume = uint8_t(volume > MAX_VOLUME ? MAX_VOLUME : volume);
        }
        if (what & HAS_COMMAND) translate(events.u8(field), events.u8(field + 1), cell);
    }
}


S3mCounts readCounts(const ByteReader& file) {
    S3mCounts counts;
    counts.orders = file.u16le(ORDER_COUNT);
    counts.instruments = file.u16le(INSTRUMENT_COUNT);
    counts.patterns = file.u16le(PATTERN_COUNT);
    return counts;
}

// Where the tables after the fixed header start.
struct S3mTables {
    uint64_t instrumentPointers = 0;
    uint64_t patternPointers = 0;
    uint64_t panTable = 0;
};

S3mTables tablesOf(const S3mCounts& counts) {
    S3mTables tables;
    tables.instrumentPointers = ORDER_LIST + uint64_t(counts.orders);
    tables.patternPointers = tables.instrumentPointers + 2 * uint64_t(counts.instruments);
    tables.panTable = tables.patternPointers + 2 * uint64_t(counts.patterns);
    return tables;
}

// Which module channel each of the 32 source channels became (-1: none), and
// whether the song is stereo.
struct S3mChannelMap {
    int moduleChannel[SOURCE_CHANNELS] = {};
    bool stereo = false;
};

void readHeader(Module* module, const ByteReader& file) {
    module->formatTag.set("S3M");
    readName(module->name, file, TITLE, TITLE_SIZE);
    module->behaviourFlags = VIBRATO_FIRST_TICK | SEVERAL_SONGS | DELAYED_ROWS_START_AGAIN | CUT_NOTES_STAY_CUT | TICK_COUNTERS;
    if (file.u16le(TRACKER_VERSION) == FAST_SLIDE_VERSION || (file.u16le(FLAGS) & FAST_SLIDE_FLAG))
        module->behaviourFlags |= FAST_VOLUME_SLIDES;
    if (file.u16le(TRACKER_VERSION) >> 8 == SCREAM_TRACKER_3) {
        module->behaviourFlags |= SCREAM_TRACKER_RULES;
        // The tracker kept its notes and slides inside the Amiga's periods
        // when the song asked for it.
        if (file.u16le(FLAGS) & AMIGA_LIMITS_FLAG) module->behaviourFlags |= AMIGA_LIMITS;
    }
    const int globalVolume = file.u8(GLOBAL_VOLUME);
    module->globalVolume = globalVolume > MAX_VOLUME ? MAX_VOLUME : globalVolume;
    const int speed = file.u8(INITIAL_SPEED);
    if (speed != 0) module->initialSpeed = speed;
    const int tempo = file.u8(INITIAL_TEMPO);
    if (tempo >= MIN_TEMPO) module->initialTempo = tempo;
}

// Settings 0..7 are the left sample channels, 8..15 the right ones, 16..24
// the AdLib melody channels and 25..29 the AdLib drum channels (centred: the
// tracker's FM output is mono); switched-off channels are not played.
// Returns the number of module channels.
int readChannelSettings(Module* module, const ByteReader& file, S3mChannelMap* map) {
    map->stereo = (file.u8(MASTER_VOLUME) & STEREO_BIT) != 0;
    int channels = 0;
    for (int source = 0; source < SOURCE_CHANNELS; ++source) {
        const uint8_t setting = file.u8(CHANNEL_SETTINGS + uint64_t(source));
        if (setting > LAST_ADLIB_CHANNEL) {
            map->moduleChannel[source] = -1;
            continue;
        }
        if (setting > LAST_SAMPLE_CHANNEL) {
            module->channelKind[channels] = CHANNEL_ADLIB;
            module->channelPan[channels] = 0;
            if (setting >= FIRST_DRUM_CHANNEL) module->channelDrum[channels] = ADLIB_BASS_DRUM + setting - FIRST_DRUM_CHANNEL;
        } else {
            module->channelPan[channels] = map->stereo ? (setting <= LAST_LEFT_CHANNEL ? -64 : 64) : 0;
        }
        map->moduleChannel[source] = channels++;
    }
    module->channelCount = channels;
    return channels;
}

// Every entry keeps its place, so that a jump names the order the file
// means: markers and missing patterns are passed over in play, and an end
// mark ends a song; what follows it may be a further song.
void readOrders(Module* module, const ByteReader& file, const S3mCounts& counts) {
    module->orderCount = 0;
    bool anyPattern = false;
    for (int i = 0; i < counts.orders && i < MAX_ORDERS; ++i) {
        const int order = file.u8(ORDER_LIST + uint64_t(i));
        int32_t entry = order;
        if (order == ORDER_END)
            entry = ORDER_SONG_END;
        else if (order == ORDER_SEPARATOR || order >= counts.patterns)
            entry = ORDER_SKIPPED;
        anyPattern = anyPattern || entry >= 0;
        module->orders[module->orderCount++] = entry;
    }
    // A list without a single pattern is a module without orders.
    if (!anyPattern) module->orderCount = 0;
}

void readPanTable(Module* module, const ByteReader& file, const S3mTables& tables, const S3mChannelMap& map) {
    if (file.u8(PAN_MARKER) != PAN_TABLE_PRESENT || !file.has(tables.panTable, SOURCE_CHANNELS)) return;
    module->hasPanning = 1;
    for (int source = 0; source < SOURCE_CHANNELS; ++source) {
        const uint8_t pan = file.u8(tables.panTable + uint64_t(source));
        if (map.moduleChannel[source] < 0 || !map.stereo || !(pan & PAN_GIVEN_BIT)) continue;
        module->channelPan[map.moduleChannel[source]] = panFromNibble(pan);
    }
}

// false when memory runs out.
bool readInstruments(Module* module, const ByteReader& file, const S3mCounts& counts, const S3mTables& tables) {
    const bool unsignedData = file.u16le(SAMPLE_FORMAT) == UNSIGNED_SAMPLES;
    module->sampleCount = counts.instruments;
    for (int i = 0; i < counts.instruments; ++i) {
        const uint64_t record = uint64_t(file.u16le(tables.instrumentPointers + 2 * uint64_t(i))) * PARAGRAPH;
        if (!file.has(record, INSTRUMENT_SIZE)) continue;
        if (!readInstrument(file, record, unsignedData, &module->samples[i + 1])) return false;
    }
    return true;
}

// false when memory runs out.
bool readPatterns(Module* module, const ByteReader& file, const S3mCounts& counts, const S3mTables& tables,
                  const S3mChannelMap& map) {
    module->patternCount = counts.patterns;
    for (int p = 0; p < counts.patterns; ++p) {
        if (moduleAllocPattern(module, p, PATTERN_ROWS) != 0) return false;
        const uint64_t start = uint64_t(file.u16le(tables.patternPointers + 2 * uint64_t(p))) * PARAGRAPH;
        if (start == 0 || !file.has(start, PACKED_LENGTH_SIZE)) continue;
        // The stored byte count is not trusted: some trackers left its own two
        // bytes out of it, which cut the last events off. The events run
        // until 64 rows are complete or the file ends, and never further than
        // a full pattern can reach, so that data without row ends cannot make
        // every pattern read the rest of the file.
        readPattern(module, file.sub(start + PACKED_LENGTH_SIZE, MAX_PACKED_SIZE), p, map.moduleChannel,
                    counts.instruments);
    }
    return true;
}

}  // namespace

int loadS3m(Module* module, const FileImage& image, char* errorText, int errorSize) {
    const ByteReader file{image.data, uint64_t(image.size)};
    if (!recognise(file)) return LOAD_NOT_MINE;

    const S3mCounts counts = readCounts(file);
    if (counts.orders > MAX_COUNT || counts.instruments > MAX_COUNT || counts.patterns > MAX_COUNT)
        return loadFail(errorText, errorSize, "Invalid S3M header");
    readHeader(module, file);
    S3mChannelMap map;
    if (readChannelSettings(module, file, &map) == 0) return loadFail(errorText, errorSize, "No channels in S3M");
    if (file.size < tablesSize(counts)) return loadFail(errorText, errorSize, "Truncated S3M");
    const S3mTables tables = tablesOf(counts);
    readOrders(module, file, counts);
    readPanTable(module, file, tables, map);
    if (!readInstruments(module, file, counts, tables)) return loadFail(errorText, errorSize, "Not enough memory");
    if (!readPatterns(module, file, counts, tables, map)) return loadFail(errorText, errorSize, "Not enough memory");
    return LOAD_OK;
}

}  // namespace kov
