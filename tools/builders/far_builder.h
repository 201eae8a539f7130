// Writes FAR images from a compact description, for the tests, the fuzz seeds
// and the demo songs. The description speaks in the file's own terms (stored
// note and instrument bytes, volume and command nibbles, pattern lengths in
// bytes, a presence map made from the sample numbers); lengths and counts can
// be given apart from the data so that a test can also write a broken file.
//
//   FarSong song;
//   song.title = "sixteen";
//   song.orders = {0};
//   song.patterns = {{.rows = 64}};
//   song.cells.push_back({.row = 0, .channel = 0, .note = 13, .instrument = 0, .volume = 15});
//   song.samples.push_back({.number = 1, .name = "sine", .data = repeatWave(sineWave8(32), 8)});
//   std::vector<uint8_t> image = farBuild(song);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kov {

struct FarSampleSpec {
    int number = 1;                  // 1..64: the sample's bit in the presence map
    std::string name{};              // up to 32 characters
    std::vector<int8_t> data{};      // signed 8-bit frames
    std::vector<int16_t> data16{};   // 16-bit frames; when not empty the sample is 16-bit
    int volume = 15;                 // the volume byte (its low nibble loads as x 4)
    uint32_t loopStart = 0;          // in bytes, as stored
    uint32_t loopEnd = 0;            // in bytes
    bool looped = false;             // loop mode bit 8
    std::optional<uint32_t> length{};  // the header's length in bytes when it should not match the data
};

struct FarPatternSpec {
    int rows = 64;                         // rows written; 0 = an absent pattern (stored length 0)
    int breakRow = 0;                      // byte 0 of the pattern
    std::optional<int> storedLength{};     // length field and bytes written, instead of 2 + 64 x rows
};

// A cell that is not empty, in the file's own bytes.
struct FarCellSpec {
    int pattern = 0;
    int row = 0;
    int channel = 0;     // 0..15
    int note = 0;        // 0 none, 1..84 (a loaded note is this + 36)
    int instrument = 0;  // stored from 0
    int volume = 0;      // 0 none, else the volume plus one: 1 silence .. 16 full
    int command = 0;     // high nibble of the last byte
    int value = 0;       // low nibble of the last byte
};

struct FarSong {
    std::string title{};                // up to 40 characters
    int speed = 6;                      // written as it is (0 loads as 4)
    std::vector<int> pans{};            // pan nibble per channel, up to 16; missing ones are 0
    std::string message{};              // the song message, skipped by a player
    std::optional<int> headerLength{};  // the field at 47; default: the header's real size
    std::vector<int> orders{};          // order bytes, followed by 255 when fewer than 256
    std::optional<int> songLength{};    // default: the number of orders
    int loopOrder = 0;
    std::vector<FarPatternSpec> patterns{};  // pattern j is patterns[j]; later ones are absent
    std::vector<FarCellSpec> cells{};
    std::vector<FarSampleSpec> samples{};  // written in the order of their numbers
    std::optional<size_t> truncateAt{};    // cut the finished image to this many bytes
};

// Where each region of the image starts.
struct FarLayout {
    size_t orderList = 0;
    size_t songLength = 0;
    size_t patternLengths = 0;
    size_t headerEnd = 0;
    std::vector<size_t> patternStarts{};  // one per entry of FarSong::patterns
    size_t presenceMap = 0;
    std::vector<size_t> sampleHeaders{};  // in the order written (by number)
    size_t end = 0;                     // size of the image before any truncation
};

FarLayout farLayout(const FarSong& song);

// Builds the image. Throws std::invalid_argument for a cell outside the
// written rows, channels or bytes, for more than 256 patterns, or for a
// sample number outside 1..64 or given twice.
std::vector<uint8_t> farBuild(const FarSong& song);

}  // namespace kov
