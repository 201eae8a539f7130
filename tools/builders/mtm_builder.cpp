/*
 * Builds an MTM image whose patterns do not hold cells but refer to shared tracks by number. Small
 * helpers derive the counts from the song unless it overrides them, and both mtmLayout and
 * mtmBuild use them, so the computed offsets match the bytes written. mtmBuild checks the entries,
 * writes the header, sample headers and orders, patches the entries into zeroed tracks, then adds
 * the pattern table, comment and sample data. A change to the order or size of a region has to be
 * made in both functions.
 */
#include "builders/mtm_builder.h"

#include <algorithm>
#include <stdexcept>

#include "builders/byte_writer.h"

namespace kov {

namespace {

constexpr size_t HEADER_SIZE = 66;
constexpr size_t SAMPLE_HEADER_SIZE = 37;
constexpr size_t ORDER_LIST_SIZE = 128;
constexpr size_t PATTERN_RECORD_SIZE = 64;

int lastOrderOf(const MtmSong& song) {
    // The header stores the last index, not a count. The floor of 0 keeps an empty list from
    // giving -1, which would be written as 255.
    return song.lastOrder ? *song.lastOrder : std::max(0, int(song.orders.size()) - 1);
}
int lastPatternOf(const MtmSong& song) {
    return song.lastPattern ? *song.lastPattern : std::max(0, int(song.patterns.size()) - 1);
}
int trackCountOf(const MtmSong& song) {
    if (song.trackCount) return *song.trackCount;
    int highest = 0;
    // Only entries raise the count; a track number that appears just in a pattern does not.
    // Without entries it is 0.
    for (const MtmEntrySpec& entry : song.entries) highest = std::max(highest, entry.track);
    return highest;
}
// Reduced to the byte the header holds, so track sizes agree with the stored row count.
size_t rowsOf(const MtmSong& song) { return size_t(song.rowsPerTrack & 255); }
size_t dataBytes(const MtmSampleSpec& sample) {
    return sample.data16.empty() ? sample.data.size() : 2 * sample.data16.size();
}

}  // namespace

MtmLayout mtmLayout(const MtmSong& song) {
    MtmLayout layout;
    layout.sampleHeaders = HEADER_SIZE;
    layout.orderList = layout.sampleHeaders + SAMPLE_HEADER_SIZE * song.samples.size();
    layout.tracks = layout.orderList + ORDER_LIST_SIZE;
    // A track takes 3 bytes a row: 2 tracks of 64 rows fill 384 bytes. The count is masked like
    // its 16-bit field.
    layout.patternTable = layout.tracks + size_t(trackCountOf(song) & 0xFFFF) * rowsOf(song) * 3;
    layout.comment = layout.patternTable + PATTERN_RECORD_SIZE * size_t((lastPatternOf(song) & 255) + 1);
    layout.sampleData = layout.comment + song.comment.size();
    layout.end = layout.sampleData;
    for (const MtmSampleSpec& sample : song.samples) layout.end += dataBytes(sample);
    return layout;
}

std::vector<uint8_t> mtmBuild(const MtmSong& song) {
    if (song.samples.size() > 255) throw std::invalid_argument("an MTM file holds at most 255 samples");
    const int trackCount = trackCountOf(song);
    const size_t rows = rowsOf(song);
    // Checked before writing, because an entry beyond its track would land in the next one or
    // lengthen the image.
    for (const MtmEntrySpec& entry : song.entries)
        if (entry.track < 1 || entry.track > trackCount || entry.row < 0 || size_t(entry.row) >= rows)
            throw std::invalid_argument("MTM entry outside the stored tracks");

    ByteWriter out;
    out.text("MTM", 3);
    out.u8(0x10);  // version 1.0
    out.text(song.title, 20);
    out.u16le(unsigned(trackCount));
    out.u8(unsigned(lastPatternOf(song)));
    out.u8(unsigned(lastOrderOf(song)));
    out.u16le(unsigned(song.comment.size()));
    out.u8(unsigned(song.samples.size()));
    out.u8(0);  // attribute
    out.u8(unsigned(song.rowsPerTrack));
    out.u8(unsigned(song.channels));
    for (size_t c = 0; c < 32; ++c) out.u8(c < song.pans.size() ? unsigned(song.pans[c]) : 0);

    for (const MtmSampleSpec& sample : song.samples) {
        out.text(sample.name, 22);
        out.u32le(sample.length ? *sample.length : uint32_t(dataBytes(sample)));
        out.u32le(sample.loopStart);
        out.u32le(sample.loopEnd);
        // A signed finetune keeps its low nibble: -1 is stored as 15.
        out.u8(unsigned(sample.finetune) & 15);
        out.u8(unsigned(sample.volume));
        out.u8(sample.data16.empty() ? 0 : 1);
    }

    for (size_t i = 0; i < ORDER_LIST_SIZE; ++i) out.u8(i < song.orders.size() ? unsigned(song.orders[i]) : 0);

    const size_t tracks = out.size();
    out.zeros(size_t(trackCount & 0xFFFF) * rows * 3);
    for (const MtmEntrySpec& entry : song.entries) {
        // Tracks are numbered from 1, leaving 0 for channels without one in the pattern table.
        // Track 2, row 5 with 64 rows is at (64 + 5) * 3 = 207.
        const size_t at = tracks + (size_t(entry.track - 1) * rows + size_t(entry.row)) * 3;
        // Note 24, instrument 18 and command 12 give 97 and 0x2C; the instrument's upper two bits
        // share the note's byte.
        out.putU8(at, unsigned(entry.note & 63) << 2 | unsigned(entry.instrument >> 4 & 3));
        out.putU8(at + 1, unsigned(entry.instrument & 15) << 4 | unsigned(entry.command & 15));
        out.putU8(at + 2, unsigned(entry.param));
    }

    // Masked as in mtmLayout, so the comment starts where the layout puts it.
    const int patternCount = (lastPatternOf(song) & 255) + 1;
    for (int p = 0; p < patternCount; ++p)
        for (size_t c = 0; c < 32; ++c) {
            // A record has 32 track numbers whatever the song's channel count; missing ones are 0.
            const bool given = size_t(p) < song.patterns.size() && c < song.patterns[p].size();
            out.u16le(given ? unsigned(song.patterns[p][c]) : 0);
        }

    out.text(song.comment, song.comment.size());
    for (const MtmSampleSpec& sample : song.samples) {
        // 8-bit frames are stored unsigned, so -128 becomes 0 and 0 becomes 128; 16-bit frames
        // keep their signed bits.
        if (sample.data16.empty())
            for (int8_t value : sample.data) out.u8(unsigned(value + 128));
        else
            for (int16_t value : sample.data16) out.u16le(uint16_t(value));
    }
    if (song.truncateAt && *song.truncateAt < out.bytes.size()) out.bytes.resize(*song.truncateAt);
    return out.bytes;
}

}  // namespace kov
