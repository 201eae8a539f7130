// FAR: 16 channels, up to 256 patterns whose row count follows from their
// stored length, up to 64 samples listed by a presence map, 8- or 16-bit
// signed data. Little-endian throughout.
#include <algorithm>

#include "base/fixed_text.h"
#include "module/formats/formats.h"
#include "module/formats/loader_common.h"
#include "module/reader.h"

namespace kov {

namespace {

// Header fields before the song message.
constexpr uint64_t SIGNATURE = 0;        // "FAR" and byte 254
constexpr uint64_t TITLE = 4;            // 40 bytes, of which a name keeps 32
constexpr int NAME_SIZE = 32;
constexpr uint64_t HEADER_LENGTH = 47;   // 2 bytes: patterns start here at the earliest
constexpr uint64_t INITIAL_SPEED = 75;   // 0 means 4
constexpr uint64_t PANS = 76;            // 16 bytes, low 4 bits 0 (left)..15 (right)
constexpr uint64_t MESSAGE_LENGTH = 96;  // 2 bytes: M
constexpr uint64_t MESSAGE = 98;         // M bytes, skipped

// Fields after the message, counted from its end.
constexpr uint64_t ORDER_LIST = 0;         // 256 bytes, 255 ends the list
constexpr uint64_t SONG_LENGTH = 257;      // (byte 256 is not used)
constexpr uint64_t LOOP_ORDER = 258;
constexpr uint64_t PATTERN_LENGTHS = 259;  // 256 x 2 bytes: stored length of each pattern, 0 = absent
constexpr uint64_t AFTER_MESSAGE_SIZE = 771;

// Pattern: break row, one byte not used, then rows of 16 cells (note,
// instrument, volume, command).
constexpr uint64_t PATTERN_BREAK_ROW = 0;
constexpr uint64_t PATTERN_ROWS = 2;
constexpr uint64_t ROW_SIZE = 64;
constexpr uint64_t CELL_SIZE = 4;
constexpr uint32_t MIN_PATTERN_LENGTH = 66;  // shorter ones do not hold a row
constexpr uint32_t MAX_PATTERN_ROWS = 256;
constexpr uint8_t ORDER_END = 255;
constexpr int HIGHEST_NOTE = 84;  // notes 1..84 are C-1..B-7; note 1 is note 37 of the model
constexpr int NOTE_OFFSET = 36;
constexpr uint8_t FULL_VOLUME_BYTE = 16;

// Sample area: presence map, then header and data of each present sample.
constexpr uint64_t PRESENCE_MAP_SIZE = 8;  // bit k set: sample k + 1 present
constexpr int MAX_FAR_SAMPLES = 64;
constexpr uint64_t SAMPLE_HEADER_SIZE = 48;
constexpr uint64_t SH_NAME = 0;         // 32 bytes
constexpr int SH_NAME_SIZE = 32;
constexpr uint64_t SH_LENGTH = 32;      // 4 bytes, in bytes (byte 36 is a finetune, not used)
constexpr uint64_t SH_VOLUME = 37;      // low 4 bits 0..15
constexpr uint64_t SH_LOOP_START = 38;  // 4 bytes, in bytes
constexpr uint64_t SH_LOOP_END = 42;    // 4 bytes, in bytes
constexpr uint64_t SH_TYPE = 46;        // bit value 1: 16-bit data
constexpr uint64_t SH_LOOP_MODE = 47;   // bit value 8: looped
constexpr uint8_t TYPE_16BIT = 1;
constexpr uint8_t LOOP_MODE_LOOPED = 8;

constexpr int CHANNELS = 16;
constexpr int TEMPO = 80;
constexpr int DEFAULT_SPEED = 4;

// The header runs to the end of the pattern length table; its size depends
// on the message length, and with no message it is the smallest FAR file.
constexpr uint64_t headerEnd(uint64_t messageLength) { return MESSAGE + messageLength + AFTER_MESSAGE_SIZE; }
constexpr uint64_t MIN_SIZE = headerEnd(0);

bool isFar(const ByteReader& file) {
    static const char SIGNATURE_BYTES[4] = {'F', 'A', 'R', char(254)};
    return file.size >= MIN_SIZE && file.matches(SIGNATURE, SIGNATURE_BYTES, 4);
}

void translateFarEffect(int command, int value, PatternCell* cell) {
    // By command (high nibble of the cell's last byte); the value is its low nibble.
    static const uint8_t EFFECTS[16] = {
        FX_NONE,                // 0 nothing
        FX_FAR_PORTA_UP,        // 1x pitch up by x steps, once
        FX_FAR_PORTA_DOWN,      // 2x pitch down by x steps, once
        FX_FAR_TONE_PORTA,      // 3x slide to the note, x in steps of four
        FX_RETRIG,              // 4x retrigger the note x times within a row
        FX_VIBRATO,             // 5x vibrato depth x
        FX_VIBRATO,             // 6x vibrato speed x
        FX_VOLSLIDE,            // 7x volume up by x per tick
        FX_VOLSLIDE,            // 8x volume down by x per tick
        FX_VIBRATO,             // 9x sustained vibrato of depth x
        FX_NONE,                // Ax slide to a volume: not played
        FX_SET_PANNING,         // Bx balance 0 (left)..15 (right)
        FX_NONE,                // Cx note offset: not played
        FX_FINE_VOLSLIDE_UP,    // Dx fine step up
        FX_FINE_VOLSLIDE_DOWN,  // Ex fine step down
        FX_SET_SPEED,           // Fx ticks per row
    };
    cell->effect = EFFECTS[command & 15];
    cell->param = uint8_t(value & 15);
    switch (command & 15) {
        case 0x3: cell->param = uint8_t(value * 4); break;
        // Six ticks a row shared among x notes.
        case 0x4: cell->param = uint8_t(value != 0 ? 6 / value + 1 : 0); break;
        case 0x6: cell->param = uint8_t(value * 16); break;  // speed goes in the high nibble
        case 0x7: cell->param = uint8_t(value * 16); break;  // up goes in the high nibble
        case 0xB: cell->param = uint8_t(value * 17); break;
        case 0xF:
            if (value == 0) cell->effect = FX_NONE;
            break;
        default: break;
    }
}

void readPattern(Module* module, const ByteReader& pattern, int index) {
    const int rows = module->patterns[index].rows;
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < CHANNELS; ++c) {
            const uint64_t offset = PATTERN_ROWS + ROW_SIZE * uint64_t(row) + CELL_SIZE * uint64_t(c);
            const uint8_t note = pattern.u8(offset), instrument = pattern.u8(offset + 1);
            const uint8_t volume = pattern.u8(offset + 2), command = pattern.u8(offset + 3);
            PatternCell* cell = moduleCell(module, index, row, c);
            if (note != 0) {
                // Instruments above 255 wrap to 0, which plays like an unknown instrument.
                cell->note = uint8_t(note <= HIGHEST_NOTE ? note + NOTE_OFFSET : 0);
                cell->instrument = uint8_t(instrument + 1);
            }
            // The byte holds the volume plus one: 1 is silence, 16 full.
            if (volume != 0) cell->volume = uint8_t((std::min<int>(volume, FULL_VOLUME_BYTE) - 1) * 64 / 15);
            translateFarEffect(command >> 4, command & 15, cell);
        }
    // Break row 0 means the pattern plays to its end.
    const int breakRow = pattern.u8(PATTERN_BREAK_ROW);
    if (breakRow != 0 && breakRow < rows - 1) {
        PatternCell* cell = moduleCell(module, index, breakRow + 1, 0);
        cell->effect2 = FX_PATTERN_BREAK;
        cell->param2 = 0;
    }
}

// Reads the presence map and the samples after it. A file that ends inside
// this area keeps the samples that fit.
int readSamples(Module* module, const ByteReader& file, uint64_t position, char* errorText, int errorSize) {
    if (file.bytesFrom(position) < PRESENCE_MAP_SIZE) return LOAD_OK;
    const uint64_t map = position;
    position += PRESENCE_MAP_SIZE;
    for (int k = 0; k < MAX_FAR_SAMPLES; ++k) {
        if ((file.u8(map + uint64_t(k / 8)) & (1 << (k % 8))) == 0) continue;
        if (!file.has(position, SAMPLE_HEADER_SIZE)) return LOAD_OK;
        const ByteReader header = file.sub(position, SAMPLE_HEADER_SIZE);
        Sample& sample = module->samples[k + 1];
        readName(sample.name, header, SH_NAME, SH_NAME_SIZE);
        sample.volume = (header.u8(SH_VOLUME) & 15) * 4;
        sample.loopStart = header.u32le(SH_LOOP_START);
        sample.loopEnd = header.u32le(SH_LOOP_END);
        sample.looped = (header.u8(SH_LOOP_MODE) & LOOP_MODE_LOOPED) != 0;
        position += SAMPLE_HEADER_SIZE;

        // Lengths and loops count bytes.
        const SampleCoding coding{.sixteenBit = (header.u8(SH_TYPE) & TYPE_16BIT) != 0};
        if (!sampleTakeNextData(&sample, file, &position, header.u32le(SH_LENGTH), coding))
            return loadFail(errorText, errorSize, "Not enough memory");
        if (coding.sixteenBit) {
            sample.loopStart /= 2;
            sample.loopEnd /= 2;
        }
        if (module->sampleCount < k + 1) module->sampleCount = k + 1;
    }
    return LOAD_OK;
}

}  // namespace

