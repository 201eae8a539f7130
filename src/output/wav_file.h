// Inside the output layer: the WAV file output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kov {

constexpr int WAV_HEADER_BYTES = 44;
// Rendered frames reach the file in blocks of this size (a multiple of every frame size).
constexpr size_t WAV_BLOCK_BYTES = 256 * 1024;

// The 44 header bytes for the open format and dataBytes of PCM.
void wavFormatHeader(uint8_t* header, int sampleRate, int channels, int bits, uint32_t dataBytes);
struct WavFileState;
// Writes the header of the file's format at the current file position. False when the write failed.
bool writeWavHeader(const WavFileState& wav, uint32_t dataBytes);
// The header of a stream whose length is not known when it starts: both size
// fields at their largest.
bool writeWavStreamHeader(const WavFileState& wav);

// Makes the WAV file the open output; no file is created until beginWavFile.
int wavOpen();
// Ends the file that is open, if any, as endWavFile does.
int wavClose();

}  // namespace kov
