#include "builders/amf_builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "builders/byte_writer.h"

namespace kov {

namespace {


bool wideHeader(const AmfSong& song) { return song.version >= 13; }
bool rowCounts(const AmfSong& song) { return song.version >= 14; }
// Version 0.8 stores no channel count: it has four channels.
bool fixedChannels(const AmfSong& song) { return song.version < 9; }
// Before 1.0 the instrument records keep 16-bit length and loop fields.
bool oldRecords(const AmfSong& song) { return song.version < 10; }
size_t channelsOf(const AmfSong& song) { return fixedChannels(song) ? 4 : size_t(song.channels & 255); }
size_t recordSizeOf(const AmfSong& song) { return oldRecords(song) ? 59 : song.instrumentRecordSize; }

int trackCountOf(const AmfSong& song) {
    if (song.trackCount) return *song.trackCount;
    int highest = 0;
    if (song.trackMap)
        for (int track : *song.trackMap) highest = std::max(highest, track);
    for (const AmfEntrySpec& entry : song.entries) highest = std::max(highest, entry.track);
    return highest;
}

std::vector<int> trackMapOf(const AmfSong& song) {
    if (song.trackMap) return *song.trackMap;
    std::vector<int> identity;
    for (int k = 1; k <= trackCountOf(song); ++k) identity.push_back(k);
    return identity;
}

std::vector<uint32_t> dataIndices(const AmfSong& song) {
    std::vector<uint32_t> indices;
    uint32_t next = 1;
    for (const AmfInstrumentSpec& instrument : song.instruments) {
        if (instrument.dataIndex)
            indices.push_back(*instrument.dataIndex);
        else if (instrument.type != 0 && !instrument.data.empty())
            indices.push_back(next++);
        else
            indices.push_back(0);
    }
    return indices;
}

// The instrument whose data fills each block, in data-index order.
std::vector<const AmfInstrumentSpec*> blocks(const AmfSong& song) {
    const std::vector<uint32_t> indices = dataIndices(song);
    std::map<uint32_t, const AmfInstrumentSpec*> byIndex;
    for (size_t i = 0; i < song.instruments.size(); ++i)
        if (song.instruments[i].type != 0 && indices[i] != 0) byIndex.emplace(indices[i], &song.instruments[i]);
    std::vector<const AmfInstrumentSpec*> sorted;
    for (const auto& [index, instrument] : byIndex) sorted.push_back(instrument);
    return sorted;
}

size_t trackEntries(const AmfSong& song, int track) {
    return size_t(std::count_if(song.entries.begin(), song.entries.end(),
                                [track](const AmfEntrySpec& entry) { return entry.track == track; }));
}

}  // namespace

AmfLayout amfLayout(const AmfSong& song) {
    AmfLayout layout;
    layout.orderTable = fixedChannels(song) ? 40 : wideHeader(song) ? 75 : 57;
    const size_t record = 2 * channelsOf(song) + (rowCounts(song) ? 2 : 0);
    layout.instruments = layout.orderTable + record * song.orders.size();
    layout.trackMap = layout.instruments + recordSizeOf(song) * song.instruments.size();
    layout.tracks = layout.trackMap + 2 * trackMapOf(song).size();
    size_t position = layout.tracks;
    for (int k = 1; k <= trackCountOf(song); ++k) {
        layout.trackStarts.push_back(position);
        position += 3 + 3 * trackEntries(song, k);
    }
    layout.sampleData = position;
    for (const AmfInstrumentSpec* instrument : blocks(song)) position += instrument->data.size();
    layout.end = position;
    return layout;
}

std::vector<uint8_t> amfBuild(const AmfSong& song) {
    if (song.orders.size() > 255 || song.instruments.size() > 255)
        throw std::invalid_argument("an AMF file holds at most 255 orders and 255 instruments");
    const int trackCount = trackCountOf(song);
    for (const AmfEntrySpec& entry : song.entries)
        if (entry.track < 1 || entry.track > trackCount)
            throw std::invalid_argument("AMF entry outside the stored tracks");
    const std::vector<int> trackMap = trackMapOf(song);

    ByteWriter out;
    out.text("AMF", 3);
    out.u8(unsigned(song.version));
    out.text(song.title, 32);
    out.u8(unsigned(song.instruments.size()));
    out.u8(unsigned(song.orders.size()));
    out.u16le(unsigned(trackMap.size()));
    if (!fixedChannels(song)) {
        out.u8(unsigned(song.channels));
        const size_t pans = wideHeader(song) ? 32 : 16;
        for (size_t c = 0; c < pans; ++c) out.u8(c < song.pans.size() ? unsigned(song.pans[c]) : 0);
    }
    if (wideHeader(song)) {
        out.u8(unsigned(song.tempo));
        out.u8(unsigned(song.speed));
    }

    for (const AmfOrderSpec& order : song.orders) {
        if (rowCounts(song)) out.u16le(unsigned(order.rows));
        for (size_t c = 0; c < channelsOf(song); ++c) out.u16le(c < order.tracks.size() ? unsigned(order.tracks[c]) : 0);
    }

    const std::vector<uint32_t> indices = dataIndices(song);
    for (size_t i = 0; i < song.instruments.size(); ++i) {
        const AmfInstrumentSpec& instrument = song.instruments[i];
        const size_t record = out.size();
        out.u8(unsigned(instrument.type));
        out.text(instrument.name, 32);
        out.text(instrument.fileName, 13);
        out.u32le(indices[i]);
        const uint32_t length = instrument.length ? *instrument.length : uint32_t(instrument.data.size());
        if (oldRecords(song)) {
            out.u16le(length & 0xFFFF);
            out.u16le(unsigned(instrument.rate));
            out.u8(unsigned(instrument.volume));
            out.u16le(instrument.loopStart & 0xFFFF);
            out.u16le(instrument.loopEnd & 0xFFFF);
            continue;
        }
        out.u32le(length);
        out.u16le(unsigned(instrument.rate));
        out.u8(unsigned(instrument.volume));
        out.u32le(instrument.loopStart);
        out.u32le(instrument.loopEnd);
        out.bytes.resize(record + song.instrumentRecordSize);
    }

    for (int track : trackMap) out.u16le(unsigned(track));
    for (int k = 1; k <= trackCount; ++k) {
        out.u16le(unsigned(trackEntries(song, k)));
        out.u8(0);  // not used
        for (const AmfEntrySpec& entry : song.entries) {
            if (entry.track != k) continue;
            out.u8(unsigned(entry.row));
            out.u8(unsigned(entry.command));
            out.u8(unsigned(entry.argument));
        }
    }

    for (const AmfInstrumentSpec* instrument : blocks(song))
        for (int8_t value : instrument->data) out.u8(unsigned(value + 128));
    if (song.truncateAt && *song.truncateAt < out.bytes.size()) out.bytes.resize(*song.truncateAt);
    return out.bytes;
}

}  // namespace kov
