// STM: 4 channels, 31 samples of signed 8-bit data found through paragraph
// pointers, patterns of 64 rows whose volume is split over two bytes, stored
// one after the other. Little-endian.
#include "base/fixed_text.h"
#include "module/formats/formats.h"
#include "module/formats/loader_common.h"
#include "module/reader.h"

namespace kov {

namespace {

// Header fields.
constexpr uint64_t TITLE = 0;           // 20 bytes
constexpr int TITLE_SIZE = 20;
constexpr uint64_t TRACKER_NAME = 20;   // 8 bytes
constexpr uint64_t END_OF_TEXT = 28;    // 26, so that typing the file stops here
constexpr uint64_t FILE_TYPE = 29;      // 1 song, 2 module
constexpr uint64_t MAJOR_VERSION = 30;
constexpr uint64_t MINOR_VERSION = 31;
constexpr uint64_t TEMPO = 32;          // ticks per row in the high digit
constexpr uint64_t PATTERN_COUNT = 33;
constexpr uint64_t GLOBAL_VOLUME = 34;
constexpr uint64_t SAMPLE_HEADERS = 48; // 31 of 32 bytes
constexpr uint64_t ORDER_LIST = 1040;   // 128 bytes
constexpr uint64_t PATTERNS = 1168;     // 1024 bytes each, less 3 for every one-byte cell

constexpr uint64_t SONG_HEADER_SIZE = SAMPLE_HEADERS;
constexpr uint64_t MIN_SIZE = PATTERNS;
constexpr uint64_t SAMPLE_HEADER_SIZE = 32;
constexpr int SAMPLE_COUNT = 31;
constexpr int ORDER_BYTES = 128;
constexpr int CHANNELS = 4;
constexpr int PATTERN_ROWS = 64;
constexpr int LAST_ORDER = 98;  // 99 and above end the song
constexpr uint8_t END_OF_TEXT_MARK = 26;
constexpr uint8_t TYPE_SONG = 1;
constexpr uint8_t TYPE_MODULE = 2;
constexpr int MAX_UNNAMED_PATTERNS = 64;  // recognition without a known tracker name
constexpr int UNNAMED_MAJOR_VERSION = 2;
constexpr int FIRST_TRACKER_VERSION = 1;  // its songs keep another header after the version
constexpr int LAST_DECIMAL_TEMPO_VERSION = 220;  // up to 2.20 the tempo byte counts in tens
constexpr int MAX_VOLUME = 64;
constexpr uint64_t CELL_SIZE = 4;

// Sample header fields.
constexpr uint64_t SH_NAME = 0;        // 12 bytes
constexpr int SH_NAME_SIZE = 12;
constexpr uint64_t SH_POINTER = 14;    // data paragraph
constexpr uint64_t SH_LENGTH = 16;     // bytes
constexpr uint64_t SH_LOOP_START = 18;
constexpr uint64_t SH_LOOP_END = 20;   // 65535: no loop
constexpr uint64_t SH_VOLUME = 22;
constexpr uint64_t SH_RATE = 24;       // Hz of C
constexpr uint16_t NO_LOOP = 65535;
constexpr uint64_t PARAGRAPH = 16;

// Cell bytes. A note byte of 251, 252 or 253 is the whole cell: the other
// three bytes are not stored. 253 stops the note; 251 and 252 leave the
// cell empty.
constexpr uint8_t FIRST_ONE_BYTE_CELL = 251;
constexpr uint8_t ONE_BYTE_NOTE_OFF = 253;
constexpr uint8_t LAST_ONE_BYTE_CELL = 253;
constexpr uint8_t SOURCE_NOTE_OFF = 254;
constexpr uint8_t NO_NOTE = 255;

const char* const TRACKER_NAMES[] = {"!Scream!", "BMOD2STM", "WUZAMOD!", "SWavePro", "!SCREAM!"};
const char FIRST_TRACKER_NAME[] = "PCSTV";  // what the tracker's first versions wrote, then more characters

bool knownTrackerName(const ByteReader& file) {
    for (const char* name : TRACKER_NAMES)
        if (file.matches(TRACKER_NAME, name, 8)) return true;
    return file.matches(TRACKER_NAME, FIRST_TRACKER_NAME, sizeof FIRST_TRACKER_NAME - 1);
}

// A song of the tracker's first version: the header goes on differently after
// the version bytes (and its file type byte may mean something else), so it is
// named and refused rather than read as a later file.
bool firstVersionSong(const ByteReader& file) {
    return file.size >= SONG_HEADER_SIZE && file.u8(END_OF_TEXT) == END_OF_TEXT_MARK &&
           file.u8(MAJOR_VERSION) == FIRST_TRACKER_VERSION && knownTrackerName(file);
}

// The song header's marks and names; whether the file holds the sample
// headers and the order list after it is checked apart, so that a cut file can
// be named as one.
bool recognise(const ByteReader& file) {
    if (file.size < SONG_HEADER_SIZE || file.u8(END_OF_TEXT) != END_OF_TEXT_MARK) return false;
    const uint8_t type = file.u8(FILE_TYPE);
    if (type != TYPE_SONG && type != TYPE_MODULE) return false;
    if (knownTrackerName(file)) return true;
    // Other converters wrote their own names; a version 2 header with a
    // plausible pattern count is taken as well.
    return file.u8(PATTERN_COUNT) <= MAX_UNNAMED_PATTERNS && file.u8(MAJOR_VERSION) == UNNAMED_MAJOR_VERSION;
}

void translate(int command, int param, PatternCell* cell) {
    static const uint8_t COMMANDS[16] = {
        FX_NONE,           // 0: none
        FX_SET_SPEED,      // A set speed, in the high nibble
        FX_POSITION_JUMP,  // B jump to order
        FX_PATTERN_BREAK,  // C break to row, written in decimal digits
        FX_VOLSLIDE,       // D volume slide
        FX_PORTA_DOWN,     // E portamento down
        FX_PORTA_UP,       // F portamento up
        FX_TONE_PORTA,     // G tone portamento
        FX_VIBRATO,        // H vibrato
        FX_TREMOR,         // I tremor
        FX_ARPEGGIO,       // J arpeggio
        FX_NONE,           // K..O: never implemented by the tracker
        FX_NONE,
        FX_NONE,
        FX_NONE,
        FX_NONE,
    };
    cell->effect = COMMANDS[command & 15];
    cell->param = uint8_t(param);
    switch (command & 15) {
        case 1:  // A: the speed sits in the high nibble
            if (param >> 4 == 0)
                cell->effect = FX_NONE;
            else
                cell->param = uint8_t(param >> 4);
            break;
        case 3:  // C
            cell->param = breakRowFromDigits(param);
            break;
        default:
            break;
    }
}

// Reads the cell at *position and moves past it; a cell cut by the end of
// the file stays empty.
void readCell(const ByteReader& file, uint64_t* position, PatternCell* cell) {
    const uint8_t first = file.u8(*position);
    if (first >= FIRST_ONE_BYTE_CELL && first <= LAST_ONE_BYTE_CELL) {
        *position += 1;
        if (first == ONE_BYTE_NOTE_OFF) cell->note = NOTE_OFF;
        return;
    }
    const uint8_t* b = file.bytes(*position, CELL_SIZE);
    *position += CELL_SIZE;
    if (!b) return;
    if (b[0] == SOURCE_NOTE_OFF) {
        cell->note = NOTE_OFF;
    } else if (b[0] != NO_NOTE) {
        // High nibble octave, low nibble semitone; the tracker's octave 2 is note 49's.
        const int value = (b[0] & 15) + ((b[0] >> 4) + 2) * 12;
        if (value <= 119) cell->note = uint8_t(value + 1);
    }
    cell->instrument = uint8_t(b[1] >> 3);
    const int volume = (b[1] & 7) + 8 * (b[2] >> 4);
    if (volume <= MAX_VOLUME) cell->volume = uint8_t(volume);
    translate(b[2] & 15, b[3], cell);
}

}  // namespace

int loadStm(Module* module, const FileImage& image, char* errorText, int errorSize) {
    const ByteReader file{image.data, uint64_t(image.size)};
    if (firstVersionSong(file)) {
        if (errorText && errorSize > 0)
            formatText(errorText, size_t(errorSize), "Unsupported STM version %d.%02d (Scream Tracker 1 song)",
                       file.u8(MAJOR_VERSION), file.u8(MINOR_VERSION));
        return LOAD_FAILED;
    }
    if (!recognise(file)) return LOAD_NOT_MINE;
    if (file.size < MIN_SIZE) return loadFail(errorText, errorSize, "Truncated STM");

    module->formatTag.set("STM");
    readName(module->name, file, TITLE, TITLE_SIZE);
    module->channelCount = CHANNELS;
    module->octaveOffset = 2;
    module->sampleCount = SAMPLE_COUNT;
    for (int c = 0; c < CHANNELS; ++c) module->channelPan[c] = c % 2 == 0 ? -64 : 64;

    // Before version 2.21 the tempo byte held the speed in decimal tens.
    const int version = file.u8(MAJOR_VERSION) * 100 + file.u8(MINOR_VERSION);
    const int tempo = file.u8(TEMPO);
    const int speed = version <= LAST_DECIMAL_TEMPO_VERSION ? tempo / 10 : tempo / 16;
    if (speed != 0) module->initialSpeed = speed;
    const int globalVolume = file.u8(GLOBAL_VOLUME);
    module->globalVolume = globalVolume > MAX_VOLUME ? MAX_VOLUME : globalVolume;

    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const uint64_t header = SAMPLE_HEADERS + uint64_t(i) * SAMPLE_HEADER_SIZE;
        Sample& sample = module->samples[i + 1];
        readName(sample.name, file, header + SH_NAME, SH_NAME_SIZE);
        sample.loopStart = file.u16le(header + SH_LOOP_START);
        sample.loopEnd = file.u16le(header + SH_LOOP_END);
        sample.looped = sample.loopEnd != NO_LOOP && sample.loopStart < sample.loopEnd;
        sample.volume = file.u8(header + SH_VOLUME);
        sample.baseRate = file.u16le(header + SH_RATE);
        const uint64_t dataOffset = uint64_t(file.u16le(header + SH_POINTER)) * PARAGRAPH;
        if (sampleReadData(&sample, file, dataOffset, file.u16le(header + SH_LENGTH), SampleCoding{}) < 0)
            return loadFail(errorText, errorSize, "Not enough memory");
    }

    const int patternCount = file.u8(PATTERN_COUNT);
    readOrderList(
        module, file, ORDER_LIST, ORDER_BYTES, [&](int order) { return order > LAST_ORDER || order >= patternCount; },
        [](int) { return false; });
    module->patternCount = patternCount;

    // Patterns follow each other without gaps, so a pattern with one-byte
    // cells moves every later one.
    uint64_t position = PATTERNS;
    for (int p = 0; p < patternCount; ++p) {
        if (moduleAllocPattern(module, p, PATTERN_ROWS) != 0) return loadFail(errorText, errorSize, "Not enough memory");
        for (int row = 0; row < PATTERN_ROWS; ++row)
            for (int c = 0; c < CHANNELS; ++c) readCell(file, &position, moduleCell(module, p, row, c));
    }
    return LOAD_OK;
}

}  // namespace kov
