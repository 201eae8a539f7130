#include "builders/stm_builder.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "builders/byte_writer.h"

namespace kov {

namespace {

int patternCountOf(const StmSong& song) {
    if (song.patternCount) return *song.patternCount;
    int count = 0;
    for (const StmCellSpec& cell : song.cells) count = std::max(count, cell.pattern + 1);
    for (uint8_t order : song.orders)
        if (order < 99) count = std::max(count, order + 1);
    return count;
}

}  // namespace

std::vector<uint8_t> stmBuild(const StmSong& song, StmLayout* layout) {
    StmLayout where;
    const int patternCount = patternCountOf(song);
    for (const StmCellSpec& cell : song.cells)
        if (cell.pattern < 0 || cell.pattern >= patternCount || cell.row < 0 || cell.row > 63 || cell.channel < 0 ||
            cell.channel > 3)
            throw std::invalid_argument("STM cell outside the written patterns, rows or channels");
    if (song.samples.size() > 31 || song.orders.size() > 128)
        throw std::invalid_argument("more STM samples or orders than the header holds");
    ByteWriter out;

    out.text(song.title, 20);
    out.text(song.trackerName, 8);
    out.u8(song.endOfText);
    out.u8(song.fileType);
    out.u8(song.majorVersion);
    out.u8(song.minorVersion);
    out.u8(song.tempo);
    out.u8(patternCount);
    out.u8(song.globalVolume);
    out.zeros(13);

    for (int i = 0; i < 31; ++i) {
        const StmSampleSpec empty;
        const StmSampleSpec& sample = size_t(i) < song.samples.size() ? song.samples[size_t(i)] : empty;
        out.text(sample.name, 12);
        out.u8(0);
        out.u8(0);     // instrument disk
        out.u16le(0);  // data pointer, filled in below
        out.u16le(sample.lengthField.value_or(uint16_t(sample.data.size())));
        out.u16le(unsigned(sample.loopStart));
        out.u16le(unsigned(sample.loopEnd));
        out.u8(sample.volume);
        out.u8(0);
        out.u16le(unsigned(sample.rate));
        out.zeros(6);
    }

    for (int i = 0; i < 128; ++i) out.u8(size_t(i) < song.orders.size() ? song.orders[size_t(i)] : 99);

    // Every cell in four bytes, an empty one holding no note, no instrument,
    // volume 65 and no command; then written one after the other, a cell
    // whose note byte is 251..253 in that byte alone.
    std::vector<uint8_t> grid(size_t(patternCount) * 1024);
    for (size_t at = 0; at < grid.size(); at += 4) {
        grid[at] = STM_NO_NOTE;
        grid[at + 1] = 1;
        grid[at + 2] = 0x80;
        grid[at + 3] = 0;
    }
    for (const StmCellSpec& cell : song.cells) {
        const size_t at = 1024 * size_t(cell.pattern) + 16 * size_t(cell.row) + 4 * size_t(cell.channel);
        grid[at] = uint8_t(cell.note);
        grid[at + 1] = uint8_t(cell.instrument << 3 | (cell.volume & 7));
        grid[at + 2] = uint8_t((cell.volume >> 3) << 4 | (cell.command & 15));
        grid[at + 3] = uint8_t(cell.param);
    }
    for (size_t at = 0; at < grid.size(); at += 4) {
        where.cellStarts.push_back(out.size());
        const bool oneByte = grid[at] >= STM_FIRST_ONE_BYTE_CELL && grid[at] <= STM_LAST_ONE_BYTE_CELL;
        for (size_t k = 0; k < (oneByte ? 1u : 4u); ++k) out.u8(grid[at + k]);
    }

    for (size_t i = 0; i < song.samples.size(); ++i) {
        out.padTo((out.size() + 15) / 16 * 16);
        where.sampleData.push_back(out.size());
        out.putU16le(where.sampleHeaders + 32 * i + 14, unsigned(out.size() / 16));
        for (int8_t value : song.samples[i].data) out.u8(uint8_t(value));
    }

    where.size = out.size();
    applyDamage(out.bytes, song.damage);
    if (layout) *layout = where;
    return out.bytes;
}

}  // namespace kov
