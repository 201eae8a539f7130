#include "builders/stm_builder.h"

#include <algorithm>
#include <stdexcept>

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

    // An empty cell: no note, no instrument, volume 65, no command.
    for (int p = 0; p < patternCount; ++p)
        for (int i = 0; i < 64 * 4; ++i) {
            out.u8(STM_NO_NOTE);
            out.u8(1);
            out.u8(0x80);
            out.u8(0);
        }
    for (const StmCellSpec& cell : song.cells) {
        const size_t at = where.patterns + 1024 * size_t(cell.pattern) + 16 * size_t(cell.row) + 4 * size_t(cell.channel);
        out.putU8(at, unsigned(cell.note));
        out.putU8(at + 1, unsigned(cell.instrument << 3 | (cell.volume & 7)));
        out.putU8(at + 2, unsigned((cell.volume >> 3) << 4 | (cell.command & 15)));
        out.putU8(at + 3, unsigned(cell.param));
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
