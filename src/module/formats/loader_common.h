// Small steps several loaders share.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"
#include "module/load.h"
#include "module/module.h"
#include "module/reader.h"

namespace kov {

// Writes the one-line reason a loader refuses a file of its own format and
// returns LOAD_FAILED, so that a failure is one statement: `return loadFail(...)`.
inline int loadFail(char* errorText, int errorSize, const char* message) {
    if (errorText && errorSize > 0) copyText(errorText, size_t(errorSize), message);
    return LOAD_FAILED;
}

// A name field of width bytes at offset; empty when the field does not lie
// inside the file.
inline void readName(NameText& name, const ByteReader& file, uint64_t offset, int width) {
    const uint8_t* field = file.bytes(offset, uint64_t(width));
    if (field)
        copyName(name, field, width);
    else
        name.clear();
}

// A pan stored in the low nibble: 0 is hard left, 15 hard right.
inline int panFromNibble(int value) { return (value & 15) * 128 / 15 - 64; }

// A finetune stored as a signed number in the low nibble (-8..7).
inline int finetuneFromNibble(uint8_t value) { return int8_t(uint8_t(value << 4)) >> 4; }

// A two-digit decimal row number stored as two nibbles (break commands); rows
// past the 64 a pattern of these formats has mean row 0.
inline uint8_t breakRowFromDigits(int value) {
    const int row = (value >> 4) * 10 + (value & 15);
    return uint8_t(row >= 64 ? 0 : row);
}

// How a format stores a sample's values.
struct SampleCoding {
    bool sixteenBit = false;  // little-endian words
    bool unsignedData = false;
};

// Converts a sample's data from the byteCount bytes at offset, cut at the end
// of the file (16-bit data: whole words of what is left). Data that the file
// does not hold leaves the sample without data. Returns the bytes the sample
// takes in the file, or -1 when memory is short.
inline int64_t sampleReadData(Sample* sample, const ByteReader& file, uint64_t offset, uint64_t byteCount,
                              SampleCoding coding) {
    const uint64_t left = file.bytesFrom(offset);
    const uint64_t count = byteCount < left ? byteCount : left;
    sample->is16Bit = coding.sixteenBit;
    const uint64_t frames = coding.sixteenBit ? count / 2 : count;
    if (frames == 0) return int64_t(count);
    const uint8_t* bytes = file.bytes(offset, count);
    const int status = coding.sixteenBit
                           ? sampleSetData16(sample, bytes, uint32_t(frames), coding.unsignedData, false)
                           : sampleSetData8(sample, bytes, uint32_t(frames), coding.unsignedData, false);
    return status == 0 ? int64_t(count) : -1;
}

// For sample data stored one sample after the other: the sample's byteCount
// bytes at *position, and the position moved past them. A sample whose data
// would start at or past the end of the file gets none. false when memory is
// short.
inline bool sampleTakeNextData(Sample* sample, const ByteReader& file, uint64_t* position, uint64_t byteCount,
                               SampleCoding coding) {
    sample->is16Bit = coding.sixteenBit;
    if (*position >= file.size) {
        sample->length = 0;
        return true;
    }
    const int64_t taken = sampleReadData(sample, file, *position, byteCount, coding);
    if (taken < 0) return false;
    *position += uint64_t(taken);
    return true;
}

// Samples first..last stored one after the other from position, each as many
// bytes as its length says (samples without a length take none). false when
// memory is short.
inline bool takeSampleDataInOrder(Module* module, int first, int last, const ByteReader& file, uint64_t position,
                                  SampleCoding coding) {
    for (int i = first; i <= last; ++i) {
        Sample& sample = module->samples[i];
        if (sample.length == 0) continue;
        if (!sampleTakeNextData(&sample, file, &position, sample.length, coding)) return false;
    }
    return true;
}

// Order bytes as stored, read until one ends the list. stopsList says which
// byte ends it; skipped says which is passed over (a separator, or an order
// naming a pattern the file lacks when the format skips those). Returns the
// number of orders kept.
template <typename StopRule, typename SkipRule>
int readOrderList(Module* module, const ByteReader& file, uint64_t offset, int count, StopRule stopsList,
                  SkipRule skipped) {
    module->orderCount = 0;
    for (int i = 0; i < count && module->orderCount < MAX_ORDERS; ++i) {
        const int order = file.u8(offset + uint64_t(i));
        if (stopsList(order)) break;
        if (skipped(order)) continue;
        module->orders[module->orderCount++] = order;
    }
    return module->orderCount;
}

}  // namespace kov
