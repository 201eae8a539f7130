// The sound card output through ALSA. Device 0 is "default" (on desktops it
// reaches the sound server); devices 1..n are the output PCMs that ALSA's
// device hints list, in their order. A feeder thread keeps a ring of 8 periods
// of framesPerBuffer frames filled, never faster than the clock allows; frames
// written minus the device's delay say what is being heard. A device that
// fails for good or takes no sound for two seconds is reported lost, and the
// output layer goes on without it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/fixed_text.h"
#include "output/output_state.h"
#include "output/wave_devices.h"
#include "output/worker.h"

#if KOV_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kov {

const char WAVE_DEVICE_NAME[] = "ALSA";

constexpr int RING_BUFFERS = 8;

uint64_t waveHeardPosition(uint64_t submitted, bool delayKnown, int64_t delay, int framesPerBuffer,
                           uint64_t lastPosition) {
    const uint64_t behind = delayKnown ? uint64_t(std::max<int64_t>(delay, 0))
                                       : uint64_t(RING_BUFFERS) * uint64_t(framesPerBuffer);
    const uint64_t position = submitted - std::min(behind, submitted);
    // The feeder's count and the device's delay are read at slightly different
    // moments, and a delay is unknown during an underrun: the heard position never goes back.
    return std::max(position, lastPosition);
}

#if KOV_HAVE_ALSA

namespace {

constexpr int WAIT_MS = 50;
constexpr int PACE_WAIT_MS = 10;
constexpr uint64_t PACE_ROOM_PERCENT = 101;  // 1 % more than the clock, for a sound card whose clock runs fast
constexpr int ABANDON_WAIT_MS = 200;

// ALSA prints its diagnostics on stderr, where they would tear up the player screen.
void quietErrorHandler(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietErrorHandler); });
}

// The libraries behind some PCMs (JACK's, for one) print straight to the
// standard error stream, past ALSA's handler. While they are listed, opened
// or closed, that stream goes nowhere. Only the main thread opens and closes
// devices, and no other thread of ours prints meanwhile.
struct QuietStderr {
    int saved = -1;
    QuietStderr() {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0) dup2(null, 2);
        close(null);
    }
    ~QuietStderr() {
        if (saved < 0) return;
        dup2(saved, 2);
        close(saved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

// Calls visit(hint) for every PCM the system lists; stops when it returns false.
template <typename Visit>
void forEachHint(Visit visit) {
    silenceAlsa();
    QuietStderr quiet;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        const bool keepGoing = visit(WaveHint{name, description, direction});
        std::free(name);
        std::free(description);
        std::free(direction);
        if (!keepGoing) break;
    }
    snd_device_name_free_hint(hints);
}

struct ListedDevice {
    std::string name;
    std::string description;
};

// Whether each PCM opens for playing. Each is opened without blocking in a
// child process of its own, all at once: a plugin whose server never answers
// or whose library prints holds up nothing, and whatever is still trying
// after PROBE_WAIT_MS is taken as unable to play. A device that is only busy
// (in use by another program) can play later, so it counts.
constexpr int PROBE_WAIT_MS = 1500;
constexpr int PROBE_POLL_MS = 5;

std::vector<bool> probeDevices(const std::vector<ListedDevice>& devices) {
    std::vector<pid_t> children(devices.size(), -1);
    std::vector<bool> plays(devices.size(), false);
    std::fflush(nullptr);
    for (size_t i = 0; i < devices.size(); ++i) {
        children[i] = fork();
        if (children[i] != 0) continue;
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        snd_pcm_t* pcm = nullptr;
        const int result = snd_pcm_open(&pcm, devices[i].name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (result == 0) snd_pcm_close(pcm);
        _exit(result == 0 || result == -EBUSY ? 0 : 1);
    }
    size_t waiting = 0;
    for (pid_t child : children) waiting += child > 0 ? 1 : 0;
    for (int waited = 0; waiting > 0 && waited < PROBE_WAIT_MS; waited += PROBE_POLL_MS) {
        for (size_t i = 0; i < children.size(); ++i) {
            int status = 0;
            if (children[i] <= 0 || waitpid(children[i], &status, WNOHANG) != children[i]) continue;
            plays[i] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            children[i] = -1;
            --waiting;
        }
        if (waiting > 0) usleep(PROBE_POLL_MS * 1000);
    }
    for (pid_t child : children) {
        if (child <= 0) continue;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return plays;
}

// The devices that get numbers for -c: the hints that are devices and that
// open. Probed once per run, so that the numbers of the help screen and of
// every later open are the same.
const std::vector<ListedDevice>& listedDevices() {
    static std::vector<ListedDevice> devices;
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<ListedDevice> candidates;
        forEachHint([&candidates](const WaveHint& hint) {
            if (waveHintIsDevice(hint))
                candidates.push_back({hint.name, hint.description ? hint.description : ""});
            return true;
        });
        const std::vector<bool> plays = probeDevices(candidates);
        for (size_t i = 0; i < candidates.size(); ++i)
            if (plays[i]) devices.push_back(std::move(candidates[i]));
    });
    return devices;
}

// The description of the "default" hint, when the system lists one.
void defaultDescription(char* text, int textSize) {
    copyText(text, size_t(textSize), "");
    forEachHint([&](const WaveHint& hint) {
        if (!hint.name || !hint.description || std::strcmp(hint.name, WAVE_DEFAULT_PCM) != 0) return true;
        waveHintDescription(hint.description, text, size_t(textSize));
        return false;
    });
}

}  // namespace

