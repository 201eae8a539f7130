// The sound card output through the multimedia wave functions. Eight buffers
// circulate between the feeder thread and the driver: the driver signals an
// event when it has played one, the feeder renders it again and hands it
// back. The driver's own sample counter is the clock.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "base/fixed_text.h"
#include "base/utf16_win32.h"
#include "output/output.h"
#include "output/output_state.h"
#include "output/wave_devices.h"
#include "output/worker.h"

namespace kov {

const char WAVE_DEVICE_NAME[] = "Win32";

namespace {

constexpr int DEVICE_BUFFERS = 8;
constexpr DWORD WAIT_MS = 50;
constexpr size_t DESCRIPTION_CHARACTERS = 31;
// How long a lost device's feeder is waited for before it is let go.
constexpr int ABANDON_WAIT_MS = 200;

}  // namespace

struct WaveDevice {
    OutputWorker worker;
    HWAVEOUT handle = nullptr;
    HANDLE bufferEvent = nullptr;
    WAVEHDR headers[DEVICE_BUFFERS] = {};
    bool prepared = false;
    std::unique_ptr<uint8_t[]> memory;
    int sampleRate = 0;
    int framesPerBuffer = 0;
    int bytesPerFrame = 0;
    bool raisePriority = true;
    bool lost = false;  // given up by waveAbandon
    // Set by the feeder when the driver refuses a buffer: the device is gone.
    std::atomic<int> lostError{0};
    // A driver that stops handing buffers back is gone too, though it refuses
    // nothing; and a driver that hangs may hang in any call, so only the
    // feeder calls it once it plays.
    StallWatch stall;
    HeardClock heard;
    // Feeder only. The driver counts from its own open; a device that takes
    // over from a lost one starts at the frame that one had reached.
    uint64_t startPosition = 0;
    uint32_t lastSampleCount = 0;
    uint64_t wrapBase = 0;
    bool driverPaused = false;
    // Main thread only.
    uint64_t pausePosition = 0;
};

uint64_t waveExtendSampleCount(uint32_t count, uint32_t* lastCount, uint64_t* wrapBase) {
    if (count < *lastCount && *lastCount - count > 0x80000000u) *wrapBase += uint64_t(1) << 32;
    *lastCount = count;
    return *wrapBase + count;
}

namespace {

// Lost devices not yet let go: their driver may still hang, and with it any
// call into the wave functions, opening a device too.
std::atomic<int> lostDevicesHeld{0};

// The driver hands every buffer back on reset; only then may they be
// unprepared and the memory go.
void waveDeviceRelease(WaveDevice* device) {
    const bool lost = device->lost;
    if (device->handle) {
        waveOutReset(device->handle);
        if (device->prepared)
            for (WAVEHDR& header : device->headers) waveOutUnprepareHeader(device->handle, &header, sizeof header);
        waveOutClose(device->handle);
    }
    if (device->bufferEvent) CloseHandle(device->bufferEvent);
    delete device;
    if (lost) --lostDevicesHeld;
}

bool bufferDone(const WAVEHDR& header) {
    // The driver sets the flag from its own thread.
    return (reinterpret_cast<const volatile DWORD&>(header.dwFlags) & WHDR_DONE) != 0;
}

bool feederSubmit(WaveDevice& device, WAVEHDR& header) {
    OutputWorker& worker = device.worker;
    if (!workerRender(worker, reinterpret_cast<uint8_t*>(header.lpData), device.framesPerBuffer)) {
        // Not with the driver: nothing to wait for at the end.
        header.dwFlags |= WHDR_DONE;
        return false;
    }
    const MMRESULT written = waveOutWrite(device.handle, &header, sizeof header);
    if (written != MMSYSERR_NOERROR) {
        device.lostError.store(int(written));
        return false;
    }
    worker.framesSubmitted += uint64_t(device.framesPerBuffer);
    return true;
}

// Asks the driver which frame it plays, for the main thread's clock.
void feederNoteHeard(WaveDevice& device) {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    uint64_t frame;
    if (waveOutGetPosition(device.handle, &time, sizeof time) == MMSYSERR_NOERROR && time.wType == TIME_SAMPLES) {
        frame = device.startPosition + waveExtendSampleCount(time.u.sample, &device.lastSampleCount, &device.wrapBase);
    } else {
        // A driver without a sample count: all but the buffers it holds is heard.
        const uint64_t submitted = device.worker.framesSubmitted.load();
        const uint64_t behind = uint64_t(DEVICE_BUFFERS) * uint64_t(device.framesPerBuffer);
        frame = std::max(device.startPosition, submitted > behind ? submitted - behind : 0);
    }
    heardClockNote(device.heard, frame, outputTickCount());
}

void feederRun(WaveDevice& device) {
    OutputWorker& worker = device.worker;
    if (device.raisePriority) threadRaisePriority();
    for (WAVEHDR& header : device.headers)
        if (!feederSubmit(device, header)) return;
    while (!worker.stopRequested.load() && device.lostError.load() == 0) {
        WaitForSingleObject(device.bufferEvent, WAIT_MS);
        ++worker.passes;
        // pauseOutput only asks: the driver is paused and restarted from here.
        const bool paused = worker.paused.load();
        if (paused != device.driverPaused) {
            if (paused)
                waveOutPause(device.handle);
            else
                waveOutRestart(device.handle);
            device.driverPaused = paused;
        }
        if (paused) {
            // A paused driver hands nothing back, and is not expected to.
            stallWatchProgress(device.stall, outputTickCount());
            continue;
        }
        for (WAVEHDR& header : device.headers) {
            if (worker.stopRequested.load()) break;
            if (!bufferDone(header)) continue;
            stallWatchProgress(device.stall, outputTickCount());
            header.dwFlags &= ~DWORD(WHDR_DONE);
            if (!feederSubmit(device, header)) break;
        }
        if (!worker.paused.load()) feederNoteHeard(device);
    }
}

// A driver that was lost may hang in its reset and close as in anything
// else: the device is let go on a thread of its own, never the main thread's.
void releaseApart(std::shared_ptr<WaveDevice>&& device) {
    try {
        std::thread([held = std::move(device)]() mutable { held.reset(); }).detach();
    } catch (const std::system_error&) {
        // Without a thread of its own, the device has been let go here.
    }
}

// The first line of a device's name, at most 31 characters.
void describe(const wchar_t* name, char* text, int textSize) {
    std::string utf8 = narrow(name);
    const size_t end = utf8.find_first_of("\r\n");
    if (end != std::string::npos) utf8.resize(end);
    size_t characters = 0, cut = 0;
    // Counted in characters, not bytes: a UTF-8 sequence is never split.
    for (cut = 0; cut < utf8.size(); ++cut) {
        if ((static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) continue;
        if (characters++ == DESCRIPTION_CHARACTERS) break;
    }
    utf8.resize(cut);
    copyText(text, size_t(textSize), utf8.c_str());
}

}  // namespace

int waveDeviceCount() { return static_cast<int>(waveOutGetNumDevs()); }

// Device 0 of -c is the wave mapper, the system's choice; it is listed only
// when there is a device for it to choose.
int waveDeviceDescribe(int index, char* name, int nameSize, char* description, int descriptionSize) {
    if (waveDeviceCount() <= 0 || index >= waveDeviceCount()) return -1;
    copyText(description, size_t(descriptionSize), "");
    if (index < 0) {
        copyText(name, size_t(nameSize), "Wave mapper");
        return 0;
    }
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(UINT_PTR(index), &caps, sizeof caps) != MMSYSERR_NOERROR) return -1;
    describe(caps.szPname, name, nameSize);
    return 0;
}

const char* waveErrorReason(int error) {
    // Main thread only, like the message it goes into.
    static char reason[256];
    wchar_t text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextW(MMRESULT(error), text, MAXERRORLENGTH) != MMSYSERR_NOERROR || text[0] == L'\0')
        return "unknown error";
    narrowInto(text, reason, sizeof reason);
    return reason;
}