int loadFar(Module* module, const FileImage& image, char* errorText, int errorSize) {
    const ByteReader file{image.data, uint64_t(image.size)};
    if (!isFar(file)) return LOAD_NOT_MINE;

    const uint64_t messageLength = file.u16le(MESSAGE_LENGTH);
    if (file.size < headerEnd(messageLength)) return loadFail(errorText, errorSize, "Truncated FAR");
    const uint64_t afterMessage = MESSAGE + messageLength;

    module->formatTag.set("FAR");
    readName(module->name, file, TITLE, NAME_SIZE);
    module->channelCount = CHANNELS;
    const int speed = file.u8(INITIAL_SPEED);
    module->initialSpeed = speed != 0 ? speed : DEFAULT_SPEED;
    module->initialTempo = TEMPO;
    for (int c = 0; c < CHANNELS; ++c) module->channelPan[c] = panFromNibble(file.u8(PANS + uint64_t(c)));
    module->hasPanning = 1;

    const int orderCount = readOrderList(
        module, file, afterMessage + ORDER_LIST, file.u8(afterMessage + SONG_LENGTH),
        [](int order) { return order == ORDER_END; }, [](int) { return false; });
    const int loopOrder = file.u8(afterMessage + LOOP_ORDER);
    module->restartPosition = loopOrder < orderCount ? loopOrder : 0;

    const uint64_t headerLength = file.u16le(HEADER_LENGTH);
    uint64_t position = headerLength > headerEnd(messageLength) ? headerLength : headerEnd(messageLength);
    for (int j = 0; j < MAX_PATTERNS; ++j) {
        const uint32_t length = file.u16le(afterMessage + PATTERN_LENGTHS + 2 * uint64_t(j));
        if (length == 0) continue;
        if (!file.has(position, length)) return loadFail(errorText, errorSize, "Truncated FAR");
        if (length >= MIN_PATTERN_LENGTH) {
            uint32_t rows = (length - PATTERN_ROWS) / ROW_SIZE;
            if (rows > MAX_PATTERN_ROWS) rows = MAX_PATTERN_ROWS;
            if (moduleAllocPattern(module, j, int(rows)) != 0) return loadFail(errorText, errorSize, "Not enough memory");
            module->patternCount = j + 1;
            readPattern(module, file.sub(position, length), j);
        }
        position += length;
    }
    for (int i = 0; i < orderCount; ++i) {
        const int order = module->orders[i];
        if (order >= module->patternCount || module->patterns[order].cells == nullptr) module->orders[i] = -1;
    }

    return readSamples(module, file, position, errorText, errorSize);
}

}  // namespace kov
