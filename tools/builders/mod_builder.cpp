/*
 * Builds a MOD image from a song description and holds the conversions between notes, periods,
 * channel counts and signatures that go with it. modBuild first settles the form (15 or 31
 * samples) and the channel count, since these fix the header size and the cell addresses. It then
 * appends the header, zeroed patterns with the cells patched in, and the sample data. Where a
 * header length is not given, headerLengthWords and the pad byte after odd data must round the
 * same way.
 */
#include "builders/mod_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "builders/byte_writer.h"

namespace kov {

namespace {

constexpr int ROWS = 64;
constexpr size_t FLT8_HALF = 1024;  // one 4-channel block of an "FLT8" pattern

bool isDigit(char c) { return c >= '0' && c <= '9'; }

uint16_t headerLengthWords(const ModSongSample& sample) {
    if (sample.lengthWords) return *sample.lengthWords;
    // Rounded up to whole words: 5 bytes give 3 words, matching the pad byte modBuild adds.
    return uint16_t((sample.data.size() + 1) / 2);
}

void writeSampleHeader(ByteWriter& out, const ModSongSample* sample, bool fifteenSamples) {
    // An unused slot still takes its full 30 bytes, or the fields after it would shift.
    if (!sample) {
        out.zeros(30);
        return;
    }
    out.text(sample->name, 22);
    out.u16be(headerLengthWords(*sample));
    out.u8(unsigned(sample->finetune) & 15);
    out.u8(unsigned(sample->volume));
    // The start field counts bytes or words depending on the form, while the loop length is in
    // words in both: a start of 100 is stored as 100 or 50.
    const bool startInBytes = fifteenSamples || sample->loopStartInBytes;
    out.u16be(startInBytes ? sample->loopStart : sample->loopStart / 2);
    out.u16be(sample->loopLength / 2);
}

int writtenPatternCount(const ModSong& song, bool flt8) {
    if (song.patternCount) return *song.patternCount;
    int highest = 0;
    // Only the first 128 orders reach the file, so later ones do not count. An empty list still
    // gives one pattern.
    for (size_t i = 0; i < song.orders.size() && i < 128; ++i) {
        // An "FLT8" pattern covers two order numbers, so order 7 needs pattern 3, and 4 patterns
        // are written.
        const int pattern = (song.orders[i] & 255) / (flt8 ? 2 : 1);
        highest = std::max(highest, pattern);
    }
    return highest + 1;
}

size_t cellOffset(size_t patternStart, int row, int channel, int channels, bool flt8) {
    // "FLT8" stores channels 0 to 3 for all 64 rows, then channels 4 to 7. Row 2, channel 5 is at
    // 1024 + 32 + 4 = 1060; with interleaved rows of 8 channels it would be at 84.
    if (flt8) return patternStart + FLT8_HALF * size_t(channel / 4) + 16 * size_t(row) + 4 * size_t(channel % 4);
    return patternStart + 4 * (size_t(row) * size_t(channels) + size_t(channel));
}

}  // namespace

int modSignatureChannels(const std::string& s) {
    if (s.size() != 4) return 0;
    if (s == "M.K." || s == "M!K!" || s == "M&K!" || s == "N.T." || s == "FLT4" || s == "FEST") return 4;
    if (s == "FLT8" || s == "OKTA" || s == "CD81" || s == "OCTA") return 8;
    if (s == "FA04" || s == "FA06" || s == "FA08") return s[3] - '0';
    if (s == "CD61") return 6;
    if (s[0] >= '1' && s[0] <= '9' && s.compare(1, 3, "CHN") == 0) return s[0] - '0';
    if (s[0] >= '1' && s[0] <= '3' && isDigit(s[1]) && s[2] == 'C' && (s[3] == 'H' || s[3] == 'N'))
        return (s[0] - '0') * 10 + (s[1] - '0');
    if (s.compare(0, 3, "TDZ") == 0 && s[3] >= '1' && s[3] <= '9') return s[3] - '0';
    return 0;
}

// What this returns reads back through modSignatureChannels as the same count.
std::string modSignatureFor(int channels) {
    if (channels == 4) return "M.K.";
    if (channels >= 1 && channels <= 9) return std::string(1, char('0' + channels)) + "CHN";
    if (channels >= 10 && channels <= 39)
        return std::string{char('0' + channels / 10), char('0' + channels % 10), 'C', 'H'};
    throw std::invalid_argument("no MOD signature for this channel count");
}

int modPeriodForNote(int note) {
    // Twelve notes down double the period: note 37 gives 856. Note 1 would give 6848 and is
    // clamped to 4095.
    const long period = std::lround(428.0 * std::pow(2.0, (49 - note) / 12.0));
    return int(std::clamp(period, 1L, 4095L));
}

int modPeriodForName(const char* name) {
    // The position in the string is the semitone, with blanks where the sharps fall: E is 4, F is
    // 5.
    static const char LETTERS[] = "C D EF G A B";  // semitone of each letter
    // The tests run left to right and stop at the terminator, so a short name is not read past its
    // end.
    if (!name || !name[0] || !name[1] || !name[2] || name[3]) return 0;
    int semitone = -1;
    for (int i = 0; LETTERS[i]; ++i)
        if (LETTERS[i] != ' ' && LETTERS[i] == name[0]) semitone = i;
    if (semitone < 0 || !isDigit(name[2])) return 0;
    if (name[1] == '#') {
        if (name[0] == 'E' || name[0] == 'B') return 0;
        ++semitone;
    } else if (name[1] != '-') {
        return 0;
    }
    // MOD notes are shown two octaves below the model's octave.
    const int note = (name[2] - '0' + 2) * 12 + semitone + 1;
    // "C-2" gives (2 + 2) * 12 + 0 + 1 = 49, period 428. "B-7" is note 120, the highest accepted;
    // "C-8" returns 0.
    return note <= 120 ? modPeriodForNote(note) : 0;
}

std::vector<uint8_t> modBuild(const ModSong& song) {
    const int slots = song.fifteenSamples ? 15 : 31;
    if (song.samples.size() > size_t(slots)) throw std::invalid_argument("too many samples for the MOD form");
    const bool flt8 = !song.fifteenSamples && song.signature == "FLT8";
    int channels = song.channels;
    // An explicit channel count wins, then the form or the signature; an unknown signature falls
    // back to 4.
    if (channels == 0) channels = song.fifteenSamples ? 4 : modSignatureChannels(song.signature);
    if (channels == 0) channels = 4;
    if (flt8 && channels != 8) throw std::invalid_argument("FLT8 patterns hold 8 channels");

    ByteWriter out;
    out.text(song.title, 20);
    for (int i = 0; i < slots; ++i)
        writeSampleHeader(out, size_t(i) < song.samples.size() ? &song.samples[size_t(i)] : nullptr,
                          song.fifteenSamples);
    out.u8(unsigned(song.songLength.value_or(int(song.orders.size()))));
    out.u8(unsigned(song.restart));
    for (size_t i = 0; i < 128; ++i) out.u8(i < song.orders.size() ? unsigned(song.orders[i]) : 0);
    if (!song.fifteenSamples) out.text(song.signature, 4);
    // The Falcon tracker's files hold four more header bytes before the patterns.
    if (!song.fifteenSamples && song.signature.compare(0, 3, "FA0") == 0) {
        out.u8(0);
        out.u8(0x40);
        out.u8(0);
        out.u8(0);
    }

    // Taken from the buffer because it depends on the form: 600 with 15 samples, 1084 with 31, and
    // 1088 with the extra "FA0" bytes.
    const size_t dataStart = out.size();
    const int patternCount = writtenPatternCount(song, flt8);
    const size_t patternBytes = size_t(channels) * ROWS * 4;
    out.zeros(size_t(patternCount) * patternBytes);
    for (const ModSongCell& cell : song.cells) {
        if (cell.pattern < 0 || cell.pattern >= patternCount || cell.row < 0 || cell.row >= ROWS ||
            cell.channel < 0 || cell.channel >= channels)
            throw std::invalid_argument("MOD cell outside the written patterns");
        // The period keeps 12 bits, as the top four bits of the first byte belong to the
        // instrument.
        const int period = (cell.note != 0 ? modPeriodForNote(cell.note) : cell.period) & 0xFFF;
        const size_t at = cellOffset(dataStart + size_t(cell.pattern) * patternBytes, cell.row, cell.channel,
                                     channels, flt8);
        // Instrument 0x12, period 428 (0x1AC) and command 12 give 0x11, 0xAC, 0x2C.
        out.putU8(at, unsigned(cell.instrument & 0xF0) | unsigned(period >> 8));
        out.putU8(at + 1, unsigned(period & 0xFF));
        out.putU8(at + 2, unsigned(cell.instrument & 0x0F) << 4 | unsigned(cell.command & 0x0F));
        out.putU8(at + 3, unsigned(cell.param));
    }

    for (const ModSongSample& sample : song.samples) {
        out.raw(sample.data.data(), sample.data.size());
        // Keeps the next sample at the place the word length implies. With a length given by hand,
        // the data goes out unpadded.
        if (!sample.lengthWords && sample.data.size() % 2 != 0) out.u8(0);
    }
    if (song.truncateAt && *song.truncateAt < out.size()) out.bytes.resize(*song.truncateAt);
    return std::move(out.bytes);
}

}  // namespace kov
