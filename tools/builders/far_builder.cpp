/*
 * Builds a FAR image in two passes over the same song. farLayout computes where the regions start
 * without writing anything; farBuild checks the song, takes those offsets and appends the bytes in
 * the same order. Both get their sizes from patternLength and dataBytes and their sample order
 * from samplesByNumber, which is what keeps the offsets and the written bytes in step. Cells are
 * patched into zeroed patterns before the samples are appended, and truncation comes last.
 */
#include "builders/far_builder.h"

#include <algorithm>
#include <stdexcept>

#include "builders/byte_writer.h"

namespace kov {

namespace {

constexpr size_t FIXED_HEADER_SIZE = 869;  // without the message
constexpr size_t SAMPLE_HEADER_SIZE = 48;
constexpr size_t CELL_OFFSET = 2;

size_t patternLength(const FarPatternSpec& pattern) {
    // Masked to 16 bits because the length field holds two bytes: 70000 is stored as 4464, and as
    // many bytes are written.
    if (pattern.storedLength) return size_t(*pattern.storedLength & 0xFFFF);
    return pattern.rows > 0 ? CELL_OFFSET + 64 * size_t(pattern.rows) : 0;
}
size_t dataBytes(const FarSampleSpec& sample) {
    return sample.data16.empty() ? sample.data.size() : 2 * sample.data16.size();
}
// Returns pointers into song.samples, valid only while that vector is left unchanged. Sorting puts
// equal numbers side by side, so farBuild finds duplicates by comparing neighbours.
std::vector<const FarSampleSpec*> samplesByNumber(const FarSong& song) {
    std::vector<const FarSampleSpec*> sorted;
    for (const FarSampleSpec& sample : song.samples) sorted.push_back(&sample);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FarSampleSpec* a, const FarSampleSpec* b) { return a->number < b->number; });
    return sorted;
}

}  // namespace

FarLayout farLayout(const FarSong& song) {
    FarLayout layout;
    // 98 is the size of the fields in front of the message. The order list takes 256 bytes and is
    // followed by one unused byte, so the song length sits at 257 and the pattern lengths at 259.
    layout.orderList = 98 + song.message.size();
    layout.songLength = layout.orderList + 257;
    layout.patternLengths = layout.orderList + 259;
    layout.headerEnd = FIXED_HEADER_SIZE + song.message.size();
    // A header length above the real size moves the patterns back. A smaller one changes only the
    // stored field, since the header is still written in full.
    size_t position = std::max(layout.headerEnd, size_t(song.headerLength.value_or(0)));
    for (const FarPatternSpec& pattern : song.patterns) {
        layout.patternStarts.push_back(position);
        position += patternLength(pattern);
    }
    layout.presenceMap = position;
    // The presence map has one bit for each of the 64 possible sample numbers.
    position += 8;
    for (const FarSampleSpec* sample : samplesByNumber(song)) {
        layout.sampleHeaders.push_back(position);
        position += SAMPLE_HEADER_SIZE + dataBytes(*sample);
    }
    layout.end = position;
    return layout;
}

