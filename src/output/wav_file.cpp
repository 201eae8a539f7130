// The WAV file output: a 44-byte PCM header, then the frames exactly as the
// fill callback wrote them. The frames are rendered straight into a block and
// reach the file a block at a time; the header is written again with the
// final sizes when the file is ended, after the last block.
//
// A file is begun only when there is something to write into it (the main
// loop begins it once a module has loaded), and it is written under a
// temporary name beside its target that replaces the target only when the
// file is complete; an existing file that is not a WAV file is never
// replaced. A run that fails or is refused therefore never destroys anything.
#include "output/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/files.h"
#include "base/fixed_text.h"
#include "output/output.h"
#include "output/output_state.h"

namespace kov {

namespace {

constexpr int WORK_BUFFER_BYTES = 16384;
// Both size fields are 32-bit and the RIFF one also counts the 36 header bytes after it.
constexpr uint64_t LARGEST_DATA_BYTES = 0xFFFFFFFFull - 36;

void put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// Whole frames that reached the file; a frame cut by a failed write is not
// counted. The system's reason for a short write goes to *error.
size_t writeFrames(FILE* file, const uint8_t* data, size_t bytes, int bytesPerFrame, int* error) {
    errno = 0;
    const size_t written = std::fwrite(data, 1, bytes, file);
    if (written != bytes) *error = errno;
    return written - written % size_t(bytesPerFrame);
}

// Writes the frames the block holds. False when the file did not take them
// all: what did reach it is counted, the rest is dropped and nothing more is
// written.
bool flushBlock(WavFileState& wav) {
    if (wav.blockBytes == 0) return true;
    const size_t written =
        writeFrames(wav.replacement.file, wav.block.data(), wav.blockBytes, wav.bytesPerFrame, &wav.error);
    wav.dataBytes += written;
    const bool whole = written == wav.blockBytes;
    wav.blockBytes = 0;
    if (!whole) wav.failed = true;
    return whole;
}

}  // namespace

void wavFormatHeader(uint8_t* header, int sampleRate, int channels, int bits, uint32_t dataBytes) {
    const int bytesPerFrame = channels * bits / 8;
    std::memcpy(header + 0, "RIFF", 4);
    put32(header + 4, dataBytes + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);  // size of the format chunk
    put16(header + 20, 1);   // PCM
    put16(header + 22, uint32_t(channels));
    put32(header + 24, uint32_t(sampleRate));
    put32(header + 28, uint32_t(sampleRate * bytesPerFrame));
    put16(header + 32, uint32_t(bytesPerFrame));
    put16(header + 34, uint32_t(bits));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
}

bool writeWavHeader(const WavFileState& wav, uint32_t dataBytes) {
    uint8_t header[WAV_HEADER_BYTES];
    wavFormatHeader(header, wav.sampleRate, wav.channels, wav.bits, dataBytes);
    return std::fwrite(header, 1, sizeof header, wav.replacement.file) == sizeof header;
}

bool writeWavStreamHeader(const WavFileState& wav) {
    uint8_t header[WAV_HEADER_BYTES];
    wavFormatHeader(header, wav.sampleRate, wav.channels, wav.bits, uint32_t(LARGEST_DATA_BYTES));
    // The data size too is the largest there is: readers of streams take it
    // as "until the end", where a size short of it would be read as the truth.
    put32(header + 40, 0xFFFFFFFFu);
    return std::fwrite(header, 1, sizeof header, wav.replacement.file) == sizeof header;
}

int wavOpen() {
    OutputState& state = outputState();
    state.wav = WavFileState{};
    state.wav.setFormat(state.sampleRate, state.channels, state.bits);
    state.kind = OUTPUT_WAV_FILE;
    return 0;
}

int checkWavTarget(const char* path, char* errorText, int errorTextSize) {
    // Only a regular file holds anything to lose; a device or a pipe is
    // written as it is, and is never read here (a pipe would wait).
    if (pathKind(path) != PATH_REGULAR) return 0;
    FILE* file = openFileForReading(path);
    if (!file) {
        if (errorText && errorTextSize > 0)
            formatText(errorText, size_t(errorTextSize), "cannot be read (%s), not overwritten",
                       systemErrorText(errno));
        return -1;
    }
    uint8_t start[12];
    const size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    // An empty file holds nothing to lose either.
    if (got == 0) return 0;
    if (got == sizeof start && std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "WAVE", 4) == 0)
        return 0;
    if (errorText && errorTextSize > 0)
        copyText(errorText, size_t(errorTextSize), "exists and is not a WAV file, not overwritten");
    return -1;
}

