// Small steps several loaders share.
#pragma once

#include <cstdint>

#include "module/module.h"
#include "module/reader.h"

namespace kov {

// A name field of width bytes at offset; empty when the field does not lie
// inside the file.
inline void readName(NameText& name, const ByteReader& file, uint64_t offset, int width) {
    const uint8_t* field = file.bytes(offset, uint64_t(width));
    if (field)
        copyName(name, field, width);
    else
        name.clear();
}

// For sample data stored one sample after the other: up to `wanted` bytes at
// *position, cut at the end of the file, and the position moved past them.
// Returns the number of bytes taken; *bytes points at them.
inline uint32_t takeBytes(const ByteReader& file, uint64_t* position, uint32_t wanted, const uint8_t** bytes) {
    const uint64_t left = file.bytesFrom(*position);
    const uint32_t count = wanted < left ? wanted : uint32_t(left);
    *bytes = file.bytes(*position, count);
    *position += count;
    return count;
}

// 8-bit sample data stored one sample after the other from position, in
// sample order: samples first..last that have a length take their bytes, cut
// at the end of the file; one whose data would start past the end gets none.
// false when memory is short.
inline bool takeSampleData8(Module* module, int first, int last, const ByteReader& file, uint64_t position,
                            bool unsignedSource) {
    for (int i = first; i <= last; ++i) {
        Sample& sample = module->samples[i];
        if (sample.length == 0) continue;
        if (position >= file.size) {
            sample.length = 0;
            continue;
        }
        const uint8_t* bytes = nullptr;
        const uint32_t count = takeBytes(file, &position, sample.length, &bytes);
        if (sampleSetData8(&sample, bytes, count, unsignedSource, false) != 0) return false;
    }
    return true;
}

}  // namespace kov
