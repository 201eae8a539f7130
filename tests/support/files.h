// Whole files as text or as bytes, and the little-endian fields of the files
// the program writes (the WAV header).
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kov::test {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    const std::string bytes = readFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline uint32_t le16(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
}

inline uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

}  // namespace kov::test