int waveDeviceCount() { return int(listedDevices().size()); }

int waveDeviceDescribe(int index, char* name, int nameSize, char* description, int descriptionSize) {
    if (index < 0) {
        copyText(name, size_t(nameSize), WAVE_DEFAULT_PCM);
        defaultDescription(description, descriptionSize);
        return 0;
    }
    const std::vector<ListedDevice>& devices = listedDevices();
    if (size_t(index) >= devices.size()) return -1;
    copyText(name, size_t(nameSize), devices[size_t(index)].name.c_str());
    waveHintDescription(devices[size_t(index)].description.c_str(), description, size_t(descriptionSize));
    return 0;
}

int waveDevicePcmName(int index, char* text, int textSize) {
    if (index < 0) {
        copyText(text, size_t(textSize), WAVE_DEFAULT_PCM);
        return 0;
    }
    char description[8];
    return waveDeviceDescribe(index, text, textSize, description, sizeof description);
}

struct WaveDevice {
    OutputWorker worker;
    snd_pcm_t* pcm = nullptr;
    int sampleRate = 0;
    int framesPerBuffer = 0;
    int bytesPerFrame = 0;
    snd_pcm_sframes_t roomNeeded = 0;  // free frames in the ring before a buffer is rendered
    bool canPause = false;
    bool raisePriority = true;
    std::unique_ptr<uint8_t[]> buffer;
    // Feeder only: the part of the rendered buffer not yet in the ring. A
    // buffer once rendered is always written, even across a pause.
    int pendingStart = 0;
    int pendingFrames = 0;
    // Feeder only: the clock that holds a device which takes sound faster
    // than real time to the speed of the music. paceBudget is the frames that
    // may be rendered now, in thousandths of a frame; it grows with the clock
    // (not while paused) up to one ring, so a feeder that was stopped never
    // makes up for lost time in a burst.
    uint64_t paceBudget = 0;
    uint64_t paceTick = 0;
    // What the main thread reads to tell a lost device: the frames rendered,
    // the last moment the device took sound (or was not expected to) and the
    // error that ended the feeder.
    std::atomic<uint64_t> framesRendered{0};
    StallWatch stall;
    std::atomic<int> lostError{0};
    HeardClock heard;
    uint64_t feederLastHeard = 0;  // feeder only
    // Main thread only.
    bool hardwarePaused = false;
    uint64_t pausePosition = 0;
};

