// Inside the output layer: the WAV file output.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kov {

constexpr int WAV_HEADER_BYTES = 44;

// The 44 header bytes for the open format and dataBytes of PCM.
void wavFormatHeader(uint8_t* header, int sampleRate, int channels, int bits, uint32_t dataBytes);
// Writes the header of the open format at the current file position. False when the write failed.
bool writeWavHeader(FILE* file, uint32_t dataBytes);

// 0, or -1 with "Cannot create %s" when the file cannot be created.
int wavOpen(const char* path, char* errorText, int errorTextSize);
// Rewrites the header with the final sizes and closes the file. 0, or -1 when that failed.
int wavClose();

}  // namespace kov
