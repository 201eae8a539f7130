// Writes STM images from a compact description in the file's own terms:
// tracker name and version, up to 31 samples, order bytes and sparse cells
// with note bytes, the volume and command numbers. Damage spoils the
// finished image.
//
//   StmSong song;
//   song.title = "demo";
//   song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8),
//                           .loopStart = 0, .loopEnd = 256});
//   song.orders = {0};
//   song.cells.push_back({.row = 0, .channel = 0, .note = stmNote(2, 0), .instrument = 1,
//                         .volume = 64, .command = stmCommand('A'), .param = 0x60});
//   std::vector<uint8_t> image = stmBuild(song);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builders/damage.h"

namespace kov {

// Note byte: octave in the high nibble, semitone in the low one. Octave 2, C is note 49.
constexpr int stmNote(int octave, int semitone) { return octave << 4 | semitone; }
constexpr int STM_NOTE_OFF = 254;
// Note bytes written as a cell of one byte: 251 and 252 empty, 253 stops the note.
constexpr int STM_FIRST_ONE_BYTE_CELL = 251;
constexpr int STM_LAST_ONE_BYTE_CELL = 253;
constexpr int STM_NO_NOTE = 255;
constexpr int STM_NO_VOLUME = 65;
// Command number of a command letter: A = 1 … O = 15.
constexpr int stmCommand(char letter) { return letter - 'A' + 1; }

struct StmCellSpec {
    int pattern = 0;
    int row = 0;
    int channel = 0;                // 0..3
    int note = STM_NO_NOTE;         // note byte; 251..253 are written alone, as one-byte cells
    int instrument = 0;             // 0..31
    int volume = STM_NO_VOLUME;     // 0..127, split over two bytes; above 64: none
    int command = 0;                // 0..15
    int param = 0;
};

struct StmSampleSpec {
    std::string name{};             // 12 bytes
    std::vector<int8_t> data{};
    int loopStart = 0;
    int loopEnd = 65535;            // 65535: no loop
    int volume = 64;
    int rate = 8363;
    std::optional<uint16_t> lengthField{};  // stored length when it should not match the data
};

struct StmSong {
    std::string title{};            // 20 bytes
    std::string trackerName = "!Scream!";  // 8 bytes
    int endOfText = 26;
    int fileType = 2;
    int majorVersion = 2;
    int minorVersion = 21;
    int tempo = 0x60;               // speed 6 in the high nibble from version 2.21
    std::optional<int> patternCount{};  // default: enough for the cells and the orders
    int globalVolume = 64;
    std::vector<StmSampleSpec> samples{};  // up to 31; the rest are empty
    std::vector<uint8_t> orders{};  // up to 128 as stored; the rest are 99
    std::vector<StmCellSpec> cells{};
    Damage damage{};
};

struct StmLayout {
    size_t sampleHeaders = 48;
    size_t orderList = 1040;
    size_t patterns = 1168;
    std::vector<size_t> cellStarts{};  // where each cell starts, pattern by pattern, row by row
    std::vector<size_t> sampleData{};
    size_t size = 0;                // before damage
};

// Builds the image. Throws std::invalid_argument for a cell outside the
// written patterns, rows or channels, or for more than 31 samples or 128 orders.
std::vector<uint8_t> stmBuild(const StmSong& song, StmLayout* layout = nullptr);

}  // namespace kov