int waveOpen(int deviceNumber, char* errorText, int errorTextSize, uint64_t position, uint64_t framesSubmitted) {
    OutputState& state = outputState();
    // A driver that has not let go of a lost device may be hung: trying
    // it again would hang the program with it.
    if (lostDevicesHeld.load() > 0) return MMSYSERR_ALLOCATED;
    std::shared_ptr<WaveDevice> device(new WaveDevice, waveDeviceRelease);
    device->startPosition = position;
    device->worker.framesSubmitted = framesSubmitted;
    device->sampleRate = state.sampleRate;
    device->framesPerBuffer = state.framesPerBuffer;
    device->bytesPerFrame = state.bytesPerFrame;
    device->raisePriority = state.raisePriority;
    device->worker.fill = state.fill;
    device->worker.fillUser = state.fillUser;
    const uint64_t now = outputTickCount();
    stallWatchStart(device->stall, now);
    heardClockStart(device->heard, position, now);

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(state.channels);
    format.nSamplesPerSec = DWORD(state.sampleRate);
    format.wBitsPerSample = WORD(state.bits);
    format.nBlockAlign = WORD(state.bytesPerFrame);
    format.nAvgBytesPerSec = DWORD(state.sampleRate) * DWORD(state.bytesPerFrame);
    // Auto-reset, not signalled.
    device->bufferEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!device->bufferEvent) return int(GetLastError() ? GetLastError() : 1);
    const UINT id = deviceNumber <= 0 ? WAVE_MAPPER : UINT(deviceNumber - 1);
    const MMRESULT opened = waveOutOpen(&device->handle, id, &format, DWORD_PTR(device->bufferEvent), 0,
                                        CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        device->handle = nullptr;
        return int(opened);
    }

    const size_t bufferBytes = size_t(device->framesPerBuffer) * size_t(device->bytesPerFrame);
    device->memory.reset(new (std::nothrow) uint8_t[DEVICE_BUFFERS * bufferBytes]);
    if (!device->memory) {
        if (errorText && errorTextSize > 0) copyText(errorText, size_t(errorTextSize), "Not enough memory");
        return -1;
    }
    for (int i = 0; i < DEVICE_BUFFERS; ++i) {
        WAVEHDR& header = device->headers[i];
        header.lpData = reinterpret_cast<LPSTR>(device->memory.get() + size_t(i) * bufferBytes);
        header.dwBufferLength = DWORD(bufferBytes);
        waveOutPrepareHeader(device->handle, &header, sizeof header);
    }
    device->prepared = true;

    state.wave = device;
    state.kind = OUTPUT_WAVE;
    if (!workerStart(device, feederRun)) {
        state.wave.reset();
        state.kind = OUTPUT_CLOSED;
        if (errorText && errorTextSize > 0) copyText(errorText, size_t(errorTextSize), "Not enough memory");
        return -1;
    }
    return 0;
}

