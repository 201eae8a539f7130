// Growing byte buffer with little- and big-endian writes, for the builders
// that make module files in code (tests, fuzz seeds, the demo song).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kov {

struct ByteWriter {
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    void u8(unsigned value) { bytes.push_back(uint8_t(value)); }
    void u16le(unsigned value) { u8(value); u8(value >> 8); }
    void u16be(unsigned value) { u8(value >> 8); u8(value); }
    void u32le(uint32_t value) { u16le(value & 0xFFFF); u16le(value >> 16); }
    void u32be(uint32_t value) { u16be(value >> 16); u16be(value & 0xFFFF); }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    void fill(size_t count, uint8_t value) { bytes.insert(bytes.end(), count, value); }
    void raw(const void* data, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
    }
    void raw(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // Writes text into a field of exactly width bytes, padded with pad.
    void text(const std::string& value, size_t width, uint8_t pad = 0) {
        for (size_t i = 0; i < width; ++i) u8(i < value.size() ? uint8_t(value[i]) : pad);
    }
    // Overwrites bytes at an offset already written (grows the buffer when needed).
    void putU8(size_t offset, unsigned value) {
        if (offset >= bytes.size()) bytes.resize(offset + 1);
        bytes[offset] = uint8_t(value);
    }
    void putU16le(size_t offset, unsigned value) { putU8(offset, value); putU8(offset + 1, value >> 8); }
    void putU16be(size_t offset, unsigned value) { putU8(offset, value >> 8); putU8(offset + 1, value); }
    void putU32le(size_t offset, uint32_t value) {
        putU16le(offset, value & 0xFFFF);
        putU16le(offset + 2, value >> 16);
    }
    void padTo(size_t length, uint8_t value = 0) {
        if (bytes.size() < length) bytes.resize(length, value);
    }
};

}  // namespace kov
