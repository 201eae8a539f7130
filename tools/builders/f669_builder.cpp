/*
 * Builds a 669 image front to back in one growing buffer: header tables, sample headers, a grid of
 * blank cells, then the sample data. The sparse cells are patched into the grid by computed
 * offset, so the grid has to be written first. Counts and limits are settled before the first byte
 * goes out, and region offsets are noted as the buffer grows.
 */
#include "builders/f669_builder.h"

#include <algorithm>
#include <stdexcept>

#include "builders/byte_writer.h"

namespace kov {

namespace {

int patternCountOf(const F669Song& song) {
    if (song.patternCount) return *song.patternCount;
    int count = 0;
    for (const F669CellSpec& cell : song.cells) count = std::max(count, cell.pattern + 1);
    // Patterns count from 0, so the count is the highest number plus one; bytes of 255 name no
    // pattern. Cells in pattern 0 with orders {0, 3, 255} give 4.
    for (uint8_t order : song.orders)
        if (order < 255) count = std::max(count, order + 1);
    return count;
}

int valueFor(const std::vector<int>& values, int pattern, int fallback) {
    return size_t(pattern) < values.size() ? values[size_t(pattern)] : fallback;
}

}  // namespace

std::vector<uint8_t> f669Build(const F669Song& song, F669Layout* layout) {
    F669Layout where;
    const int patternCount = patternCountOf(song);
    const int sampleCount = song.sampleCount.value_or(int(song.samples.size()));
    for (const F669CellSpec& cell : song.cells)
        if (cell.pattern < 0 || cell.pattern >= patternCount || cell.row < 0 || cell.row > 63 || cell.channel < 0 ||
            cell.channel > 7)
            throw std::invalid_argument("669 cell outside the written patterns, rows or channels");
    if (song.orders.size() > 128) throw std::invalid_argument("more 669 orders than the header holds");
    ByteWriter out;

    out.text(song.signature, 2);
    out.text(song.message, 108);
    out.u8(sampleCount);
    out.u8(patternCount);
    out.u8(song.loopOrder);
    for (int i = 0; i < 128; ++i) out.u8(size_t(i) < song.orders.size() ? song.orders[size_t(i)] : 255);
    for (int p = 0; p < 128; ++p) out.u8(p < patternCount ? valueFor(song.patternSpeeds, p, 4) : 0);
    for (int p = 0; p < 128; ++p) out.u8(p < patternCount ? valueFor(song.breakRows, p, 63) : 0);

    for (int i = 0; i < sampleCount; ++i) {
        const F669SampleSpec empty;
        const F669SampleSpec& sample = size_t(i) < song.samples.size() ? song.samples[size_t(i)] : empty;
        out.text(sample.fileName, 13);
        out.u32le(sample.lengthField.value_or(uint32_t(sample.data.size())));
        out.u32le(sample.loopStart);
        out.u32le(sample.loopEnd);
    }

    // An empty cell: neither note nor volume, no command.
    where.patterns = out.size();
    for (int i = 0; i < patternCount * 64 * 8; ++i) {
        out.u8(255);
        out.u8(0);
        out.u8(F669_NO_COMMAND);
    }
    for (const F669CellSpec& cell : song.cells) {
        // A row is 8 cells of 3 bytes (24), a pattern 64 rows (1536). Pattern 1, row 2, channel 3
        // lies 1536 + 48 + 9 = 1593 bytes into the grid.
        const size_t at = where.patterns + 1536 * size_t(cell.pattern) + 24 * size_t(cell.row) + 3 * size_t(cell.channel);
        const int volume = cell.volume >= 0 ? cell.volume & 15 : 0;
        if (cell.note >= 0) {
            // The instrument is split across both bytes: note 24, instrument 18, volume 15 give 97
            // and 47.
            out.putU8(at, unsigned(cell.note << 2 | (cell.instrument >> 4 & 3)));
            out.putU8(at + 1, unsigned((cell.instrument & 15) << 4 | volume));
        } else if (cell.volume >= 0) {
            // 254 marks a volume without a note, where 255 would leave the cell empty; the
            // instrument is not stored.
            out.putU8(at, 254);
            out.putU8(at + 1, unsigned(volume));
        }
        out.putU8(at + 2, unsigned(cell.command));
    }

    for (int i = 0; i < sampleCount && size_t(i) < song.samples.size(); ++i) {
        where.sampleData.push_back(out.size());
        // Flipping the top bit turns signed into unsigned: -128 becomes 0, 0 becomes 128.
        for (int8_t value : song.samples[size_t(i)].data) out.u8(uint8_t(value) ^ 0x80u);
    }

    where.size = out.size();
    // Damage comes last, so the layout describes the image before it was spoiled.
    applyDamage(out.bytes, song.damage);
    if (layout) *layout = where;
    return out.bytes;
}

}  // namespace kov
