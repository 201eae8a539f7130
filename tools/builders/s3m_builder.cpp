#include "builders/s3m_builder.h"

#include <algorithm>
#include <stdexcept>

#include "builders/byte_writer.h"

namespace kov {

namespace {

void alignToParagraph(ByteWriter& out) { out.padTo((out.size() + 15) / 16 * 16); }

int patternCountOf(const S3mSong& song) {
    if (song.patternCount) return *song.patternCount;
    int count = 0;
    for (const S3mEventSpec& event : song.events) count = std::max(count, event.pattern + 1);
    for (uint8_t order : song.orders)
        if (order < 254) count = std::max(count, order + 1);
    return count;
}

std::vector<uint8_t> packPattern(const S3mSong& song, int pattern) {
    std::vector<const S3mEventSpec*> events;
    int lastRow = 63;
    for (const S3mEventSpec& event : song.events)
        if (event.pattern == pattern) {
            events.push_back(&event);
            lastRow = std::max(lastRow, event.row);
        }
    std::stable_sort(events.begin(), events.end(),
                     [](const S3mEventSpec* a, const S3mEventSpec* b) { return a->row < b->row; });
    ByteWriter out;
    size_t next = 0;
    for (int row = 0; row <= lastRow; ++row) {
        for (; next < events.size() && events[next]->row == row; ++next) {
            const S3mEventSpec& e = *events[next];
            const bool noteGiven = e.note >= 0 || e.instrument >= 0;
            out.u8(e.channel | (noteGiven ? 32 : 0) | (e.volume >= 0 ? 64 : 0) | (e.command >= 0 ? 128 : 0));
            if (noteGiven) {
                out.u8(e.note >= 0 ? e.note : 255);
                out.u8(e.instrument >= 0 ? e.instrument : 0);
            }
            if (e.volume >= 0) out.u8(e.volume);
            if (e.command >= 0) {
                out.u8(e.command);
                out.u8(e.info);
            }
        }
        out.u8(0);
    }
    return out.bytes;
}

uint32_t frameCount(const S3mSampleSpec& sample) {
    return uint32_t(sample.sixteenBit ? sample.data16.size() : sample.data8.size());
}

}  // namespace

std::vector<uint8_t> s3mBuild(const S3mSong& song, S3mLayout* layout) {
    S3mLayout where;
    const int patternCount = patternCountOf(song);
    for (const S3mEventSpec& event : song.events)
        if (event.pattern < 0 || event.pattern >= patternCount || event.row < 0 || event.channel < 0 ||
            event.channel > 31)
            throw std::invalid_argument("S3M event outside the written patterns or channels");
    const bool unsignedData = song.sampleFormat == 2;
    ByteWriter out;

    out.text(song.title, 28);
    out.u8(0x1A);
    out.u8(song.fileType);
    out.u16le(0);
    out.u16le(unsigned(song.orders.size()));
    out.u16le(unsigned(song.samples.size()));
    out.u16le(unsigned(patternCount));
    out.u16le(unsigned(song.flags));
    out.u16le(unsigned(song.trackerVersion));
    out.u16le(unsigned(song.sampleFormat));
    out.text("SCRM", 4);
    out.u8(song.globalVolume);
    out.u8(song.initialSpeed);
    out.u8(song.initialTempo);
    out.u8(song.masterVolume);
    out.u8(0);  // ultra-click removal
    out.u8(song.panTable ? 252 : 0);
    out.zeros(10);
    out.raw(song.channelSettings.data(), song.channelSettings.size());

    where.orderList = out.size();
    out.raw(song.orders);
    where.instrumentPointers = out.size();
    out.zeros(2 * song.samples.size());
    where.patternPointers = out.size();
    out.zeros(2 * size_t(patternCount));
    where.panTable = out.size();
    if (song.panTable) out.raw(song.pans.data(), song.pans.size());

    for (size_t i = 0; i < song.samples.size(); ++i) {
        alignToParagraph(out);
        where.instruments.push_back(out.size());
        out.putU16le(where.instrumentPointers + 2 * i, unsigned(out.size() / 16));
        out.zeros(80);
    }

    for (int p = 0; p < patternCount; ++p) {
        if (std::find(song.patternsWithoutData.begin(), song.patternsWithoutData.end(), p) !=
            song.patternsWithoutData.end()) {
            where.patterns.push_back(0);
            continue;
        }
        alignToParagraph(out);
        where.patterns.push_back(out.size());
        out.putU16le(where.patternPointers + 2 * size_t(p), unsigned(out.size() / 16));
        const std::vector<uint8_t> packed = packPattern(song, p);
        out.u16le(unsigned(packed.size() + (song.packedCountWithoutItself ? 0 : 2)));
        out.raw(packed);
    }

    for (size_t i = 0; i < song.samples.size(); ++i) {
        const S3mSampleSpec& sample = song.samples[i];
        alignToParagraph(out);
        where.sampleData.push_back(out.size());
        const size_t record = where.instruments[i];
        const uint32_t paragraph = uint32_t(out.size() / 16);
        const uint32_t length = sample.lengthField.value_or(frameCount(sample));
        const bool adlib = sample.type >= S3M_ADLIB_MELODIC && sample.type <= S3M_ADLIB_HI_HAT;
        out.putU8(record + 0, unsigned(sample.type));
        if (adlib) {
            for (size_t r = 0; r < sample.adlibRegs.size(); ++r) out.putU8(record + 16 + r, sample.adlibRegs[r]);
        } else {
            out.putU8(record + 13, paragraph >> 16);
            out.putU16le(record + 14, paragraph & 0xFFFF);
            out.putU32le(record + 16, length);
            out.putU32le(record + 20, sample.loopStart);
            out.putU32le(record + 24, sample.loopEnd);
            out.putU8(record + 31, (sample.looped ? 1u : 0u) | (sample.sixteenBit ? 4u : 0u));
        }
        out.putU8(record + 28, unsigned(sample.volume));
        out.putU32le(record + 32, sample.rate);
        for (size_t c = 0; c < 28; ++c) out.putU8(record + 48 + c, c < sample.name.size() ? uint8_t(sample.name[c]) : 0);
        for (size_t c = 0; c < 4; ++c) out.putU8(record + 76 + c, uint8_t((adlib ? "SCRI" : "SCRS")[c]));
        if (adlib) continue;  // an FM voice has no data
        if (sample.sixteenBit)
            for (int16_t value : sample.data16) out.u16le(uint16_t(value) ^ (unsignedData ? 0x8000u : 0u));
        else
            for (int8_t value : sample.data8) out.u8(uint8_t(value) ^ (unsignedData ? 0x80u : 0u));
    }

    where.size = out.size();
    applyDamage(out.bytes, song.damage);
    if (layout) *layout = where;
    return out.bytes;
}

}  // namespace kov
