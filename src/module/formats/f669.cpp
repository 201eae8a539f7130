// 669: 8 channels, up to 64 samples of unsigned 8-bit data, up to 128
// patterns of 64 rows. Each pattern's speed and last row live in the header,
// not in the pattern data. Little-endian.
#include "module/formats/formats.h"
#include "module/formats/loader_common.h"
#include "module/reader.h"

namespace kov {

namespace {

// Header fields.
constexpr uint64_t SIGNATURE = 0;        // "if", or "JN" for the extended form
constexpr uint64_t MESSAGE = 2;          // 108 bytes: three lines of 36
constexpr int NAME_SIZE = 32;            // the name is the message's start
constexpr uint64_t SAMPLE_COUNT = 110;
constexpr uint64_t PATTERN_COUNT = 111;
constexpr uint64_t LOOP_ORDER = 112;     // where the song continues after its end
constexpr uint64_t ORDER_LIST = 113;     // 128 bytes, 255 ends the song
constexpr uint64_t PATTERN_SPEEDS = 241; // 128 bytes
constexpr uint64_t BREAK_ROWS = 369;     // 128 bytes: last row played of each pattern
constexpr uint64_t SAMPLE_HEADERS = 497; // 25 bytes each, then the patterns, then the data

constexpr uint64_t HEADER_SIZE = SAMPLE_HEADERS;
constexpr uint64_t SAMPLE_HEADER_SIZE = 25;
constexpr uint64_t PATTERN_SIZE = 1536;  // 64 rows of 8 cells of 3 bytes
constexpr int MAX_669_SAMPLES = 64;
constexpr int MAX_669_PATTERNS = 128;
constexpr int ORDER_BYTES = 128;
constexpr int CHANNELS = 8;
constexpr int PATTERN_ROWS = 64;
constexpr uint8_t END_OF_SONG = 255;
constexpr int INITIAL_SPEED = 4;
constexpr int INITIAL_TEMPO = 78;  // ticks of 2.5 / 78 s: the tracker's fixed rate
constexpr int SAMPLE_VOLUME = 64;  // samples have no volume of their own
constexpr uint64_t ROW_SIZE = 24;
constexpr uint64_t CELL_SIZE = 3;

// Sample header fields.
constexpr uint64_t SH_FILE_NAME = 0;   // 13 bytes
constexpr int SH_FILE_NAME_SIZE = 13;
constexpr uint64_t SH_LENGTH = 13;     // bytes, 32 bits
constexpr uint64_t SH_LOOP_START = 17;
constexpr uint64_t SH_LOOP_END = 21;   // 0xFFFFF and above: no loop
constexpr uint32_t LAST_LOOP_END = 1048574;

// Cell bytes.
constexpr uint8_t VOLUME_ONLY = 254;
constexpr uint8_t EMPTY = 255;
constexpr uint8_t NO_COMMAND = 255;
constexpr int LAST_BREAK_ROW = 62;  // a break after row 63 is the pattern's natural end

// Size the header's counts require: header, sample headers and patterns.
uint64_t requiredSize(int samples, int patterns) {
    return HEADER_SIZE + SAMPLE_HEADER_SIZE * uint64_t(samples) + PATTERN_SIZE * uint64_t(patterns);
}

// The signature and the header's counts; whether the file is long enough for
// them is checked apart, so that a cut file can be named as one.
bool recognise(const ByteReader& file) {
    if (file.size < HEADER_SIZE) return false;
    if (!file.matches(SIGNATURE, "if", 2) && !file.matches(SIGNATURE, "JN", 2)) return false;
    return file.u8(SAMPLE_COUNT) <= MAX_669_SAMPLES && file.u8(PATTERN_COUNT) <= MAX_669_PATTERNS &&
           file.u8(LOOP_ORDER) < ORDER_BYTES;
}

void translate(uint8_t command, PatternCell* cell) {
    static const uint8_t COMMANDS[6] = {
        FX_669_PORTA_UP,    // 0 portamento up
        FX_669_PORTA_DOWN,  // 1 portamento down
        FX_669_TONE_PORTA,  // 2 slide to the note
        FX_669_FINE_PORTA,  // 3 frequency adjust: one step up, once
        FX_669_VIBRATO,     // 4 vibrato: a trill of depth x
        FX_SET_SPEED,       // 5 set speed (0 is ignored)
    };
    const int kind = command >> 4, value = command & 15;
    cell->param = uint8_t(value);
    if (kind >= int(sizeof COMMANDS)) return;
    cell->effect = COMMANDS[kind];
    if (kind == 5 && value == 0) cell->effect = FX_NONE;
}

// The tracker's slides, tone portamento and vibrato go on after their row,
// tick after tick, until the channel gets a note or another command: the
// cells in between get the running command.
bool keepsGoing(uint8_t effect) {
    return effect == FX_669_PORTA_UP || effect == FX_669_PORTA_DOWN || effect == FX_669_TONE_PORTA ||
           effect == FX_669_VIBRATO;
}

void continueCommand(const uint8_t* b, PatternCell* cell, PatternCell* running) {
    if (b[0] < VOLUME_ONLY || b[2] != NO_COMMAND) {
        *running = keepsGoing(cell->effect) ? *cell : PatternCell{};
    } else if (running->effect != FX_NONE) {
        cell->effect = running->effect;
        cell->param = running->param;
    }
}

void readCell(const uint8_t* b, PatternCell* cell) {
    if (b[0] < VOLUME_ONLY) {
        // Six bits of note, then six bits of instrument across the two bytes.
        cell->note = uint8_t(b[0] / 4 + 25);
        cell->instrument = uint8_t((b[0] & 3) * 16 + (b[1] >> 4) + 1);
    }
    if (b[0] != EMPTY) cell->volume = uint8_t((b[1] & 15) * 4);
    if (b[2] != NO_COMMAND) translate(b[2], cell);
}

}  // namespace

int load669(Module* module, const FileImage& image, char* errorText, int errorSize) {
    const ByteReader file{image.data, uint64_t(image.size)};
    if (!recognise(file)) return LOAD_NOT_MINE;
    const int sampleCount = file.u8(SAMPLE_COUNT);
    const int patternCount = file.u8(PATTERN_COUNT);
    if (file.size < requiredSize(sampleCount, patternCount)) return loadFail(errorText, errorSize, "Truncated 669");

    module->formatTag.set("669");
    readName(module->name, file, MESSAGE, NAME_SIZE);
    module->channelCount = CHANNELS;
    module->initialSpeed = INITIAL_SPEED;
    module->initialTempo = INITIAL_TEMPO;
    for (int c = 0; c < CHANNELS; ++c) module->channelPan[c] = c % 2 == 0 ? -64 : 64;
    module->sampleCount = sampleCount;
    module->patternCount = patternCount;

    readOrderList(
        module, file, ORDER_LIST, ORDER_BYTES, [&](int order) { return order == END_OF_SONG || order >= patternCount; },
        [](int) { return false; });
    const int loopOrder = file.u8(LOOP_ORDER);
    module->restartPosition = loopOrder < module->orderCount ? loopOrder : 0;

    for (int i = 0; i < sampleCount; ++i) {
        const uint64_t header = SAMPLE_HEADERS + uint64_t(i) * SAMPLE_HEADER_SIZE;
        Sample& sample = module->samples[i + 1];
        readName(sample.name, file, header + SH_FILE_NAME, SH_FILE_NAME_SIZE);
        sample.length = file.u32le(header + SH_LENGTH);
        sample.loopStart = file.u32le(header + SH_LOOP_START);
        sample.loopEnd = file.u32le(header + SH_LOOP_END);
        sample.looped = sample.loopStart < sample.loopEnd && sample.loopEnd <= LAST_LOOP_END &&
                        sample.length >= sample.loopEnd;
        sample.volume = SAMPLE_VOLUME;
    }

    const uint64_t patterns = requiredSize(sampleCount, 0);
    for (int p = 0; p < patternCount; ++p) {
        if (moduleAllocPattern(module, p, PATTERN_ROWS) != 0) return loadFail(errorText, errorSize, "Not enough memory");
        const uint64_t start = patterns + uint64_t(p) * PATTERN_SIZE;
        PatternCell running[CHANNELS] = {};
        for (int row = 0; row < PATTERN_ROWS; ++row)
            for (int c = 0; c < CHANNELS; ++c) {
                const uint8_t* b = file.bytes(start + ROW_SIZE * uint64_t(row) + CELL_SIZE * uint64_t(c), CELL_SIZE);
                if (!b) continue;
                PatternCell* cell = moduleCell(module, p, row, c);
                readCell(b, cell);
                continueCommand(b, cell, &running[c]);
            }
        const uint8_t speed = file.u8(PATTERN_SPEEDS + uint64_t(p));
        if (speed != 0) {
            PatternCell* cell = moduleCell(module, p, 0, 0);
            cell->effect2 = FX_SET_SPEED;
            cell->param2 = speed;
        }
        const uint8_t breakRow = file.u8(BREAK_ROWS + uint64_t(p));
        if (breakRow <= LAST_BREAK_ROW) {
            PatternCell* cell = moduleCell(module, p, breakRow, 1);
            cell->effect2 = FX_PATTERN_BREAK;
            cell->param2 = 0;
        }
    }

    // The sample data follows the patterns, in sample order.
    if (!takeSampleDataInOrder(module, 1, sampleCount, file, requiredSize(sampleCount, patternCount),
                               SampleCoding{.unsignedData = true}))
        return loadFail(errorText, errorSize, "Not enough memory");
    return LOAD_OK;
}

}  // namespace kov
