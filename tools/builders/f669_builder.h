// Writes 669 files from a compact description: the song message, orders,
// each pattern's speed and break row, samples, and sparse cells in the
// format's own terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builders/damage.h"

namespace kov {

// Command byte: the command in the high nibble, its value in the low one.
constexpr int f669Command(int command, int value) { return command << 4 | value; }
constexpr int F669_NO_COMMAND = 255;

struct F669Cell {
    int pattern = 0;
    int row = 0;
    int channel = 0;                  // 0..7
    int note = -1;                    // 0..63; -1: none
    int instrument = 0;               // 0..63 as stored, written with a note only
    int volume = -1;                  // 0..15; -1: none (a note always carries one, 0 then)
    int command = F669_NO_COMMAND;    // command byte, see f669Command
};

struct F669Sample {
    std::string fileName;             // 13 bytes
    std::vector<int8_t> data;         // signed; written as the format's unsigned bytes
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0xFFFFF;       // 0xFFFFF: no loop
    int64_t lengthField = -1;         // stored length; -1: the data's length
};

struct F669Song {
    std::string signature = "if";     // or "JN"
    std::string message;              // 108 bytes
    int loopOrder = 0;
    int patternCount = -1;            // -1: enough for the cells and the orders
    int sampleCount = -1;             // -1: the samples given
    std::vector<uint8_t> orders;      // up to 128 as stored; the rest are 255
    std::vector<int> patternSpeeds;   // by pattern; missing entries are 4
    std::vector<int> breakRows;       // by pattern; missing entries are 63
    std::vector<F669Sample> samples;
    std::vector<F669Cell> cells;
    Damage damage;
};

struct F669Layout {
    size_t orderList = 113;
    size_t patternSpeeds = 241;
    size_t breakRows = 369;
    size_t sampleHeaders = 497;
    size_t patterns = 0;
    std::vector<size_t> sampleData;
    size_t size = 0;                  // before damage
};

std::vector<uint8_t> build669(const F669Song& song, F669Layout* layout = nullptr);

}  // namespace kov