namespace {

void waveDeviceRelease(WaveDevice* device) {
    if (device->pcm) {
        QuietStderr quiet;
        snd_pcm_drop(device->pcm);
        snd_pcm_close(device->pcm);
    }
    delete device;
}

// The format, a ring of 8 periods of framesPerBuffer, and the thresholds.
// 0, or a negative ALSA error.
int configurePcm(WaveDevice& device, int sampleRate, int channels, int bits) {
    snd_pcm_t* pcm = device.pcm;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    const snd_pcm_uframes_t framesPerBuffer = snd_pcm_uframes_t(device.framesPerBuffer);
    snd_pcm_uframes_t period = framesPerBuffer;
    snd_pcm_uframes_t ring = RING_BUFFERS * framesPerBuffer;
    int direction = 0;
    int err;
    if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
        (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, hw,
                                            bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm, hw, unsigned(channels))) < 0 ||
        (err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0 ||
        // Exactly the rate: the sound is rendered for it.
        (err = snd_pcm_hw_params_set_rate(pcm, hw, unsigned(sampleRate), 0)) < 0 ||
        (err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &direction)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring)) < 0 ||
        (err = snd_pcm_hw_params(pcm, hw)) < 0 ||
        (err = snd_pcm_hw_params_get_buffer_size(hw, &ring)) < 0)
        return err;
    device.canPause = snd_pcm_hw_params_can_pause(hw) == 1;

    // The ring the device granted may differ from 8 periods: render a buffer
    // as soon as a whole one fits, and start playing once the ring holds all
    // the whole buffers it can (8 normally), so the ring is primed first.
    device.roomNeeded = snd_pcm_sframes_t(std::min(framesPerBuffer, ring));
    const snd_pcm_uframes_t start =
        ring >= framesPerBuffer ? std::min<snd_pcm_uframes_t>(ring / framesPerBuffer, RING_BUFFERS) *
                                      framesPerBuffer
                                : ring;
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
        (err = snd_pcm_sw_params_set_avail_min(pcm, sw, snd_pcm_uframes_t(device.roomNeeded))) < 0 ||
        (err = snd_pcm_sw_params_set_start_threshold(pcm, sw, start)) < 0 ||
        (err = snd_pcm_sw_params(pcm, sw)) < 0)
        return err;
    return 0;
}

// After an underrun or a suspend the device is prepared again and refilled.
// A device that cannot even be prepared again is gone (unplugged, its sound
// server stopped): the feeder ends and the main thread takes over.
void feederRecover(WaveDevice& device, int err) {
    if (snd_pcm_recover(device.pcm, err, 1) < 0 && snd_pcm_prepare(device.pcm) < 0)
        device.lostError = err < 0 ? -err : EIO;
}

uint64_t ringMilliframes(const WaveDevice& device) {
    return uint64_t(RING_BUFFERS) * uint64_t(device.framesPerBuffer) * 1000;
}

// Whether the clock lets one more buffer be rendered. A sound card takes
// sound at its own pace and the budget never holds it back; a device that
// takes sound faster (the null PCM, a file) is held to the clock, like the
// silent device, so the music never runs ahead of real time.
bool feederMayRender(WaveDevice& device, uint64_t now) {
    if (now > device.paceTick)
        device.paceBudget = std::min(device.paceBudget + (now - device.paceTick) * uint64_t(device.sampleRate) *
                                                             PACE_ROOM_PERCENT / 100,
                                     ringMilliframes(device));
    device.paceTick = now;
    const uint64_t cost = uint64_t(device.framesPerBuffer) * 1000;
    if (device.paceBudget < cost) return false;
    device.paceBudget -= cost;
    return true;
}

void feederNoteHeard(WaveDevice& device) {
    snd_pcm_sframes_t delay = 0;
    const bool delayKnown = snd_pcm_delay(device.pcm, &delay) == 0;
    device.feederLastHeard = waveHeardPosition(device.worker.framesSubmitted.load(), delayKnown, delay,
                                               device.framesPerBuffer, device.feederLastHeard);
    heardClockNote(device.heard, device.feederLastHeard, outputTickCount());
}

void feederWait(WaveDevice& device) {
    const int ready = snd_pcm_wait(device.pcm, WAIT_MS);
    if (ready < 0) feederRecover(device, ready);
}