namespace {

// The feeder waits on the event, not on the worker's wake-up: signal it so
// that it sees the stop at once. Whether it ended.
bool stopFeeder(WaveDevice& device) {
    device.worker.stopRequested.exchange(true);
    SetEvent(device.bufferEvent);
    return workerStop(device.worker);
}

}  // namespace

// The feeder renders nothing more; the driver plays the buffers it holds,
// waited for until each is handed back, or the length of all of them and a
// margin have passed.
void waveDrain() {
    OutputState& state = outputState();
    if (!state.wave) return;
    WaveDevice& device = *state.wave;
    if (!stopFeeder(device) || device.lostError.load() != 0) return;
    const uint64_t ringMs = uint64_t(DEVICE_BUFFERS) * uint64_t(device.framesPerBuffer) * 1000 /
                            uint64_t(device.sampleRate);
    const uint64_t deadline = systemMilliseconds() + ringMs + WAVE_DRAIN_MARGIN_MS;
    while (systemMilliseconds() < deadline &&
           !std::all_of(std::begin(device.headers), std::end(device.headers), bufferDone))
        WaitForSingleObject(device.bufferEvent, WAIT_MS);
}

void waveClose() {
    OutputState& state = outputState();
    if (!state.wave) return;
    WaveDevice& device = *state.wave;
    stopFeeder(device);
    state.framesSubmitted = device.worker.framesSubmitted.load();
    state.wave.reset();
}

bool waveLost(char* reason, int reasonSize) {
    WaveDevice& device = *outputState().wave;
    return waveDeviceLost(device.lostError.load(), device.stall, device.worker.paused.load(), reason, reasonSize);
}

void waveAbandon(uint64_t* position, uint64_t* framesRendered) {
    OutputState& state = outputState();
    if (!state.wave) return;
    WaveDevice& device = *state.wave;
    *position = wavePosition();
    *framesRendered = device.worker.framesSubmitted.load();
    device.worker.stopRequested.exchange(true);
    SetEvent(device.bufferEvent);
    workerStop(device.worker, ABANDON_WAIT_MS);
    device.lost = true;
    ++lostDevicesHeld;
    releaseApart(std::move(state.wave));
}

void wavePause(int on) {
    WaveDevice& device = *outputState().wave;
    if (on) {
        device.pausePosition = wavePosition();
        device.worker.paused = true;
    } else {
        // The clock goes on from the paused frame, and the driver has its
        // full time to take sound again.
        const uint64_t now = outputTickCount();
        heardClockNote(device.heard, device.pausePosition, now);
        stallWatchStart(device.stall, now);
        device.worker.paused = false;
    }
    SetEvent(device.bufferEvent);
}

uint64_t wavePosition() {
    WaveDevice& device = *outputState().wave;
    if (device.worker.paused.load()) return device.pausePosition;
    return heardClockPosition(device.heard, outputTickCount(), device.sampleRate,
                              device.worker.framesSubmitted.load());
}

uint64_t waveFramesSubmitted() { return outputState().wave->worker.framesSubmitted.load(); }

uint64_t wavePasses() { return outputState().wave->worker.passes.load(); }

}  // namespace kov
