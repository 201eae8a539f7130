// Inside the output layer: the one program-wide output state, the clock, and
// the knobs that let tests drive the layer without sound hardware, without
// waiting on the real clock and without writing 4 GiB.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "base/files.h"
#include "output/output.h"

namespace kov {

struct SilentDevice;
struct WaveDevice;

struct WavFileState {
    FileReplacement replacement;  // its file is open from beginWavFile to endWavFile
    uint64_t dataBytes = 0;  // bytes known to have reached the file, whole frames only
    uint64_t dataLimit = 0;  // the largest data size the 32-bit fields describe, whole frames
    bool failed = false;     // a write failed: nothing more is written
    int error = 0;           // the system's error number of the failure, 0 when it gave none
    bool stream = false;     // a pipe: the header is written once, before the data, and never again
    // Rendered frames not written yet: the file gets them in large blocks,
    // since a write per tick costs as much as the mixing itself.
    std::vector<uint8_t> block;
    size_t blockBytes = 0;
    // The format of the file's frames.
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    int bytesPerFrame = 0;

    void setFormat(int rate, int channelCount, int bitsPerSample) {
        sampleRate = rate;
        channels = channelCount;
        bits = bitsPerSample;
        bytesPerFrame = channelCount * bitsPerSample / 8;
    }
    // A fresh record keeping only the format, for the next file.
    WavFileState withFormatOnly() const {
        WavFileState fresh;
        fresh.setFormat(sampleRate, channels, bits);
        return fresh;
    }
};

// Milliseconds of a monotonic clock; tests may replace the source.
using TickSource = uint64_t (*)();

struct OutputState {
    int kind = OUTPUT_CLOSED;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    int bytesPerFrame = 0;
    int framesPerBuffer = 0;
    // Frames written to the WAV file; for a device, what it had submitted when it closed.
    uint64_t framesSubmitted = 0;
    int paused = 0;
    int deviceNumber = 0;     // the sound device asked for, tried again after a loss
    bool deviceLost = false;  // the silent device runs because the sound device went away
    FillCallback fill = nullptr;
    void* fillUser = nullptr;

    WavFileState wav;
    // A device and its worker thread share the device record: a thread that
    // outlives closeOutput's wait keeps it, and releases it when it ends.
    std::shared_ptr<SilentDevice> silent;
    std::shared_ptr<WaveDevice> wave;
    std::thread worker;

    // Knobs, restored by outputResetForTest.
    std::atomic<TickSource> tickSource{nullptr};
    uint64_t wavLimitOverride = 0;  // 0 = the limit of the 32-bit size fields
    int joinTimeoutMs = 2000;
    bool raisePriority = true;
};

OutputState& outputState();

uint64_t outputTickCount();

// Frames rendered per fill call for this format and requested total buffer size.
int outputFramesPerBuffer(int sampleRate, int channels, int bits, int bufferBytes);

// Frames the open output has submitted so far.
uint64_t outputFramesSubmitted();
// Loop passes of the running worker thread; a test that changed something waits
// for two more passes to know the worker has looked at it.
uint64_t outputWorkerPasses();
// Output threads that have not ended yet (a thread closeOutput gave up waiting for counts).
int outputWorkersRunning();
void outputWorkerStarted();
void outputWorkerEnded();

void outputSetTickSourceForTest(TickSource source);  // nullptr = the real clock
void outputSetWavLimitForTest(uint64_t dataBytes);   // 0 = the 32-bit limit
void outputSetJoinTimeoutForTest(int milliseconds);
void outputSetRaisePriorityForTest(bool raise);
// Closes whatever is open and restores every knob.
void outputResetForTest();

}  // namespace kov