std::vector<uint8_t> farBuild(const FarSong& song) {
    if (song.patterns.size() > 256) throw std::invalid_argument("a FAR file holds at most 256 patterns");
    const std::vector<const FarSampleSpec*> samples = samplesByNumber(song);
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i]->number < 1 || samples[i]->number > 64 || (i > 0 && samples[i - 1]->number == samples[i]->number))
            throw std::invalid_argument("FAR sample numbers must be 1..64 and distinct");
    const FarLayout layout = farLayout(song);

    ByteWriter out;
    out.text("FAR", 3);
    out.u8(254);
    out.text(song.title, 40);
    // Carriage return, line feed and end of file, so that typing the file
    // shows only the title.
    out.u8(13);
    out.u8(10);
    out.u8(26);
    out.u16le(unsigned(song.headerLength.value_or(int(layout.headerEnd))));
    out.u8(0x10);  // version 1.0 as two BCD digits
    for (int c = 0; c < 16; ++c) out.u8(1);  // every channel switched on
    // Zero bytes up to the speed byte at 75; the fields so far end at 66.
    out.padTo(75);
    out.u8(unsigned(song.speed));
    for (size_t c = 0; c < 16; ++c) out.u8(c < song.pans.size() ? unsigned(song.pans[c]) : 0);
    out.zeros(4);  // (92..95)
    out.u16le(unsigned(song.message.size()));
    out.text(song.message, song.message.size());
    for (size_t i = 0; i < 256; ++i) out.u8(i < song.orders.size() ? unsigned(song.orders[i]) : 255);
    out.u8(0);  // (not used)
    out.u8(unsigned(song.songLength.value_or(int(song.orders.size()))));
    out.u8(unsigned(song.loopOrder));
    for (size_t j = 0; j < 256; ++j) out.u16le(j < song.patterns.size() ? unsigned(patternLength(song.patterns[j])) : 0);
    // Fills the gap left by an enlarged header length. With no patterns, the gap runs up to the
    // presence map instead.
    out.padTo(layout.patternStarts.empty() ? layout.presenceMap : layout.patternStarts[0]);

    for (const FarPatternSpec& pattern : song.patterns) {
        const size_t length = patternLength(pattern);
        // The length alone decides what is written, so a stored length of 0 writes nothing and 1
        // leaves just the break row.
        if (length > 0) out.u8(unsigned(pattern.breakRow));
        if (length > 1) out.u8(0);
        if (length > 2) out.zeros(length - 2);
    }
    for (const FarCellSpec& cell : song.cells) {
        if (cell.pattern < 0 || size_t(cell.pattern) >= song.patterns.size() || cell.channel < 0 ||
            cell.channel > 15 || cell.row < 0)
            throw std::invalid_argument("FAR cell outside the written patterns");
        const size_t offset = CELL_OFFSET + 64 * size_t(cell.row) + 4 * size_t(cell.channel);
        // Measured in bytes, not rows, because a stored length may end a pattern mid-row: with 10
        // bytes, only channels 0 and 1 of row 0 fit. Without the check a cell could overwrite the
        // next pattern or lengthen the image.
        if (offset + 4 > patternLength(song.patterns[cell.pattern]))
            throw std::invalid_argument("FAR cell outside its pattern's bytes");
        const size_t at = layout.patternStarts[cell.pattern] + offset;
        out.putU8(at, unsigned(cell.note));
        out.putU8(at + 1, unsigned(cell.instrument));
        out.putU8(at + 2, unsigned(cell.volume));
        out.putU8(at + 3, unsigned(cell.command & 15) << 4 | unsigned(cell.value & 15));
    }

    uint8_t map[8] = {};
    // Sample 10 sets bit 1 of byte 1. The sample headers carry no number, so they must follow in
    // the order of these bits.
    for (const FarSampleSpec* sample : samples) map[(sample->number - 1) / 8] |= uint8_t(1 << ((sample->number - 1) % 8));
    out.raw(map, 8);
    for (const FarSampleSpec* sample : samples) {
        out.text(sample->name, 32);
        // A given length changes the header only; the bytes that follow still come from the data.
        out.u32le(sample->length ? *sample->length : uint32_t(dataBytes(*sample)));
        out.u8(0);  // finetune
        out.u8(unsigned(sample->volume));
        out.u32le(sample->loopStart);
        out.u32le(sample->loopEnd);
        out.u8(sample->data16.empty() ? 0 : 1);
        out.u8(sample->looped ? 8 : 0);
        if (sample->data16.empty())
            for (int8_t value : sample->data) out.u8(uint8_t(value));
        else
            for (int16_t value : sample->data16) out.u16le(uint16_t(value));
    }
    // Only ever shortens the image; a larger value has no effect.
    if (song.truncateAt && *song.truncateAt < out.bytes.size()) out.bytes.resize(*song.truncateAt);
    return out.bytes;
}

}  // namespace kov
