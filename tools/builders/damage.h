// Ways to spoil a built module file, shared by the builders: single bytes
// overwritten once the file is laid out, then the file cut short. Tests use
// them for broken headers and truncation; fuzz seeds for odd corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kov {

struct BytePatch {
    size_t offset = 0;  // past the end: the file grows with zero bytes up to it
    uint8_t value = 0;
};

struct Damage {
    std::vector<BytePatch> patches{};
    std::optional<size_t> truncateAt{};  // cut the finished file to this many bytes

    void patch16le(size_t offset, unsigned value) {
        patches.push_back({offset, uint8_t(value)});
        patches.push_back({offset + 1, uint8_t(value >> 8)});
    }
};

inline void applyDamage(std::vector<uint8_t>& bytes, const Damage& damage) {
    for (const BytePatch& patch : damage.patches) {
        if (patch.offset >= bytes.size()) bytes.resize(patch.offset + 1, 0);
        bytes[patch.offset] = patch.value;
    }
    if (damage.truncateAt && bytes.size() > *damage.truncateAt) bytes.resize(*damage.truncateAt);
}

}  // namespace kov