namespace {

// Starts the file of wav, whose format is set, at path.
int beginFile(WavFileState& wav, const char* path, uint64_t limitOverride, char* errorText, int errorTextSize) {
    char refusal[256];
    if (checkWavTarget(path, refusal, sizeof refusal) != 0) {
        if (errorText && errorTextSize > 0) formatText(errorText, size_t(errorTextSize), "%s: %s", path, refusal);
        return -1;
    }
    const WavFileState format = wav.withFormatOnly();
    wav = format;
    const int error = replacementOpen(&wav.replacement, path);
    if (error != 0) {
        if (errorText && errorTextSize > 0)
            formatText(errorText, size_t(errorTextSize), "Cannot create %s (%s)", path, systemErrorText(error));
        return -1;
    }
    // Unbuffered: every block reaches the system at once, so a failed write is
    // seen by the call that made it and the count of data written stays exact.
    std::setvbuf(wav.replacement.file, nullptr, _IONBF, 0);
    const uint64_t limit = limitOverride ? limitOverride : LARGEST_DATA_BYTES;
    const uint64_t bytesPerFrame = uint64_t(wav.bytesPerFrame);
    wav.dataLimit = std::min(limit, LARGEST_DATA_BYTES) / bytesPerFrame * bytesPerFrame;
    // A header that cannot be written is a write failure like any other: the
    // first render reports it.
    wav.stream = std::fseek(wav.replacement.file, 0, SEEK_CUR) != 0;
    errno = 0;
    wav.failed = !(wav.stream ? writeWavStreamHeader(wav) : writeWavHeader(wav, 0));
    if (wav.failed) wav.error = errno;
    wav.block.resize(WAV_BLOCK_BYTES);
    return 0;
}

// Renders frames through fill into the block and writes full blocks; the
// player lock is taken around each fill when asked for. *rendered counts the
// frames rendered. The result is renderToWavFile's.
int renderFrames(WavFileState& wav, FillCallback fill, void* fillUser, int frames, bool lock, uint64_t* rendered) {
    if (!wav.replacement.file || wav.failed) return -1;
    const size_t bytesPerFrame = size_t(wav.bytesPerFrame);
    const size_t chunkFrames = WORK_BUFFER_BYTES / bytesPerFrame;
    while (frames > 0) {
        const uint64_t roomFrames = (wav.dataLimit - wav.dataBytes - wav.blockBytes) / bytesPerFrame;
        if (roomFrames == 0) break;
        const size_t blockRoomFrames = (wav.block.size() - wav.blockBytes) / bytesPerFrame;
        const size_t n = std::min({size_t(frames), chunkFrames, blockRoomFrames, size_t(roomFrames)});
        if (lock) lockPlayer();
        fill(fillUser, wav.block.data() + wav.blockBytes, int(n));
        if (lock) unlockPlayer();
        wav.blockBytes += n * bytesPerFrame;
        *rendered += n;
        frames -= int(n);
        if (wav.blockBytes == wav.block.size() && !flushBlock(wav)) return -1;
    }
    // The last frames that fit go to the file at once, so that a failure to
    // write them is reported with the full file.
    if (wav.dataBytes + wav.blockBytes < wav.dataLimit) return 0;
    return flushBlock(wav) ? 1 : -1;
}

}  // namespace

int beginWavFile(const char* path, char* errorText, int errorTextSize) {
    OutputState& state = outputState();
    if (state.kind != OUTPUT_WAV_FILE || state.wav.replacement.file) return -1;
    return beginFile(state.wav, path, state.wavLimitOverride, errorText, errorTextSize);
}

int renderToWavFile(int frames) {
    OutputState& state = outputState();
    WavFileState& wav = state.wav;
    if (state.kind != OUTPUT_WAV_FILE) return -1;
    const bool failedBefore = wav.failed;
    const int result = renderFrames(wav, state.fill, state.fillUser, frames, true, &state.framesSubmitted);
    // What reached the file is what was submitted, once a write failed.
    if (wav.failed && !failedBefore) state.framesSubmitted = wav.dataBytes / uint64_t(state.bytesPerFrame);
    return result;
}

