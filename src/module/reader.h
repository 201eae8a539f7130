// The one byte cursor every loader reads through. Reads past the end return 0
// instead of leaving the image; offsets are 64-bit so that sums of 32-bit
// header fields cannot overflow.
#pragma once

#include <cstdint>

namespace kov {

struct ByteReader {
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    // True when [offset, offset + count) lies inside the image.
    bool has(uint64_t offset, uint64_t count) const {
        return offset <= size && count <= size - offset;
    }
    // Bytes from offset to the end (0 past the end).
    uint64_t bytesFrom(uint64_t offset) const { return offset < size ? size - offset : 0; }

    uint8_t u8(uint64_t offset) const { return offset < size ? data[offset] : 0; }
    int8_t s8(uint64_t offset) const { return int8_t(u8(offset)); }
    uint16_t u16le(uint64_t offset) const { return uint16_t(u8(offset) | u8(offset + 1) << 8); }
    uint16_t u16be(uint64_t offset) const { return uint16_t(u8(offset) << 8 | u8(offset + 1)); }
    uint32_t u32le(uint64_t offset) const {
        return uint32_t(u8(offset)) | uint32_t(u8(offset + 1)) << 8 | uint32_t(u8(offset + 2)) << 16 |
               uint32_t(u8(offset + 3)) << 24;
    }
    uint32_t u32be(uint64_t offset) const {
        return uint32_t(u8(offset)) << 24 | uint32_t(u8(offset + 1)) << 16 | uint32_t(u8(offset + 2)) << 8 |
               uint32_t(u8(offset + 3));
    }

    // Pointer to count bytes at offset, or null unless all of them are inside.
    const uint8_t* bytes(uint64_t offset, uint64_t count) const {
        return has(offset, count) ? data + offset : nullptr;
    }
    // True when the count bytes at offset equal text (which holds at least count bytes).
    bool matches(uint64_t offset, const char* text, uint64_t count) const {
        if (!has(offset, count)) return false;
        for (uint64_t i = 0; i < count; ++i)
            if (data[offset + i] != uint8_t(text[i])) return false;
        return true;
    }
    // The part of the image from offset, at most count bytes long (empty past the end).
    ByteReader sub(uint64_t offset, uint64_t count) const {
        if (offset >= size) return ByteReader{data + size, 0};
        uint64_t left = size - offset;
        return ByteReader{data + offset, count < left ? count : left};
    }
};

}  // namespace kov
