// Writes AMF images of versions 0.8 to 1.4 from a compact description, for the
// tests, the fuzz seeds and the demo songs. The description speaks in the
// file's own terms (order records of track references, a track map, stored
// tracks of (row, command, argument) entries, numbered data blocks); counts
// and indices can be given apart from the data so that a test can also write
// a broken file.
//
//   AmfSong song;
//   song.title = "tracks";
//   song.orders = {{.rows = 64, .tracks = {1, 0, 0, 0}}};
//   song.entries.push_back({.track = 1, .row = 0, .command = 60, .argument = 64});
//   song.instruments.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8)});
//   std::vector<uint8_t> image = amfBuild(song);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kov {

struct AmfInstrumentSpec {
    int type = 1;                       // 0: an empty instrument
    std::string name{};                 // up to 32 characters
    std::string fileName{};             // up to 13 characters
    std::vector<int8_t> data{};         // signed 8-bit frames, stored unsigned as the format keeps them
    // Number of its data block; default: the next number for an instrument
    // that has data and is not empty, 0 otherwise.
    std::optional<uint32_t> dataIndex{};
    std::optional<uint32_t> length{};   // the header's length in bytes when it should not match the data
    // Before version 1.0 the length and the loop are written in 16 bits.
    int rate = 8363;                    // Hz
    int volume = 64;                    // written as it is
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
};

// One order record: every order is its own pattern.
struct AmfOrderSpec {
    int rows = 64;            // row count, written in version 1.4 only
    std::vector<int> tracks{};  // track reference per channel, 0 = none; missing ones are 0
};

// One entry of a stored track, written in the order given.
struct AmfEntrySpec {
    int track = 1;     // stored track, numbered from 1
    int row = 0;       // 255 ends the track
    int command = 0;   // 0 note off, 1..126 note (12..126) and volume, 127..151 commands
    int argument = 0;
};

struct AmfSong {
    std::string title{};                 // up to 32 characters
    // Version byte: 8..14 for 0.8..1.4 (others for broken files). 0.8 writes
    // no channel count (it has four channels) and no table after it; 0.9 and
    // 1.0 write 16 bytes there (channel order in 0.9 and 1.0, pans in 1.1, 1.2).
    int version = 14;
    int channels = 4;                    // written as it is, from version 0.9
    std::vector<int> pans{};             // signed pan per channel; 16 (1.0..1.2) or 32 are written
    int tempo = 125;                     // versions 1.3 and 1.4
    int speed = 6;                       // versions 1.3 and 1.4
    std::vector<AmfOrderSpec> orders{};
    // Track reference r (from 1) names stored track trackMap[r - 1]; default:
    // reference r names stored track r, for every stored track.
    std::optional<std::vector<int>> trackMap{};
    std::optional<int> trackCount{};     // tracks stored; default: the highest the map or an entry names
    std::vector<AmfEntrySpec> entries{};
    std::vector<AmfInstrumentSpec> instruments{};
    // Bytes per instrument record from version 1.0: 65, or 59 as one
    // converter wrote version 1.0 files (the record cut after half of the loop
    // start). Earlier versions always write their own records of 59 bytes.
    size_t instrumentRecordSize = 65;
    std::optional<size_t> truncateAt{};  // cut the finished image to this many bytes
};

// Where each region of the image starts.
struct AmfLayout {
    size_t orderTable = 0;
    size_t instruments = 0;
    size_t trackMap = 0;
    size_t tracks = 0;
    std::vector<size_t> trackStarts{};  // stored track k starts at trackStarts[k - 1]
    size_t sampleData = 0;
    size_t end = 0;                   // size of the image before any truncation
};

AmfLayout amfLayout(const AmfSong& song);

// Builds the image. Sample data blocks are written in data-index order, each
// from the lowest-numbered instrument that has its index. Throws
// std::invalid_argument for an entry outside the stored tracks or for more
// than 255 orders or instruments.
std::vector<uint8_t> amfBuild(const AmfSong& song);

}  // namespace kov