void feederRun(WaveDevice& device) {
    OutputWorker& worker = device.worker;
    if (device.raisePriority) threadRaisePriority();
    while (!worker.stopRequested.load() && device.lostError.load() == 0) {
        ++worker.passes;
        const uint64_t now = outputTickCount();
        if (worker.paused.load()) {
            device.paceTick = now;  // no budget grows while paused
            stallWatchProgress(device.stall, now);
            workerSleep(worker, WAIT_MS);
            continue;
        }
        if (device.pendingFrames == 0) {
            const snd_pcm_sframes_t room = snd_pcm_avail_update(device.pcm);
            if (room < 0) {
                feederRecover(device, int(room));
                continue;
            }
            if (room < device.roomNeeded) {
                feederWait(device);
                continue;
            }
            if (!feederMayRender(device, now)) {
                stallWatchProgress(device.stall, now);  // held back on purpose, not stalled
                workerSleep(worker, PACE_WAIT_MS);
                continue;
            }
            if (!workerRender(worker, device.buffer.get(), device.framesPerBuffer)) break;
            device.framesRendered += uint64_t(device.framesPerBuffer);
            device.pendingStart = 0;
            device.pendingFrames = device.framesPerBuffer;
        }
        const snd_pcm_sframes_t written = snd_pcm_writei(
            device.pcm, device.buffer.get() + size_t(device.pendingStart) * size_t(device.bytesPerFrame),
            snd_pcm_uframes_t(device.pendingFrames));
        if (written == -EAGAIN) {
            feederWait(device);
        } else if (written < 0) {
            // A write refused because the device was just paused is retried after the resume.
            if (!worker.paused.load()) feederRecover(device, int(written));
        } else {
            device.pendingStart += int(written);
            device.pendingFrames -= int(written);
            worker.framesSubmitted += uint64_t(written);
            if (written > 0) stallWatchProgress(device.stall, outputTickCount());
        }
        feederNoteHeard(device);
    }
}

}  // namespace

int waveOpen(int deviceNumber, char* errorText, int errorTextSize, uint64_t position, uint64_t framesSubmitted) {
    OutputState& state = outputState();
    // Opening "default" on a machine without a sound card must not print either.
    silenceAlsa();
    char name[256];
    if (waveDevicePcmName(deviceNumber <= 0 ? -1 : deviceNumber - 1, name, sizeof name) < 0)
        return ENODEV;
    std::shared_ptr<WaveDevice> device(new WaveDevice, waveDeviceRelease);
    device->sampleRate = state.sampleRate;
    device->framesPerBuffer = state.framesPerBuffer;
    device->bytesPerFrame = state.bytesPerFrame;
    device->worker.framesSubmitted = framesSubmitted;
    device->framesRendered = framesSubmitted;
    device->feederLastHeard = position;
    const uint64_t now = outputTickCount();
    heardClockStart(device->heard, position, now);
    device->paceBudget = ringMilliframes(*device);  // the ring is primed at once
    device->paceTick = now;
    stallWatchStart(device->stall, now);
    device->raisePriority = state.raisePriority;
    device->worker.fill = state.fill;
    device->worker.fillUser = state.fillUser;
    {
        QuietStderr quiet;
        int err = snd_pcm_open(&device->pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            device->pcm = nullptr;
            return -err;
        }
        err = configurePcm(*device, state.sampleRate, state.channels, state.bits);
        if (err < 0) return -err;
    }
    device->buffer.reset(new (std::nothrow)
                             uint8_t[size_t(device->framesPerBuffer) * size_t(device->bytesPerFrame)]);
    state.wave = device;
    state.kind = OUTPUT_WAVE;
    if (!device->buffer || !workerStart(device, feederRun)) {
        state.wave.reset();
        state.kind = OUTPUT_CLOSED;
        if (errorText && errorTextSize > 0) copyText(errorText, size_t(errorTextSize), "Not enough memory");
        return -1;
    }
    return 0;
}

const char* waveErrorReason(int error) { return snd_strerror(-error); }

