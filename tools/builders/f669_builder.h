// Writes 669 images from a compact description in the file's own terms: the
// song message, order bytes, each pattern's speed and break row, samples, and
// sparse cells with 6-bit notes and instruments, 4-bit volumes and command
// bytes. Damage spoils the finished image.
//
//   F669Song song;
//   song.message = "demo";
//   song.samples.push_back({.fileName = "SINE.SMP", .data = repeatWave(sineWave8(32), 8),
//                           .loopStart = 0, .loopEnd = 256});
//   song.orders = {0};
//   song.patternSpeeds = {6};
//   song.breakRows = {31};
//   song.cells.push_back({.row = 0, .channel = 0, .note = 24, .instrument = 0, .volume = 15});
//   std::vector<uint8_t> image = f669Build(song);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builders/damage.h"

namespace kov {

// Command byte: the command in the high nibble, its value in the low one.
constexpr int f669Command(int command, int value) { return command << 4 | value; }
constexpr int F669_NO_COMMAND = 255;

struct F669CellSpec {
    int pattern = 0;
    int row = 0;
    int channel = 0;                  // 0..7
    int note = -1;                    // 0..63; -1: none
    int instrument = 0;               // 0..63 as stored, written with a note only
    int volume = -1;                  // 0..15; -1: none (a note always carries one, 0 then)
    int command = F669_NO_COMMAND;    // command byte, see f669Command
};

struct F669SampleSpec {
    std::string fileName{};           // 13 bytes
    std::vector<int8_t> data{};       // signed; written as the format's unsigned bytes
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0xFFFFF;       // 0xFFFFF: no loop
    std::optional<uint32_t> lengthField{};  // stored length when it should not match the data
};

struct F669Song {
    std::string signature = "if";     // or "JN"
    std::string message{};            // 108 bytes
    int loopOrder = 0;
    std::optional<int> patternCount{};  // default: enough for the cells and the orders
    std::optional<int> sampleCount{};   // default: the samples given; more adds empty headers
    std::vector<uint8_t> orders{};    // up to 128 as stored; the rest are 255
    std::vector<int> patternSpeeds{}; // by pattern; missing entries are 4
    std::vector<int> breakRows{};     // by pattern; missing entries are 63
    std::vector<F669SampleSpec> samples{};
    std::vector<F669CellSpec> cells{};
    Damage damage{};
};

struct F669Layout {
    size_t orderList = 113;
    size_t patternSpeeds = 241;
    size_t breakRows = 369;
    size_t sampleHeaders = 497;
    size_t patterns = 0;
    std::vector<size_t> sampleData{};
    size_t size = 0;                  // before damage
};

// Builds the image. Throws std::invalid_argument for a cell outside the
// written patterns, rows or channels, or for more than 128 orders.
std::vector<uint8_t> f669Build(const F669Song& song, F669Layout* layout = nullptr);

}  // namespace kov
