// Writes MTM images from a compact description, for the tests, the fuzz seeds
// and the demo songs. The description speaks in the file's own terms (stored
// tracks of entries, a pattern table of track numbers, stored note numbers,
// MOD command nibbles); header counts are written as given so that a test
// can also write what a broken tracker wrote.
//
//   MtmSong song;
//   song.title = "tracks";
//   song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8), .loopEnd = 256});
//   song.orders = {0};
//   song.patterns = {{1, 0, 0, 0}};
//   song.entries.push_back({.track = 1, .row = 0, .note = 24, .instrument = 1});
//   std::vector<uint8_t> image = mtmBuild(song);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kov {

struct MtmSampleSpec {
    std::string name{};             // up to 22 characters
    std::vector<int8_t> data{};     // signed 8-bit frames, stored unsigned as the format keeps them
    std::vector<int16_t> data16{};  // 16-bit frames; when not empty the sample is 16-bit
    uint32_t loopStart = 0;         // in bytes, as stored
    uint32_t loopEnd = 0;           // in bytes; the sample loops only when loopStart + 2 < loopEnd
    int finetune = 0;               // -8..7, written as the low nibble
    int volume = 64;                // written as it is
    std::optional<uint32_t> length{}; // the header's length in bytes when it should not match the data
};

// One entry of a stored track; entries not listed are empty (0, 0, 0).
struct MtmEntrySpec {
    int track = 1;       // stored track, numbered from 1
    int row = 0;         // 0..rowsPerTrack-1
    int note = 0;        // stored note 0..63; a loaded note is this + 25
    int instrument = 0;  // 0..63
    int command = 0;     // 0..15
    int param = 0;       // 0..255
};

struct MtmSong {
    std::string title{};                     // up to 20 characters
    int channels = 4;                        // written as it is (0 or 33 make a broken header)
    int rowsPerTrack = 64;                   // written as it is (0 or 65 make a broken header)
    std::vector<int> pans{};                 // pan nibble per channel, up to 32; missing ones are 0
    std::vector<MtmSampleSpec> samples{};    // sample 1 first
    std::vector<int> orders{};               // order bytes, up to 128 (the rest are 0)
    std::optional<int> lastOrder{};          // default: the number of orders - 1
    std::vector<std::vector<int>> patterns{};  // per pattern, the track number of each channel (up to 32)
    std::optional<int> lastPattern{};        // default: the number of patterns - 1 (0 when none)
    std::optional<int> trackCount{};         // tracks stored; default: the highest track an entry names
    std::vector<MtmEntrySpec> entries{};
    std::string comment{};
    std::optional<size_t> truncateAt{};      // cut the finished image to this many bytes
};

// Where each region of the image starts.
struct MtmLayout {
    size_t sampleHeaders = 0;
    size_t orderList = 0;
    size_t tracks = 0;
    size_t patternTable = 0;
    size_t comment = 0;
    size_t sampleData = 0;
    size_t end = 0;  // size of the image before any truncation
};

MtmLayout mtmLayout(const MtmSong& song);

// Builds the image. Throws std::invalid_argument for an entry outside the
// stored tracks or rows, or for more than 255 samples.
std::vector<uint8_t> mtmBuild(const MtmSong& song);

}  // namespace kov