// The feeder renders nothing more. What it rendered and had not handed over
// yet goes to the device from here, a device that has not started (a song
// shorter than the ring) is started, and the wait lasts until the device has
// nothing left to play, or the ring's length and a margin have passed.
void waveDrain() {
    OutputState& state = outputState();
    if (!state.wave) return;
    WaveDevice& device = *state.wave;
    // A feeder stuck inside the device keeps it: nothing more is asked of it.
    if (!workerStop(device.worker) || device.lostError.load() != 0) return;
    const uint64_t ringMs = uint64_t(RING_BUFFERS) * uint64_t(device.framesPerBuffer) * 1000 /
                            uint64_t(device.sampleRate);
    const uint64_t deadline = systemMilliseconds() + ringMs + WAVE_DRAIN_MARGIN_MS;
    while (device.pendingFrames > 0 && systemMilliseconds() < deadline) {
        const snd_pcm_sframes_t written = snd_pcm_writei(
            device.pcm, device.buffer.get() + size_t(device.pendingStart) * size_t(device.bytesPerFrame),
            snd_pcm_uframes_t(device.pendingFrames));
        if (written == -EAGAIN) {
            snd_pcm_wait(device.pcm, WAIT_MS);
        } else if (written < 0) {
            if (snd_pcm_recover(device.pcm, int(written), 1) < 0) return;
        } else {
            device.pendingStart += int(written);
            device.pendingFrames -= int(written);
            device.worker.framesSubmitted += uint64_t(written);
        }
    }
    if (snd_pcm_state(device.pcm) == SND_PCM_STATE_PREPARED && snd_pcm_start(device.pcm) < 0) return;
    // A ring that ran dry (an underrun) has played everything.
    while (snd_pcm_state(device.pcm) == SND_PCM_STATE_RUNNING && systemMilliseconds() < deadline) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(device.pcm, &delay) < 0 || delay <= 0) break;
        const int64_t delayMs = int64_t(delay) * 1000 / device.sampleRate + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(delayMs, PACE_WAIT_MS)));
    }
}

void waveClose() {
    OutputState& state = outputState();
    if (!state.wave) return;
    workerStop(state.wave->worker);
    state.framesSubmitted = state.wave->worker.framesSubmitted.load();
    state.wave.reset();
}

bool waveLost(char* reason, int reasonSize) {
    WaveDevice& device = *outputState().wave;
    return waveDeviceLost(device.lostError.load(), device.stall, device.worker.paused.load(), reason, reasonSize);
}

void waveAbandon(uint64_t* position, uint64_t* framesRendered) {
    OutputState& state = outputState();
    if (!state.wave) return;
    *position = wavePosition();
    *framesRendered = state.wave->framesRendered.load();
    // A feeder stuck inside the device is not waited for long: it keeps the
    // device and lets it go if it ever returns.
    workerStop(state.wave->worker, ABANDON_WAIT_MS);
    state.wave.reset();
}

uint64_t wavePosition() {
    WaveDevice& device = *outputState().wave;
    if (device.worker.paused.load()) return device.pausePosition;
    return heardClockPosition(device.heard, outputTickCount(), device.sampleRate,
                              device.worker.framesSubmitted.load());
}

void wavePause(int on) {
    WaveDevice& device = *outputState().wave;
    if (on) {
        device.pausePosition = wavePosition();
        device.worker.paused = true;
        // A device that cannot pause, or has not started yet, is paused by
        // holding the feeder: what is in the ring still plays out.
        if (device.canPause && snd_pcm_state(device.pcm) == SND_PCM_STATE_RUNNING)
            device.hardwarePaused = snd_pcm_pause(device.pcm, 1) == 0;
    } else {
        if (device.hardwarePaused) snd_pcm_pause(device.pcm, 0);
        device.hardwarePaused = false;
        // The clock goes on from the paused frame, not from before the pause,
        // and the device has its full time to take sound again.
        const uint64_t now = outputTickCount();
        heardClockNote(device.heard, device.pausePosition, now);
        stallWatchStart(device.stall, now);
        device.worker.paused = false;
        workerWake(device.worker);
    }
}

uint64_t waveFramesSubmitted() { return outputState().wave->worker.framesSubmitted.load(); }

uint64_t wavePasses() { return outputState().wave->worker.passes.load(); }

#else  // built without ALSA: no devices, and opening always falls back to the silent device

struct WaveDevice {};

int waveDeviceCount() { return 0; }

int waveDeviceDescribe(int, char*, int, char*, int) { return -1; }

int waveDevicePcmName(int, char*, int) { return -1; }

int waveOpen(int, char*, int, uint64_t, uint64_t) { return ENODEV; }

void waveClose() {}

void waveDrain() {}

const char* waveErrorReason(int) { return "built without sound card support"; }

bool waveLost(char*, int) { return false; }

void waveAbandon(uint64_t*, uint64_t*) {}

void wavePause(int) {}

uint64_t wavePosition() { return 0; }

uint64_t waveFramesSubmitted() { return 0; }

uint64_t wavePasses() { return 0; }

#endif

}  // namespace kov
