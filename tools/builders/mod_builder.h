// Writes MOD images from a compact description, for the tests, the fuzz seeds
// and the demo song. The description speaks in the file's own terms (order
// bytes, Amiga periods, command nibbles) so that a test can also write what a
// broken tracker wrote; only lengths and loops are given in bytes and
// converted to the file's units here.
//
//   ModSong song;
//   song.title = "demo";
//   song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8),
//                           .loopLength = 256});
//   song.orders = {0};
//   song.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1});
//   std::vector<uint8_t> image = modBuild(song);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kov {

struct ModSongSample {
    std::string name{};           // up to 22 characters
    std::vector<int8_t> data{};   // signed 8-bit frames; an odd count gets one pad byte
    int finetune = 0;             // -8..7, written as the low nibble
    int volume = 64;              // written as it is, so values above 64 can be tested
    uint32_t loopStart = 0;       // in bytes
    uint32_t loopLength = 0;      // in bytes; 0 or 2 means no loop
    // Writes the loop start field in bytes in the 31-sample form, as some
    // trackers wrongly did (the 15-sample form always holds bytes).
    bool loopStartInBytes = false;
    // The header's length in words when it should not match the data written.
    std::optional<uint16_t> lengthWords{};
};

struct ModSongCell {
    int pattern = 0;     // pattern as stored in the file (for "FLT8", order byte / 2)
    int row = 0;         // 0..63
    int channel = 0;     // 0..channels-1
    int period = 0;      // Amiga period, 12 bits; ignored when note is set
    int note = 0;        // 1..120 (49 is period 428), converted by modPeriodForNote
    int instrument = 0;  // 0..255: the high nibble goes with the period, the low one with the command
    int command = 0;     // 0..15
    int param = 0;       // 0..255
};

struct ModSong {
    std::string title{};                   // up to 20 characters
    bool fifteenSamples = false;           // the old form: 15 headers, no signature
    std::string signature = "M.K.";        // 4 characters at 1080 (31-sample form only)
    int channels = 0;                      // channels per row; 0 = what the signature announces (4 if none)
    std::vector<ModSongSample> samples{};  // sample 1 first; missing headers stay empty
    std::optional<int> songLength{};       // the song length byte; default: the number of orders
    int restart = 0;                       // the byte after the song length
    std::vector<int> orders{};             // order bytes, up to 128 (the rest are 0); may run past the song length
    // Patterns written; default: one more than the largest order byte (halved for "FLT8").
    std::optional<int> patternCount{};
    std::vector<ModSongCell> cells{};      // only the cells that are not empty
    std::optional<size_t> truncateAt{};    // cut the finished image to this many bytes
};

// Builds the image. Throws std::invalid_argument for a cell outside the
// written patterns, rows or channels, or for more samples than the form holds.
std::vector<uint8_t> modBuild(const ModSong& song);

// Channels a signature announces, or 0 for one the MOD family does not know.
int modSignatureChannels(const std::string& signature);

// The signature a tracker would write for a channel count (4: "M.K.",
// 1..9: "nCHN", 10..39: "nnCH").
std::string modSignatureFor(int channels);

// Amiga period of a note 1..120 (note 49 is period 428, one semitone per
// note), rounded; periods that do not fit 12 bits are clamped to 4095.
int modPeriodForNote(int note);

// Amiga period of a note named as the player shows MOD notes: "C-1" is period
// 856, "C-2" 428, "C#2" 404; 0 for a name that is not a note.
int modPeriodForName(const char* name);

// Where the header of sample n (1-based) starts.
constexpr size_t modSampleHeaderOffset(int sample) { return 20 + 30 * size_t(sample - 1); }

}  // namespace kov
