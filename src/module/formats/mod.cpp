// The MOD family: the 31-sample form with a 4-byte signature at 1080 (1 to 39
// channels) and the older 15-sample form without one. Big-endian throughout.
#include <cstring>

#include "module/formats/formats.h"
#include "module/formats/loader_common.h"
#include "module/formats/mod_effects.h"
#include "module/reader.h"

namespace kov {

namespace {

constexpr uint64_t TITLE = 0;                 // 20 bytes
constexpr int TITLE_SIZE = 20;
constexpr uint64_t SAMPLE_HEADERS = 20;       // 30 bytes each
constexpr uint64_t SAMPLE_HEADER_SIZE = 30;
constexpr uint64_t SIGNATURE = 1080;          // 31-sample form only
constexpr int ORDER_BYTES = 128;

// After the sample headers: song length, restart position, the 128 order
// bytes, then (31-sample form) the signature and the patterns.
constexpr uint64_t SONG_LENGTH_31 = SAMPLE_HEADERS + 31 * SAMPLE_HEADER_SIZE;  // 950
constexpr uint64_t SONG_LENGTH_15 = SAMPLE_HEADERS + 15 * SAMPLE_HEADER_SIZE;  // 470
constexpr uint64_t RESTART_AFTER_LENGTH = 1;
constexpr uint64_t ORDERS_AFTER_LENGTH = 2;
constexpr uint64_t DATA_START_31 = SIGNATURE + 4;                                         // 1084
// The Falcon tracker's "FA0n" files hold four more bytes (00 40 00 00) between
// the signature and the patterns.
constexpr uint64_t FALCON_EXTRA_HEADER = 4;
constexpr uint64_t DATA_START_15 = SONG_LENGTH_15 + ORDERS_AFTER_LENGTH + ORDER_BYTES;  // 600
constexpr uint64_t MIN_SIZE = DATA_START_15;
constexpr int MAX_15_LENGTH_WORDS = 32768;
constexpr int MAX_15_ORDER = 63;
constexpr int MAX_VOLUME = 64;
constexpr int LONGEST_TABLE_PERIOD = 907;  // C-1 at finetune -8
// The 15-sample trackers' three octaves: C-1 to B-3.
constexpr int FIFTEEN_LOWEST_PERIOD = 113;
constexpr int FIFTEEN_HIGHEST_PERIOD = 856;

// The 15-sample form's timer byte.
constexpr int DEFAULT_TEMPO = 125;
constexpr int STANDARD_TIMER_BYTE = 120;
constexpr int LAST_TIMER_BYTE = 239;
constexpr int TIMER_RANGE = 240;
constexpr double TIMER_HZ = 709379.0;
constexpr double TIMER_CYCLES_PER_UNIT = 122.0;

// Patterns: 64 rows of one 4-byte cell per channel. FLT8 stores each 8-channel
// pattern as two 4-channel blocks.
constexpr int PATTERN_ROWS = 64;
constexpr uint64_t CELL_SIZE = 4;
constexpr uint64_t PATTERN_BYTES_PER_CHANNEL = CELL_SIZE * PATTERN_ROWS;  // 256
constexpr int FLT8_BLOCK_CHANNELS = 4;
constexpr uint64_t FLT8_ROW_SIZE = CELL_SIZE * FLT8_BLOCK_CHANNELS;
constexpr uint64_t FLT8_BLOCK_SIZE = FLT8_ROW_SIZE * PATTERN_ROWS;  // 1024

// Sample header fields.
constexpr uint64_t SH_NAME = 0;         // 22 bytes
constexpr int SH_NAME_SIZE = 22;
constexpr uint64_t SH_LENGTH = 22;      // in 16-bit words
constexpr uint64_t SH_FINETUNE = 24;    // low 4 bits, signed
constexpr uint64_t SH_VOLUME = 25;
constexpr uint64_t SH_LOOP_START = 26;  // words (31-sample) or bytes (15-sample)
constexpr uint64_t SH_LOOP_LENGTH = 28; // words

struct ModLayout {
    int sampleCount = 0;      // 31 or 15
    int fileChannels = 0;     // channels stored per row in the file (1..39)
    bool flt8 = false;        // two 4-channel halves per pattern
    bool loopStartInWords = true;
    bool finetuneNegated = false;  // "FEST" files store the finetune with the opposite sign
    uint64_t songLength = 0;  // offset of the song length byte
    uint64_t orderList = 0;
    uint64_t dataStart = 0;
    const char* tag = "MOD";
};

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Channel count announced by a signature, or 0 when it is none we know.
int signatureChannels(const uint8_t* s, bool* flt8) {
    *flt8 = false;
    auto is = [s](const char* text) { return std::memcmp(s, text, 4) == 0; };
    if (is("M.K.") || is("M!K!") || is("M&K!") || is("N.T.") || is("FLT4") || is("FEST")) return 4;
    if (is("FLT8")) {
        *flt8 = true;
        return 8;
    }
    if (is("OKTA") || is("CD81") || is("OCTA")) return 8;
    if (is("CD61")) return 6;
    if (is("FA04") || is("FA06") || is("FA08")) return s[3] - '0';
    if (s[0] >= '1' && s[0] <= '9' && std::memcmp(s + 1, "CHN", 3) == 0) return s[0] - '0';
    if (s[0] >= '1' && s[0] <= '3' && isDigit(s[1]) && s[2] == 'C' && (s[3] == 'H' || s[3] == 'N'))
        return (s[0] - '0') * 10 + (s[1] - '0');
    if (std::memcmp(s, "TDZ", 3) == 0 && s[3] >= '1' && s[3] <= '9') return s[3] - '0';
    return 0;
}

// The 15-sample form has no signature; it is accepted only when the header
// looks like one. The title is not looked at: real files hold control bytes
// there. Its sample headers hold no finetune: the two bytes before the loop
// start are one volume word.
bool passesFifteenSampleTest(const ByteReader& file) {
    const uint8_t songLength = file.u8(SONG_LENGTH_15);
    if (songLength < 1 || songLength > ORDER_BYTES) return false;
    for (uint64_t i = 0; i < 15; ++i) {
        const uint64_t header = SAMPLE_HEADERS + i * SAMPLE_HEADER_SIZE;
        if (file.u16be(header + SH_LENGTH) > MAX_15_LENGTH_WORDS || file.u16be(header + SH_FINETUNE) > MAX_VOLUME)
            return false;
    }
    for (uint64_t i = 0; i < ORDER_BYTES; ++i)
        if (file.u8(SONG_LENGTH_15 + ORDERS_AFTER_LENGTH + i) > MAX_15_ORDER) return false;
    return true;
}

bool recognise(const ByteReader& file, ModLayout* layout) {
    if (file.size < MIN_SIZE) return false;
    if (file.size >= DATA_START_31) {
        bool flt8 = false;
        const int channels = signatureChannels(file.bytes(SIGNATURE, 4), &flt8);
        if (channels > 0) {
            layout->sampleCount = 31;
            layout->fileChannels = channels;
            layout->flt8 = flt8;
            layout->loopStartInWords = true;
            layout->songLength = SONG_LENGTH_31;
            layout->orderList = SONG_LENGTH_31 + ORDERS_AFTER_LENGTH;
            layout->dataStart = DATA_START_31;
            if (std::memcmp(file.bytes(SIGNATURE, 4), "FA0", 3) == 0) layout->dataStart += FALCON_EXTRA_HEADER;
            layout->finetuneNegated = std::memcmp(file.bytes(SIGNATURE, 4), "FEST", 4) == 0;
            layout->tag = "MOD";
            return true;
        }
    }
    if (!passesFifteenSampleTest(file)) return false;
    layout->sampleCount = 15;
    layout->fileChannels = 4;
    layout->flt8 = false;
    layout->loopStartInWords = false;
    layout->songLength = SONG_LENGTH_15;
    layout->orderList = SONG_LENGTH_15 + ORDERS_AFTER_LENGTH;
    layout->dataStart = DATA_START_15;
    layout->tag = "NST";
    return true;
}

// The oldest trackers kept a timer value in the byte after the song length,
// never a restart position: a tick lasted (240 - b) * 122 cycles of the
// 709379 Hz timer. 0 and 120 are the usual filler and mean the standard
// rate; values past 239 are not timer values.
int fifteenSampleTempo(int timerByte) {
    if (timerByte == 0 || timerByte == STANDARD_TIMER_BYTE || timerByte > LAST_TIMER_BYTE) return DEFAULT_TEMPO;
    const double ticksPerSecond = TIMER_HZ / (double(TIMER_RANGE - timerByte) * TIMER_CYCLES_PER_UNIT);
    return int(ticksPerSecond * 2.5 + 0.5);
}

void readSampleHeader(const ByteReader& file, uint64_t header, const ModLayout& layout, Sample* sample) {
    const bool loopStartInWords = layout.loopStartInWords;
    readName(sample->name, file, header + SH_NAME, SH_NAME_SIZE);
    const uint32_t length = 2u * file.u16be(header + SH_LENGTH);
    sample->length = length;
    const int finetune = finetuneFromNibble(file.u8(header + SH_FINETUNE));
    sample->finetune = layout.finetuneNegated ? (finetune == -8 ? 7 : -finetune) : finetune;
    sample->baseRate = finetuneToRate(sample->finetune);
    const int volume = file.u8(header + SH_VOLUME);
    sample->volume = volume > MAX_VOLUME ? MAX_VOLUME : volume;
    uint32_t start = file.u16be(header + SH_LOOP_START);
    if (loopStartInWords) start *= 2;
    const uint32_t loopLength = 2u * file.u16be(header + SH_LOOP_LENGTH);
    if (loopLength > 2) {
        uint32_t end = start + loopLength;
        // Some trackers wrote the loop start in bytes where words belong;
        // halving it repairs such files when the halved loop fits.
        if (end > length && start / 2 + loopLength <= length) {
            start /= 2;
            end = start + loopLength;
        }
        sample->looped = 1;
        sample->loopStart = start;
        sample->loopEnd = end;
    }
}

// The 15-sample trackers played a looped sample's loop only, from its
// first note on: what comes before the loop start is never heard, so the
// sample is cut to its loop.
void keepOnlyTheLoop(Sample* sample) {
    if (!sample->looped || sample->loopStart == 0 || !sample->data) return;
    const uint32_t frames = sample->length < sample->dataFrames ? sample->length : sample->dataFrames;
    const uint32_t end = sample->loopEnd < frames ? sample->loopEnd : frames;
    if (end <= sample->loopStart) {
        sample->length = 0;
        return;
    }
    const uint32_t kept = end - sample->loopStart;
    std::memmove(sample->data, sample->data + sample->loopStart, size_t(kept) * sizeof(int16_t));
    sample->length = kept;
    sample->dataFrames = kept;
    sample->loopStart = 0;
    sample->loopEnd = kept;
}

uint64_t cellOffset(const ModLayout& layout, int pattern, int row, int channel) {
    const uint64_t start = layout.dataStart + uint64_t(pattern) * uint64_t(layout.fileChannels) * PATTERN_BYTES_PER_CHANNEL;
    if (layout.flt8)
        return start + FLT8_BLOCK_SIZE * uint64_t(channel / FLT8_BLOCK_CHANNELS) + FLT8_ROW_SIZE * uint64_t(row) +
               CELL_SIZE * uint64_t(channel % FLT8_BLOCK_CHANNELS);
    return start + CELL_SIZE * (uint64_t(row) * uint64_t(layout.fileChannels) + uint64_t(channel));
}

int storedPeriod(const uint8_t* cell) { return (cell[0] & 15) * 256 + cell[1]; }

// A cell's period. The 15-sample trackers knew three octaves only: a period
// beyond them plays at the nearest end.
int cellPeriod(const ModLayout& layout, const uint8_t* cell) {
    const int period = storedPeriod(cell);
    if (period == 0 || layout.sampleCount != 15) return period;
    return period < FIFTEEN_LOWEST_PERIOD ? FIFTEEN_LOWEST_PERIOD
                                          : (period > FIFTEEN_HIGHEST_PERIOD ? FIFTEEN_HIGHEST_PERIOD : period);
}

bool signatureIs(const ByteReader& file, const char* text) {
    const uint8_t* signature = file.bytes(SIGNATURE, 4);
    return signature && std::memcmp(signature, text, 4) == 0;
}

bool speedsAbove31Possible(const ByteReader& file, const ModLayout& layout) {
    return layout.sampleCount == 31 && (signatureIs(file, "M.K.") || signatureIs(file, "M!K!"));
}

// Whether the Amiga's own trackers could have written the song: their
// signatures (or none, in the 15-sample form), 4 channels, and every note
// within the three octaves of their period table (finetuned periods count).
bool writtenByAmigaTracker(const ByteReader& file, const ModLayout& layout, int patternCount) {
    if (layout.fileChannels != 4) return false;
    if (layout.sampleCount == 31 && !signatureIs(file, "M.K.") && !signatureIs(file, "M!K!") &&
        !signatureIs(file, "FLT4"))
        return false;
    for (int p = 0; p < patternCount; ++p)
        for (int row = 0; row < PATTERN_ROWS; ++row)
            for (int c = 0; c < layout.fileChannels; ++c) {
                const uint8_t* b = file.bytes(cellOffset(layout, p, row, c), CELL_SIZE);
                if (!b) return true;
                const int period = cellPeriod(layout, b);
                if (period != 0 && (period < AMIGA_PERIOD_LOWEST || period > LONGEST_TABLE_PERIOD)) return false;
            }
    return true;
}

// The tracker wrote a one-word loop for a sample without one; a sample with
// data and a loop length of 0 comes from another program, and such files do
// not take the tracker's way with samples (reference players agree).
bool loopsAsTrackerWrote(const ByteReader& file, const ModLayout& layout) {
    for (int i = 0; i < layout.sampleCount; ++i) {
        const uint64_t header = SAMPLE_HEADERS + uint64_t(i) * SAMPLE_HEADER_SIZE;
        if (file.u16be(header + SH_LENGTH) != 0 && file.u16be(header + SH_LOOP_LENGTH) == 0) return false;
    }
    return true;
}

// The tracker names a period by the first note of its untuned row at or
// above it in pitch.
int trackerNote(int period) {
    if (period == 0) return 0;
    const int index = amigaTableIndex(0, period);
    return index < 0 ? 0 : AMIGA_FIRST_NOTE + index;
}

}  // namespace

TranslatedEffect translateFifteenSampleEffect(int command, int param) {
    if ((command & 15) == 0xD) return {FX_PATTERN_BREAK, 0};
    if ((command & 15) != 0xF) return translateModEffect(command, param, true);
    const int speed = param & 15;
    return {speed != 0 ? uint8_t(FX_SET_SPEED) : uint8_t(FX_NONE), uint8_t(speed)};
}

TranslatedEffect translateModEffect(int command, int param, bool surroundAt164) {
    // By command number; the E commands are split by their high nibble below.
    static const uint8_t MAIN[16] = {
        FX_ARPEGGIO,          // 0xy arpeggio (only when the parameter is not 0)
        FX_PORTA_UP,          // 1xx portamento up
        FX_PORTA_DOWN,        // 2xx portamento down
        FX_TONE_PORTA,        // 3xx tone portamento
        FX_VIBRATO,           // 4xy vibrato
        FX_PORTA_VOLSLIDE,    // 5xy tone portamento + volume slide
        FX_VIBRATO_VOLSLIDE,  // 6xy vibrato + volume slide
        FX_TREMOLO,           // 7xy tremolo
        FX_SET_PANNING,       // 8xx set panning (164: surround)
        FX_SAMPLE_OFFSET,     // 9xx sample offset
        FX_VOLSLIDE,          // Axy volume slide
        FX_POSITION_JUMP,     // Bxx position jump
        FX_SET_VOLUME,        // Cxx set volume
        FX_PATTERN_BREAK,     // Dxy pattern break, row in decimal digits
        FX_NONE,              // Exy extended commands
        FX_SPEED_OR_TEMPO,    // Fxx speed below 32, tempo from 32
    };
    static const uint8_t EXTENDED[16] = {
        FX_NONE,                // E0x filter: nothing to do on a PC
        FX_FINE_PORTA_UP,       // E1x
        FX_FINE_PORTA_DOWN,     // E2x
        FX_GLISSANDO,           // E3x
        FX_VIBRATO_WAVE,        // E4x
        FX_SET_FINETUNE,        // E5x
        FX_PATTERN_LOOP,        // E6x
        FX_TREMOLO_WAVE,        // E7x
        FX_SET_PANNING,         // E8x coarse panning
        FX_RETRIG,              // E9x
        FX_FINE_VOLSLIDE_UP,    // EAx
        FX_FINE_VOLSLIDE_DOWN,  // EBx
        FX_NOTE_CUT,            // ECx
        FX_NOTE_DELAY,          // EDx
        FX_PATTERN_DELAY,       // EEx
        FX_NONE,                // EFx invert loop: not supported
    };
    command &= 15;
    param &= 255;
    const int hi = param >> 4, lo = param & 15;
    switch (command) {
        case 0x0:
        case 0xF:
            return {param != 0 ? MAIN[command] : uint8_t(FX_NONE), uint8_t(param)};
        case 0x8:
            if (surroundAt164 && param == 164) return {FX_SURROUND, 164};
            return {FX_SET_PANNING, uint8_t(param > 127 ? 255 : param * 2)};
        case 0xC:
            return {FX_SET_VOLUME, uint8_t(param > 64 ? 64 : param)};
        case 0xD:
            return {FX_PATTERN_BREAK, breakRowFromDigits(param)};
        case 0xE:
            if (hi == 8) return {FX_SET_PANNING, uint8_t(lo * 17)};
            return {EXTENDED[hi], uint8_t(lo)};
        default:
            return {MAIN[command], uint8_t(param)};
    }
}

int loadMod(Module* module, const FileImage& image, char* errorText, int errorSize) {
    const ByteReader file{image.data, uint64_t(image.size)};
    ModLayout layout;
    if (!recognise(file, &layout)) return LOAD_NOT_MINE;

    module->formatTag.set(layout.tag);
    // Files announcing 33..39 channels keep their first 32: the rest cannot be
    // played, but the song stays recognisable.
    module->channelCount = layout.fileChannels > MAX_CHANNELS ? MAX_CHANNELS : layout.fileChannels;
    module->octaveOffset = 2;
    readName(module->name, file, TITLE, TITLE_SIZE);
    module->sampleCount = layout.sampleCount;

    for (int i = 0; i < layout.sampleCount; ++i)
        readSampleHeader(file, SAMPLE_HEADERS + uint64_t(i) * SAMPLE_HEADER_SIZE, layout, &module->samples[i + 1]);

    int songLength = file.u8(layout.songLength);
    if (songLength == 0 || songLength > ORDER_BYTES) songLength = ORDER_BYTES;
    module->orderCount = songLength;
    const int restart = file.u8(layout.songLength + RESTART_AFTER_LENGTH);
    module->restartPosition = restart < songLength && layout.sampleCount == 31 ? restart : 0;
    if (layout.sampleCount == 15) module->initialTempo = fifteenSampleTempo(restart);

    // Patterns beyond the song length are still stored, so the pattern count
    // comes from all 128 order bytes, unless the orders past the song length
    // are leftovers naming patterns the file cannot hold: then the sample
    // data would start past where it is, and the song would be silent.
    int highest = 0;
    int highestInSong = 0;
    for (int i = 0; i < ORDER_BYTES; ++i) {
        int pattern = file.u8(layout.orderList + uint64_t(i));
        if (layout.flt8) pattern /= 2;
        if (i < songLength) module->orders[i] = pattern;
        if (pattern > highest) highest = pattern;
        if (i < songLength && pattern > highestInSong) highestInSong = pattern;
    }
    const uint64_t patternBytes = uint64_t(layout.fileChannels) * PATTERN_BYTES_PER_CHANNEL;
    uint64_t sampleBytes = 0;
    for (int i = 1; i <= layout.sampleCount; ++i) sampleBytes += module->samples[i].length;
    auto fits = [&](int patterns) { return layout.dataStart + uint64_t(patterns) * patternBytes + sampleBytes <= file.size; };
    const int patternCount = !fits(highest + 1) && fits(highestInSong + 1) ? highestInSong + 1 : highest + 1;
    if (patternCount > MAX_PATTERNS) return loadFail(errorText, errorSize, "Too many patterns");
    module->patternCount = patternCount;

    const bool amigaTracker = writtenByAmigaTracker(file, layout, patternCount);
    module->behaviourFlags = AMIGA_LIMITS | AMIGA_CLOCK | SEVERAL_SONGS;
    if (amigaTracker) module->behaviourFlags |= TRACKER_PERIODS | TRACKER_ROWS;
    if (amigaTracker && loopsAsTrackerWrote(file, layout)) module->behaviourFlags |= TRACKER_SAMPLES;
    if (speedsAbove31Possible(file, layout)) module->behaviourFlags |= SPEEDS_ABOVE_31_POSSIBLE;
    if (layout.sampleCount == 15) module->behaviourFlags |= TIMER_TEMPO;
    for (int p = 0; p < patternCount; ++p) {
        if (moduleAllocPattern(module, p, PATTERN_ROWS) != 0) return loadFail(errorText, errorSize, "Not enough memory");
        for (int row = 0; row < PATTERN_ROWS; ++row)
            for (int c = 0; c < module->channelCount; ++c) {
                const uint8_t* b = file.bytes(cellOffset(layout, p, row, c), CELL_SIZE);
                if (!b) continue;  // the file ends inside the patterns: the rest stays empty
                PatternCell* cell = moduleCell(module, p, row, c);
                const int period = cellPeriod(layout, b);
                const int instrument = (b[0] & 0xF0) + (b[2] >> 4);
                // The 15-sample trackers played the period as written, not a
                // note of the table: a period between notes is the nearest.
                const bool tableNote = amigaTracker && layout.sampleCount == 31;
                cell->note = uint8_t(tableNote ? trackerNote(period) : (period != 0 ? periodToNote(period) : 0));
                cell->instrument = uint8_t(instrument > module->sampleCount ? 0 : instrument);
                const TranslatedEffect fx = layout.sampleCount == 15 ? translateFifteenSampleEffect(b[2] & 15, b[3])
                                                                     : translateModEffect(b[2] & 15, b[3], true);
                cell->effect = fx.effect;
                cell->param = fx.param;
            }
    }

    // Signed 8-bit sample data follows the last pattern.
    const uint64_t sampleData = layout.dataStart + uint64_t(patternCount) * patternBytes;
    if (!takeSampleDataInOrder(module, 1, layout.sampleCount, file, sampleData, SampleCoding{}))
        return loadFail(errorText, errorSize, "Not enough memory");
    if (layout.sampleCount == 15)
        for (int i = 1; i <= layout.sampleCount; ++i) keepOnlyTheLoop(&module->samples[i]);
    return LOAD_OK;
}

}  // namespace kov
