// MTM: up to 32 channels whose patterns are assembled from shared tracks (a
// pattern names one stored track per channel), MOD commands, 8-bit unsigned or
// 16-bit signed samples. Little-endian throughout.
#include "base/fixed_text.h"
#include "module/formats/formats.h"
#include "module/formats/loader_common.h"
#include "module/formats/mod_effects.h"
#include "module/reader.h"

namespace kov {

namespace {

// Header fields.
constexpr uint64_t SIGNATURE = 0;        // "MTM"
constexpr uint64_t TITLE = 4;            // 20 bytes (byte 3 is a version, not used)
constexpr int TITLE_SIZE = 20;
constexpr uint64_t TRACK_COUNT = 24;     // 2 bytes: tracks stored, numbered from 1
constexpr uint64_t LAST_PATTERN = 26;    // patterns stored = value + 1
constexpr uint64_t LAST_ORDER = 27;      // song length = value + 1
constexpr uint64_t COMMENT_LENGTH = 28;  // 2 bytes, skipped before the sample data
constexpr uint64_t SAMPLE_COUNT = 30;    // (byte 31 is an attribute, not used)
constexpr uint64_t ROWS_PER_TRACK = 32;  // every pattern has this many rows
constexpr uint64_t CHANNEL_COUNT = 33;
constexpr uint64_t PANS = 34;            // 32 bytes, low 4 bits 0 (left)..15 (right)
constexpr uint64_t SAMPLE_HEADERS = 66;  // 37 bytes each, then the order list

constexpr uint64_t SAMPLE_HEADER_SIZE = 37;
constexpr uint64_t ORDER_LIST_SIZE = 128;
constexpr uint64_t TRACK_ENTRY_SIZE = 3;      // per row
constexpr uint64_t PATTERN_RECORD_SIZE = 64;  // 32 track numbers of 2 bytes
constexpr uint64_t MIN_SIZE = SAMPLE_HEADERS;
constexpr int MAX_TRACK_ROWS = 64;

// Sample header fields.
constexpr uint64_t SH_NAME = 0;        // 22 bytes
constexpr int SH_NAME_SIZE = 22;
constexpr uint64_t SH_LENGTH = 22;     // 4 bytes, in bytes
constexpr uint64_t SH_LOOP_START = 26; // 4 bytes, in bytes
constexpr uint64_t SH_LOOP_END = 30;   // 4 bytes, in bytes
constexpr uint64_t SH_FINETUNE = 34;   // low 4 bits, signed
constexpr uint64_t SH_VOLUME = 35;
constexpr uint64_t SH_ATTRIBUTE = 36;  // bit value 1: 16-bit data
constexpr uint8_t ATTRIBUTE_16BIT = 1;
constexpr uint32_t LOOP_MIN_BYTES = 2;  // a loop of this much or less is no loop

// Track entry: six bits of note, six of instrument, four of command, then the
// parameter. Note 1 is note 26 of the model.
constexpr int NOTE_OFFSET = 25;

// Where the regions after the sample headers lie, from the header's counts.
struct MtmLayout {
    uint64_t orderList = 0;
    uint64_t tracks = 0;        // track 1 first
    uint64_t trackSize = 0;     // bytes per track
    uint64_t patternTable = 0;
    uint64_t tablesEnd = 0;     // end of the pattern table: the file must reach it
    uint64_t sampleData = 0;    // after the comment
};

bool isMtm(const ByteReader& file) { return file.size >= MIN_SIZE && file.matches(SIGNATURE, "MTM", 3); }

MtmLayout mtmLayout(const ByteReader& file) {
    MtmLayout layout;
    layout.orderList = SAMPLE_HEADERS + SAMPLE_HEADER_SIZE * file.u8(SAMPLE_COUNT);
    layout.tracks = layout.orderList + ORDER_LIST_SIZE;
    layout.trackSize = TRACK_ENTRY_SIZE * file.u8(ROWS_PER_TRACK);
    layout.patternTable = layout.tracks + layout.trackSize * file.u16le(TRACK_COUNT);
    layout.tablesEnd = layout.patternTable + PATTERN_RECORD_SIZE * (uint64_t(file.u8(LAST_PATTERN)) + 1);
    layout.sampleData = layout.tablesEnd + file.u16le(COMMENT_LENGTH);
    return layout;
}

void readSampleHeader(const ByteReader& header, Sample* sample) {
    readName(sample->name, header, SH_NAME, SH_NAME_SIZE);
    sample->length = header.u32le(SH_LENGTH);
    sample->loopStart = header.u32le(SH_LOOP_START);
    sample->loopEnd = header.u32le(SH_LOOP_END);
    // Trackers wrote loops of two bytes or less into samples that do not loop.
    sample->looped = uint64_t(sample->loopStart) + LOOP_MIN_BYTES < sample->loopEnd;
    sample->baseRate = finetuneToRate(finetuneFromNibble(header.u8(SH_FINETUNE)));
    sample->volume = header.u8(SH_VOLUME);
    sample->is16Bit = (header.u8(SH_ATTRIBUTE) & ATTRIBUTE_16BIT) != 0;
}

// One track fills one channel of a pattern, an entry per row.
void readTrack(Module* module, const ByteReader& track, int pattern, int channel) {
    const int rows = module->patterns[pattern].rows;
    for (int row = 0; row < rows; ++row) {
        const uint64_t entry = TRACK_ENTRY_SIZE * uint64_t(row);
        const uint8_t b0 = track.u8(entry), b1 = track.u8(entry + 1), b2 = track.u8(entry + 2);
        PatternCell* cell = moduleCell(module, pattern, row, channel);
        if (b0 / 4 != 0) cell->note = uint8_t(b0 / 4 + NOTE_OFFSET);
        const int instrument = (b0 & 3) * 16 + b1 / 16;
        cell->instrument = uint8_t(instrument > module->sampleCount ? 0 : instrument);
        const TranslatedEffect fx = translateModEffect(b1 & 15, b2, false);
        cell->effect = fx.effect;
        cell->param = fx.param;
    }
}

}  // namespace

int loadMtm(Module* module, const FileImage& image, char* errorText, int errorSize) {
    const ByteReader file{image.data, uint64_t(image.size)};
    if (!isMtm(file)) return LOAD_NOT_MINE;

    const int channels = file.u8(CHANNEL_COUNT);
    const int rows = file.u8(ROWS_PER_TRACK);
    if (channels < 1 || channels > MAX_CHANNELS || rows < 1 || rows > MAX_TRACK_ROWS)
        return loadFail(errorText, errorSize, "Invalid MTM header");

    module->formatTag.set("MTM");
    readName(module->name, file, TITLE, TITLE_SIZE);
    module->channelCount = channels;
    module->behaviourFlags = AMIGA_LIMITS;
    module->octaveOffset = 2;

    for (int c = 0; c < channels; ++c) module->channelPan[c] = panFromNibble(file.u8(PANS + uint64_t(c)));
    module->hasPanning = 1;

    const int sampleCount = file.u8(SAMPLE_COUNT);
    module->sampleCount = sampleCount;
    for (int k = 1; k <= sampleCount; ++k) {
        const uint64_t header = SAMPLE_HEADERS + SAMPLE_HEADER_SIZE * uint64_t(k - 1);
        if (!file.has(header, SAMPLE_HEADER_SIZE)) return loadFail(errorText, errorSize, "Truncated MTM");
        readSampleHeader(file.sub(header, SAMPLE_HEADER_SIZE), &module->samples[k]);
    }

    const MtmLayout layout = mtmLayout(file);
    if (file.size < layout.tablesEnd) return loadFail(errorText, errorSize, "Truncated MTM");

    // The song may be longer than the 128 stored orders; the rest play pattern 0.
    module->orderCount = file.u8(LAST_ORDER) + 1;
    for (int i = 0; i < module->orderCount && uint64_t(i) < ORDER_LIST_SIZE; ++i)
        module->orders[i] = file.u8(layout.orderList + uint64_t(i));

    const int lastPattern = file.u8(LAST_PATTERN);
    const int trackCount = file.u16le(TRACK_COUNT);
    module->patternCount = lastPattern + 1;
    for (int p = 0; p <= lastPattern; ++p) {
        if (moduleAllocPattern(module, p, rows) != 0) return loadFail(errorText, errorSize, "Not enough memory");
        const uint64_t record = layout.patternTable + PATTERN_RECORD_SIZE * uint64_t(p);
        for (int c = 0; c < channels; ++c) {
            const int track = file.u16le(record + 2 * uint64_t(c));
            if (track == 0 || track > trackCount) continue;  // the channel stays empty
            readTrack(module, file.sub(layout.tracks + layout.trackSize * uint64_t(track - 1), layout.trackSize),
                      p, c);
        }
    }
    for (int i = 0; i < module->orderCount; ++i)
        if (module->orders[i] > lastPattern) module->orders[i] = 0;

    uint64_t position = layout.sampleData;
    for (int k = 1; k <= sampleCount; ++k) {
        Sample& sample = module->samples[k];
        if (sample.length == 0) continue;
        // 16-bit data is signed, 8-bit data unsigned; lengths and loops count bytes.
        const bool sixteenBit = sample.is16Bit != 0;
        if (!sampleTakeNextData(&sample, file, &position, sample.length,
                                SampleCoding{.sixteenBit = sixteenBit, .unsignedData = !sixteenBit}))
            return loadFail(errorText, errorSize, "Not enough memory");
        if (sixteenBit) {
            sample.loopStart /= 2;
            sample.loopEnd /= 2;
        }
    }
    return LOAD_OK;
}

}  // namespace kov
