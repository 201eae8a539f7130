// AMF, versions 0.8 to 1.4: up to 32 channels, one pattern per order
// assembled from shared tracks of sparse (row, command, argument) entries,
// instruments whose 8-bit unsigned data blocks are numbered separately.
// Little-endian throughout. The versions before 1.0 differ only in their
// header and their instrument records; tracks and commands read alike.
#include <algorithm>
#include <memory>
#include <new>

#include "base/fixed_text.h"
#include "module/formats/formats.h"
#include "module/formats/loader_common.h"
#include "module/reader.h"

namespace kov {

namespace {

// Header fields.
constexpr uint64_t SIGNATURE = 0;         // "AMF"
constexpr uint64_t VERSION = 3;           // 8..14 for 0.8..1.4
constexpr uint64_t TITLE = 4;             // 32 bytes
constexpr int TITLE_SIZE = 32;
constexpr uint64_t INSTRUMENT_COUNT = 36;
constexpr uint64_t ORDER_COUNT = 37;      // every order is its own pattern
constexpr uint64_t TRACK_REF_COUNT = 38;  // 2 bytes: R, the size of the track map
constexpr uint64_t CHANNEL_COUNT = 40;    // from 0.9; 0.8 has four channels and no count
constexpr uint64_t PANS = 41;             // signed, 16 (1.1, 1.2) or 32 (1.3, 1.4); 1.0 has none
constexpr uint64_t TEMPO = 73;            // 1.3 and 1.4 only
constexpr uint64_t SPEED = 74;            // 1.3 and 1.4 only
constexpr uint64_t ORDER_TABLE_FIXED = 40;  // 0.8
constexpr uint64_t ORDER_TABLE_OLD = 57;  // 0.9 .. 1.2, after 16 bytes of channel order not used
constexpr uint64_t ORDER_TABLE_NEW = 75;  // 1.3, 1.4
constexpr uint64_t MIN_SIZE = 75;

constexpr int VERSION_OLDEST = 8;
constexpr int VERSION_CHANNEL_COUNT = 9;  // the channel count and the order table of 1.0
constexpr int VERSION_FIRST = 10;         // 32-bit instrument fields
constexpr int FIXED_CHANNELS = 4;         // 0.8
constexpr int VERSION_PANS = 11;
constexpr int VERSION_WIDE_HEADER = 13;  // 32 pans, tempo and speed
constexpr int VERSION_ROW_COUNTS = 14;   // order records start with a row count
constexpr int VERSION_LAST = 14;

constexpr int PAN_SURROUND = 100;
constexpr int OLD_PAN_COUNT = 16;  // 1.1 and 1.2
constexpr int WIDE_PAN_COUNT = 32;
constexpr uint64_t ROW_COUNT_SIZE = 2;  // before the track references of a 1.4 order record
constexpr int MIN_TEMPO = 32;
constexpr int MAX_VOLUME = 64;
constexpr int DEFAULT_ROWS = 64;
constexpr int MAX_AMF_ROWS = 256;

// Instrument header fields. One converter wrote version 1.0 files with
// records of 59 bytes: the same fields, cut inside the loop start. Before
// 1.0 the records hold 59 bytes too, with 16-bit length and loop fields.
constexpr uint64_t INSTRUMENT_SIZE = 65;
constexpr uint64_t SHORT_INSTRUMENT_SIZE = 59;
constexpr uint64_t IH_TYPE = 0;         // 0: empty
constexpr uint64_t IH_NAME = 1;         // 32 bytes (13 bytes of file name follow, not used)
constexpr int IH_NAME_SIZE = 32;
constexpr uint64_t IH_DATA_INDEX = 46;  // 4 bytes: number of its data block, from 1
constexpr uint64_t IH_LENGTH = 50;      // 4 bytes, in bytes
constexpr uint64_t IH_RATE = 54;        // 2 bytes, Hz
constexpr uint64_t IH_VOLUME = 56;
constexpr uint64_t IH_LOOP_START = 57;  // 4 bytes
constexpr uint64_t IH_LOOP_END = 61;    // 4 bytes
constexpr uint64_t OLD_LENGTH = 50;      // 2 bytes, before 1.0
constexpr uint64_t OLD_RATE = 52;        // 2 bytes
constexpr uint64_t OLD_VOLUME = 54;
constexpr uint64_t OLD_LOOP_START = 55;  // 2 bytes
constexpr uint64_t OLD_LOOP_END = 57;    // 2 bytes; 65535: no loop
constexpr uint32_t OLD_NO_LOOP = 65535;

// Stored track: entry count (2 bytes), one byte not used, then the entries.
constexpr uint64_t TRACK_HEADER_SIZE = 3;
constexpr uint64_t ENTRY_SIZE = 3;  // row, command, argument
constexpr int ROW_END_OF_TRACK = 255;

struct AmfLayout {
    int channels = 0;
    bool oldRecords = false;  // before 1.0: 16-bit length and loop fields
    uint64_t orderTable = 0;
    uint64_t orderRecordSize = 0;
    uint64_t instruments = 0;
    uint64_t instrumentSize = INSTRUMENT_SIZE;
    uint64_t trackMap = 0;
    uint64_t tracks = 0;  // the stored tracks, then the sample data
};

bool isAmf(const ByteReader& file) { return file.size >= MIN_SIZE && file.matches(SIGNATURE, "AMF", 3); }

int channelCountOf(const ByteReader& file, int version) {
    return version < VERSION_CHANNEL_COUNT ? FIXED_CHANNELS : file.u8(CHANNEL_COUNT);
}

uint64_t orderTableOf(int version) {
    if (version < VERSION_CHANNEL_COUNT) return ORDER_TABLE_FIXED;
    return version >= VERSION_WIDE_HEADER ? ORDER_TABLE_NEW : ORDER_TABLE_OLD;
}

AmfLayout amfLayoutWith(const ByteReader& file, int version, uint64_t instrumentSize) {
    AmfLayout layout;
    layout.channels = channelCountOf(file, version);
    layout.oldRecords = version < VERSION_FIRST;
    layout.orderTable = orderTableOf(version);
    layout.orderRecordSize =
        2 * uint64_t(layout.channels) + (version >= VERSION_ROW_COUNTS ? ROW_COUNT_SIZE : 0);
    layout.instruments = layout.orderTable + layout.orderRecordSize * file.u8(ORDER_COUNT);
    layout.instrumentSize = instrumentSize;
    layout.trackMap = layout.instruments + instrumentSize * file.u8(INSTRUMENT_COUNT);
    layout.tracks = layout.trackMap + 2 * uint64_t(file.u16le(TRACK_REF_COUNT));
    return layout;
}

// The highest stored track the track map names.
int trackCountOf(const ByteReader& file, const AmfLayout& layout) {
    int count = 0;
    for (int r = 0; r < file.u16le(TRACK_REF_COUNT); ++r)
        count = std::max<int>(count, file.u16le(layout.trackMap + 2 * uint64_t(r)));
    return count;
}

// Walks the stored tracks: false when one does not lie inside the file;
// *end is where the last one ends. starts, when given, gets where each begins.
bool walkTracks(const ByteReader& file, const AmfLayout& layout, int trackCount, uint64_t* starts, uint64_t* end) {
    uint64_t position = layout.tracks;
    for (int k = 1; k <= trackCount; ++k) {
        if (!file.has(position, TRACK_HEADER_SIZE)) return false;
        const uint64_t size = TRACK_HEADER_SIZE + ENTRY_SIZE * file.u16le(position);
        if (!file.has(position, size)) return false;
        if (starts) starts[k] = position;
        position += size;
    }
    *end = position;
    return true;
}

// Bytes of sample data the instrument records announce: one block per data
// index, as long as the first instrument naming it says.
uint64_t sampleDataSize(const ByteReader& file, const AmfLayout& layout) {
    bool counted[MAX_SAMPLES + 1] = {};
    uint64_t total = 0;
    for (int k = 0; k < file.u8(INSTRUMENT_COUNT); ++k) {
        const ByteReader header = file.sub(layout.instruments + layout.instrumentSize * uint64_t(k), layout.instrumentSize);
        const uint32_t index = header.u32le(IH_DATA_INDEX);
        if (header.u8(IH_TYPE) == 0 || index == 0) continue;
        if (index <= MAX_SAMPLES) {
            if (counted[index]) continue;
            counted[index] = true;
        }
        total += layout.oldRecords ? header.u16le(OLD_LENGTH) : header.u32le(IH_LENGTH);
    }
    return total;
}

// The record size is not stored: it is the one under which the tracks and the
// sample data fill the file exactly, or else under which the tracks lie inside
// it (a file cut in its sample data), 65 bytes when both or neither do.
AmfLayout amfLayout(const ByteReader& file, int version) {
    if (version < VERSION_FIRST) return amfLayoutWith(file, version, SHORT_INSTRUMENT_SIZE);
    const AmfLayout full = amfLayoutWith(file, version, INSTRUMENT_SIZE);
    if (version != VERSION_FIRST) return full;
    const AmfLayout cut = amfLayoutWith(file, version, SHORT_INSTRUMENT_SIZE);
    auto fill = [&](const AmfLayout& layout, bool exactly) {
        uint64_t end = 0;
        if (file.size < layout.tracks || !walkTracks(file, layout, trackCountOf(file, layout), nullptr, &end))
            return false;
        return !exactly || end + sampleDataSize(file, layout) == file.size;
    };
    for (bool exactly : {true, false}) {
        if (fill(full, exactly)) return full;
        if (fill(cut, exactly)) return cut;
    }
    return full;
}

uint8_t volumeOf(int value) { return uint8_t(value > MAX_VOLUME ? MAX_VOLUME : value); }

// Applies one track entry to its cell. Notes and volumes go to the cell's
// own fields; commands 127..151 by the table; a second effect on the same
// cell takes the second slot.
void applyEntry(const Module* module, PatternCell* cell, int command, int argument) {
    if (command == 0) {
        cell->note = NOTE_OFF;
        return;
    }
    if (command < 127) {
        if (command >= 12) cell->note = uint8_t(command - 11);
        if (argument != 255) cell->volume = volumeOf(argument);
        return;
    }
    if (command > 151) return;

    // By command - 127.
    static const uint8_t EFFECTS[25] = {
        FX_NONE,                  // 127 volume; 255 means the instrument's own (a cell field)
        FX_NONE,                  // 128 instrument, from 0 (a cell field)
        FX_SET_SPEED,             // 129 ticks per row
        FX_AMF_VOLSLIDE,          // 130 volume slide, signed
        FX_NONE,                  // 131 volume (a cell field)
        FX_AMF_PORTA,             // 132 portamento, signed
        FX_NONE,                  // 133 not played
        FX_TONE_PORTA,            // 134 slide to the note
        FX_TREMOLO,               // 135 tremolo
        FX_ARPEGGIO,              // 136 arpeggio
        FX_VIBRATO,               // 137 vibrato
        FX_AMF_PORTA_VOLSLIDE,    // 138 slide to the note and volume slide
        FX_AMF_VIBRATO_VOLSLIDE,  // 139 vibrato and volume slide
        FX_PATTERN_BREAK,         // 140 break to a row of the next pattern
        FX_POSITION_JUMP,         // 141 jump to an order
        FX_NONE,                  // 142 not played
        FX_RETRIG,                // 143 retrigger every x ticks
        FX_SAMPLE_OFFSET,         // 144 start the sample at x * 256
        FX_AMF_FINE_VOLSLIDE,     // 145 fine volume slide, signed
        FX_AMF_FINE_PORTA,        // 146 fine portamento, signed
        FX_NOTE_DELAY,            // 147 delay the note by x ticks
        FX_NOTE_CUT,              // 148 cut the note after x ticks
        FX_SET_TEMPO,             // 149 tempo
        FX_AMF_EXTRA_FINE_PORTA,  // 150 extra fine portamento, signed
        FX_SET_PANNING,           // 151 pan -64..64; 100 is surround
    };
    uint8_t effect = EFFECTS[command - 127];
    uint8_t param = uint8_t(argument);
    switch (command) {
        case 127:
            if (argument != 255)
                cell->volume = volumeOf(argument);
            else if (cell->instrument >= 1 && cell->instrument <= module->sampleCount)
                cell->volume = volumeOf(module->samples[cell->instrument].volume);
            return;
        case 128:
            cell->instrument = uint8_t(argument + 1);  // 255 wraps to 0: no instrument
            return;
        case 131:
            cell->volume = volumeOf(argument);
            return;
        case 129:
            if (argument == 0) return;
            break;
        case 140:
            if (argument >= 64) param = 0;
            break;
        case 143:
            param = uint8_t(argument % 16);
            break;
        case 149:
            if (argument <= 31) return;
            break;
        case 151: {
            const int pan = int8_t(argument);
            if (pan == PAN_SURROUND) {
                effect = FX_SURROUND;
                param = 0;
            } else {
                param = uint8_t((std::clamp(pan, -64, 64) + 64) * 255 / 128);
            }
            break;
        }
        default:
            break;
    }
    if (effect == FX_NONE) return;
    if (cell->effect == FX_NONE) {
        cell->effect = effect;
        cell->param = param;
    } else {
        cell->effect2 = effect;
        cell->param2 = param;
    }
}

// Every stored track is decoded once into a column and copied to each
// pattern channel that uses it: a hostile file can point all of its 8160
// pattern channels at one track of 65535 entries. Cells of different rows
// never affect each other, so copying the rows a pattern has is the same as
// applying the entries below its row count.
void fillPatterns(Module* module, const ByteReader& file, const AmfLayout& layout, const uint64_t* trackStarts,
                  int trackCount, int trackRefCount) {
    const int orders = module->patternCount;
    const int channels = module->channelCount;
    // Packed as track << 13 | order << 5 | channel, so sorting groups by track.
    static_assert(MAX_PATTERNS * MAX_CHANNELS <= 1 << 13);
    uint32_t uses[MAX_PATTERNS * MAX_CHANNELS];
    int useCount = 0;
    for (int o = 0; o < orders; ++o) {
        const uint64_t record = layout.orderTable + layout.orderRecordSize * uint64_t(o);
        const uint64_t references = record + (layout.orderRecordSize - 2 * uint64_t(channels));
        for (int c = 0; c < channels; ++c) {
            const int reference = file.u16le(references + 2 * uint64_t(c));
            if (reference == 0 || reference > trackRefCount) continue;
            const int track = file.u16le(layout.trackMap + 2 * uint64_t(reference - 1));
            if (track == 0 || track > trackCount) continue;
            uses[useCount++] = uint32_t(track) << 13 | uint32_t(o) << 5 | uint32_t(c);
        }
    }
    std::sort(uses, uses + useCount);

    PatternCell column[ROW_END_OF_TRACK];
    int decoded = 0;
    for (int i = 0; i < useCount; ++i) {
        const int track = int(uses[i] >> 13);
        if (track != decoded) {
            std::fill(column, column + ROW_END_OF_TRACK, PatternCell{});
            const uint64_t start = trackStarts[track];
            const int entries = file.u16le(start);
            for (int e = 0; e < entries; ++e) {
                const uint64_t entry = start + TRACK_HEADER_SIZE + ENTRY_SIZE * uint64_t(e);
                const int row = file.u8(entry);
                if (row == ROW_END_OF_TRACK) break;
                applyEntry(module, &column[row], file.u8(entry + 1), file.u8(entry + 2));
            }
            decoded = track;
        }
        const int order = int(uses[i] >> 5 & 255), channel = int(uses[i] & 31);
        const int rows = std::min(module->patterns[order].rows, ROW_END_OF_TRACK);
        for (int row = 0; row < rows; ++row) *moduleCell(module, order, row, channel) = column[row];
    }
}

// Data blocks follow in data-index order; an index that no instrument names
// has no block. Only the lowest-numbered instrument of an index gets its block.
int readSampleData(Module* module, const ByteReader& file, uint64_t position, const uint32_t* dataIndex,
                   char* errorText, int errorSize) {
    const int count = module->sampleCount;
    uint64_t byIndex[MAX_SAMPLES];  // data index << 8 | instrument number - 1
    int used = 0;
    for (int k = 1; k <= count; ++k)
        if (dataIndex[k] != 0) byIndex[used++] = uint64_t(dataIndex[k]) << 8 | uint64_t(k - 1);
    std::sort(byIndex, byIndex + used);

    bool filled[MAX_SAMPLES + 1] = {};
    for (int i = 0; i < used; ++i) {
        if (i > 0 && byIndex[i] >> 8 == byIndex[i - 1] >> 8) continue;
        const int k = int(byIndex[i] & 255) + 1;
        Sample& sample = module->samples[k];
        if (sample.length == 0 || position >= file.size) continue;
        if (!sampleTakeNextData(&sample, file, &position, sample.length, SampleCoding{.unsignedData = true}))
            return loadFail(errorText, errorSize, "Not enough memory");
        filled[k] = true;
    }
    for (int k = 1; k <= count; ++k)
        if (!filled[k]) module->samples[k].length = 0;
    return LOAD_OK;
}

void readHeader(Module* module, const ByteReader& file, int version) {
    module->formatTag.set("AMF");
    readName(module->name, file, TITLE, TITLE_SIZE);
    module->channelCount = channelCountOf(file, version);
    if (version >= VERSION_PANS) {
        const int stored = version >= VERSION_WIDE_HEADER ? WIDE_PAN_COUNT : OLD_PAN_COUNT;
        for (int c = 0; c < stored && c < module->channelCount; ++c) {
            const int pan = file.s8(PANS + uint64_t(c));
            if (pan == PAN_SURROUND) {
                module->channelSurround[c] = 1;
                module->channelPan[c] = 0;
            } else {
                module->channelPan[c] = std::clamp(pan, -64, 64);
            }
        }
        module->hasPanning = 1;
    }
    if (version >= VERSION_WIDE_HEADER) {
        const int tempo = file.u8(TEMPO), speed = file.u8(SPEED);
        if (tempo >= MIN_TEMPO) module->initialTempo = tempo;
        if (speed != 0) module->initialSpeed = speed;
    }
}

// The instrument headers; each one's data block number goes to dataIndex.
void readInstruments(Module* module, const ByteReader& file, const AmfLayout& layout, uint32_t* dataIndex) {
    module->sampleCount = file.u8(INSTRUMENT_COUNT);
    for (int k = 1; k <= module->sampleCount; ++k) {
        const ByteReader header =
            file.sub(layout.instruments + layout.instrumentSize * uint64_t(k - 1), layout.instrumentSize);
        Sample& sample = module->samples[k];
        readName(sample.name, header, IH_NAME, IH_NAME_SIZE);
        const bool empty = header.u8(IH_TYPE) == 0;
        dataIndex[k] = empty ? 0 : header.u32le(IH_DATA_INDEX);
        if (layout.oldRecords) {
            sample.length = empty ? 0 : header.u16le(OLD_LENGTH);
            sample.baseRate = header.u16le(OLD_RATE);
            sample.volume = header.u8(OLD_VOLUME);
            sample.loopStart = header.u16le(OLD_LOOP_START);
            sample.loopEnd = header.u16le(OLD_LOOP_END);
            // A loop end past the data, the no-loop mark among them, is no loop.
            sample.looped = sample.loopStart < sample.loopEnd && sample.loopEnd != OLD_NO_LOOP &&
                            sample.loopEnd <= sample.length;
            continue;
        }
        sample.length = empty ? 0 : header.u32le(IH_LENGTH);
        sample.baseRate = header.u16le(IH_RATE);
        sample.volume = header.u8(IH_VOLUME);
        sample.loopStart = header.u32le(IH_LOOP_START);
        sample.loopEnd = header.u32le(IH_LOOP_END);
        // A cut record has lost the loop end: a loop then runs to the end.
        if (layout.instrumentSize == SHORT_INSTRUMENT_SIZE && sample.loopStart > 0) sample.loopEnd = sample.length;
        sample.looped = sample.loopStart < sample.loopEnd;
    }
}

// The stored tracks: where each starts (numbered from 1), how many the track
// map names, and where the last one ends (the sample data follows).
struct AmfTracks {
    std::unique_ptr<uint64_t[]> starts;
    int count = 0;
    uint64_t end = 0;
};

// Null, or the reason the tracks cannot be read.
const char* readTracks(const ByteReader& file, const AmfLayout& layout, AmfTracks* tracks) {
    tracks->count = trackCountOf(file, layout);
    tracks->starts.reset(new (std::nothrow) uint64_t[size_t(tracks->count) + 1]);
    if (!tracks->starts) return "Not enough memory";
    if (!walkTracks(file, layout, tracks->count, tracks->starts.get(), &tracks->end)) return "Truncated AMF";
    return nullptr;
}

// Every order is its own pattern; 1.4 stores its row count. false when memory is short.
bool allocatePatterns(Module* module, const ByteReader& file, const AmfLayout& layout, int version) {
    const int orders = file.u8(ORDER_COUNT);
    module->orderCount = orders;
    module->patternCount = orders;
    for (int o = 0; o < orders; ++o) {
        module->orders[o] = o;
        int rows = DEFAULT_ROWS;
        if (version >= VERSION_ROW_COUNTS) {
            rows = file.u16le(layout.orderTable + layout.orderRecordSize * uint64_t(o));
            if (rows < 1 || rows > MAX_AMF_ROWS) rows = DEFAULT_ROWS;
        }
        if (moduleAllocPattern(module, o, rows) != 0) return false;
    }
    return true;
}

}  // namespace

int loadAmf(Module* module, const FileImage& image, char* errorText, int errorSize) {
    const ByteReader file{image.data, uint64_t(image.size)};
    if (!isAmf(file)) return LOAD_NOT_MINE;

    const int version = file.u8(VERSION);
    if (version < VERSION_OLDEST || version > VERSION_LAST) {
        if (errorText && errorSize > 0)
            formatText(errorText, size_t(errorSize), "Unsupported AMF version %d.%d", version / 10, version % 10);
        return LOAD_FAILED;
    }
    const int channels = channelCountOf(file, version);
    if (channels < 1 || channels > MAX_CHANNELS) return loadFail(errorText, errorSize, "Invalid AMF header");
    readHeader(module, file, version);

    const AmfLayout layout = amfLayout(file, version);
    if (file.size < layout.trackMap) return loadFail(errorText, errorSize, "Truncated AMF");
    uint32_t dataIndex[MAX_SAMPLES + 1] = {};
    readInstruments(module, file, layout, dataIndex);

    if (file.size < layout.tracks) return loadFail(errorText, errorSize, "Truncated AMF");
    AmfTracks tracks;
    if (const char* problem = readTracks(file, layout, &tracks)) return loadFail(errorText, errorSize, problem);

    if (!allocatePatterns(module, file, layout, version)) return loadFail(errorText, errorSize, "Not enough memory");
    fillPatterns(module, file, layout, tracks.starts.get(), tracks.count, file.u16le(TRACK_REF_COUNT));
    return readSampleData(module, file, tracks.end, dataIndex, errorText, errorSize);
}

}  // namespace kov