namespace {

// Writes what the block holds and the final header. False when the file
// failed; a file at a temporary name is then deleted, so the old file at the
// path stays as it was.
bool finishWavData(WavFileState& wav) {
    FileReplacement& replacement = wav.replacement;
    // The frames rendered so far go out before the header is finished, so a
    // run broken off by a signal keeps all of them; only what is known to be
    // in the file is claimed.
    const bool flushed = !wav.failed && flushBlock(wav);
    wav.block = std::vector<uint8_t>();
    // A device or a pipe keeps what reached it, and its header claims only that.
    if (!flushed && !replacement.temporary.empty()) {
        replacementAbandon(&replacement);
        return false;
    }
    // A stream's header went out first and cannot be taken back.
    errno = 0;
    const bool headerWritten = wav.stream || (std::fseek(replacement.file, 0, SEEK_SET) == 0 &&
                                              writeWavHeader(wav, uint32_t(wav.dataBytes)));
    if (!headerWritten && wav.error == 0) wav.error = errno;
    if (!headerWritten && !replacement.temporary.empty()) {
        replacementAbandon(&replacement);
        return false;
    }
    return flushed && headerWritten;
}

// Puts the file in place; false, with the reason kept, when that failed.
bool commitWavFile(WavFileState& wav) {
    const int error = replacementCommit(&wav.replacement);
    if (error != 0 && wav.error == 0) wav.error = error;
    return error == 0;
}

// endWavFile for the file of wav.
int endFile(WavFileState& wav) {
    if (!wav.replacement.file) return 0;
    const bool finished = finishWavData(wav);
    if (!wav.replacement.file) return -1;
    const bool committed = commitWavFile(wav);
    return finished && committed ? 0 : -1;
}

// endWavFileInterrupted for the file of wav.
int endFileInterrupted(WavFileState& wav) {
    FileReplacement& replacement = wav.replacement;
    if (!replacement.file) return 0;
    const bool finished = finishWavData(wav);
    if (!replacement.file) return -1;
    // Looked at now, not when the file was begun: a file that appeared at the
    // path since is kept as well.
    if (!replacement.temporary.empty() && pathKind(replacement.target.c_str()) != PATH_MISSING) {
        replacementAbandon(&replacement);
        return finished ? 1 : -1;
    }
    const bool committed = commitWavFile(wav);
    return finished && committed ? 0 : -1;
}

// Ends the output's file by end; when its last block failed, what reached
// the file is what was submitted.
int endOutputFile(int (*end)(WavFileState&)) {
    OutputState& state = outputState();
    const bool failedBefore = state.wav.failed;
    const int result = end(state.wav);
    if (state.wav.failed && !failedBefore) state.framesSubmitted = state.wav.dataBytes / uint64_t(state.bytesPerFrame);
    return result;
}

}  // namespace

int endWavFile() { return endOutputFile(endFile); }

int endWavFileInterrupted() { return endOutputFile(endFileInterrupted); }

int wavFileError() { return outputState().wav.error; }

int wavClose() { return endWavFile(); }

// A writer's file is the same record as the open output's, with a format of
// its own, written without the player lock by whichever thread renders it.
struct WavWriter {
    WavFileState wav;
};

WavWriter* wavWriterBegin(const char* path, int sampleRate, int channels, int bits, char* errorText,
                          int errorTextSize) {
    WavWriter* writer = new (std::nothrow) WavWriter;
    if (!writer) {
        if (errorText && errorTextSize > 0) formatText(errorText, size_t(errorTextSize), "%s: Not enough memory", path);
        return nullptr;
    }
    writer->wav.setFormat(sampleRate, channels, bits);
    if (beginFile(writer->wav, path, outputState().wavLimitOverride, errorText, errorTextSize) != 0) {
        delete writer;
        return nullptr;
    }
    return writer;
}

int wavWriterRender(WavWriter* writer, FillCallback fill, void* fillUser, int frames) {
    uint64_t rendered = 0;
    return renderFrames(writer->wav, fill, fillUser, frames, false, &rendered);
}

int wavWriterEnd(WavWriter* writer) { return endFile(writer->wav); }

int wavWriterEndInterrupted(WavWriter* writer) { return endFileInterrupted(writer->wav); }

int wavWriterError(const WavWriter* writer) { return writer->wav.error; }

void wavWriterFree(WavWriter* writer) {
    if (!writer) return;
    if (writer->wav.replacement.file) replacementAbandon(&writer->wav.replacement);
    delete writer;
}

}  // namespace kov
