// The sound card output, tested without sound hardware: a private ALSA
// configuration makes "default" and a listed device ALSA's file plugin over
// the null device, which captures exactly the bytes sent to the device. The
// null device does not pace by itself; the feeder holds it to the clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "output/output.h"
#include "output/output_state.h"
#include "output/wave_devices.h"
#include "output_test_support.h"

#if KOV_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace kov::test {
namespace {

TEST(WaveHeardPosition, FramesSubmittedLessWhatTheDeviceStillHolds) {
    struct Case {
        uint64_t submitted;
        bool delayKnown;
        int64_t delay;
        uint64_t last;
        uint64_t position;
    };
    const Case cases[] = {
        {10000, true, 2500, 0, 7500},
        {10000, true, 0, 0, 10000},
        {10000, true, -40, 0, 10000},    // some plugins report a small negative delay
        {1000, true, 5000, 0, 0},        // more delay than frames: nothing heard yet
        {10000, false, 0, 0, 10000 - 8 * 918},  // delay unknown: the whole ring is still ahead
        {7000, false, 0, 0, 0},          // fewer frames than the ring
        {10000, true, 2500, 8000, 8000},  // never goes back
        {10000, false, 0, 9000, 9000},   // nor during an underrun
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.submitted << " " << c.delayKnown << " " << c.delay);
        EXPECT_EQ(waveHeardPosition(c.submitted, c.delayKnown, c.delay, 918, c.last), c.position);
    }
}

TEST(WaveHints, OnlyPcmsThatPlayAreDevices) {
    struct Case {
        WaveHint hint;
        bool device;
    };
    const Case cases[] = {
        {{"sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog\nDefault Audio Device", nullptr}, true},
        {{"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nFront output / input", nullptr}, true},
        {{"surround51:CARD=PCH,DEV=0", "HDA Intel PCH\n5.1 Surround output", "Output"}, true},
        {{"dsnoop:CARD=PCH,DEV=0", "HDA Intel PCH\nDirect sample snooping device", "Input"}, false},
        {{"pulse", "PulseAudio Sound Server", nullptr}, true},
        {{"jack", "JACK Audio Connection Kit", nullptr}, true},
        {{"null", "Discard all samples (playback) or generate zero samples (capture)", nullptr}, true},
        {{"plughw:CARD=PCH,DEV=0", nullptr, nullptr}, true},  // no description: the name says it
        {{"default", "Playback/recording through the PulseAudio Sound Server", nullptr}, false},  // -c0
        {{"lavrate", "Rate Converter Plugin Using Libav/FFmpeg Library", nullptr}, false},
        {{"samplerate_best", "Rate Converter Plugin Using Samplerate Library", nullptr}, false},
        {{"speexrate_medium", "Rate Converter Plugin Using Speex Resampler", nullptr}, false},
        {{"upmix", "Plugin for channel upmix (4,6,8)", nullptr}, false},
        {{"vdownmix", "Plugin for channel downmix (stereo) with a simple spacialization", nullptr}, false},
        {{"upmixer", "a device whose name only starts like a converter", nullptr}, true},
        {{nullptr, "no name", nullptr}, false},
        {{"", "empty name", nullptr}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.name ? c.hint.name : "(null)");
        EXPECT_EQ(waveHintIsDevice(c.hint), c.device);
    }
}

TEST(WaveHints, DescriptionLinesAreJoinedOnOneLine) {
    struct Case {
        const char* description;
        const char* line;
    };
    const Case cases[] = {
        {"HDA Intel PCH, ALC892 Analog\nFront output / input", "HDA Intel PCH, ALC892 Analog, Front output / input"},
        {"Broken \nsecond line", "Broken, second line"},
        {"  padded  \r\n\n  twice \n", "padded, twice"},
        {"one line only", "one line only"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        char text[128];
        waveHintDescription(c.description, text, sizeof text);
        EXPECT_STREQ(text, c.line);
    }
    char small[8];
    waveHintDescription("a long description", small, sizeof small);
    EXPECT_STREQ(small, "a long ");
}

#if KOV_HAVE_ALSA

// Set up once per process, before anything asks ALSA for its configuration,
// so no test of this program can reach a real sound card.
struct AlsaTestConfig : ::testing::Environment {
    static inline ScratchDir* dir = nullptr;

    void SetUp() override {
        dir = new ScratchDir;
        const std::string config = *dir / "asound.conf";
        FILE* file = std::fopen(config.c_str(), "we");
        ASSERT_NE(file, nullptr);
        std::fprintf(file,
                     "<%s/alsa.conf>\n"
                     "pcm.!default { type file slave.pcm \"null\" file \"%s\" format \"raw\" }\n"
                     "pcm.kov_capture { type file slave.pcm \"null\" file \"%s\" format \"raw\"\n"
                     "  hint { show on description \"KOV capture device, a description longer than"
                     " one line\nof the device list\" } }\n"
                     "pcm.kov_broken { type plug slave.pcm \"kov_nowhere\"\n"
                     "  hint { show on description \"Broken \nsecond line\" } }\n"
                     // A stand-in for a library that prints on the standard
                     // error stream by itself, as JACK's does.
                     "pcm.kov_noisy { type file slave.pcm \"null\" format \"raw\"\n"
                     "  file \"|echo library noise >&2; cat >/dev/null\"\n"
                     "  hint { show on description \"Noisy\" } }\n"
                     "pcm.kov_pipe { type file slave.pcm \"null\" file \"%s\" format \"raw\"\n"
                     "  hint { show on description \"KOV pipe\" } }\n",
                     snd_config_topdir(), (*dir / "default.raw").c_str(),
                     (*dir / "capture.raw").c_str(), (*dir / "sound.fifo").c_str());
        std::fclose(file);
        ASSERT_EQ(mkfifo((*dir / "sound.fifo").c_str(), 0600), 0);
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }

    void TearDown() override {
        delete dir;
        dir = nullptr;
    }
};

const auto* const alsaTestConfig = ::testing::AddGlobalTestEnvironment(new AlsaTestConfig);

std::string capturePath(const char* name) { return *AlsaTestConfig::dir / name; }

int deviceIndex(const char* pcmName) {
    const int count = waveDeviceCount();
    for (int i = 0; i < count; ++i) {
        char name[256];
        if (waveDevicePcmName(i, name, sizeof name) == 0 && std::string(name) == pcmName) return i;
    }
    return -1;
}

struct Format {
    int sampleRate, channels, bits;
};

void PrintTo(const Format& f, std::ostream* os) {
    *os << f.sampleRate << "Hz_" << f.channels << "ch_" << f.bits << "bit";
}

class WaveAlsa : public OutputTest {
protected:
    char message[256] = "";
    int framesPerBuffer = 0;

    void SetUp() override {
        OutputTest::SetUp();
        // The null device never waits: a real-time thread spinning on it would starve the machine.
        outputSetRaisePriorityForTest(false);
        std::remove(capturePath("default.raw").c_str());
        std::remove(capturePath("capture.raw").c_str());
    }

    int open(int deviceNumber, Format format = {44100, 2, 16}) {
        resetPattern(format.channels * format.bits / 8);
        OutputParams params;
        params.sampleRate = format.sampleRate;
        params.channels = format.channels;
        params.bits = format.bits;
        params.deviceNumber = deviceNumber;
        const int result = openOutput(params, patternFill, nullptr, message, sizeof message);
        framesPerBuffer = outputState().framesPerBuffer;
        return result;
    }

    bool waitForBuffers(int buffers) {
        const uint64_t frames = uint64_t(buffers) * uint64_t(framesPerBuffer);
        return waitUntil([&] { return outputFramesSubmitted() >= frames; });
    }

    // What the same fill callback writes into a WAV file for that many frames.
    std::vector<uint8_t> wavReference(uint64_t frames, Format format) {
        ScratchDir wavDir;
        const std::string path = wavDir / "reference.wav";
        resetPattern(format.channels * format.bits / 8);
        OutputParams params;
        params.sampleRate = format.sampleRate;
        params.channels = format.channels;
        params.bits = format.bits;
        params.wavPath = path.c_str();
        char wavMessage[256];
        if (openOutput(params, patternFill, nullptr, wavMessage, sizeof wavMessage) != 0 ||
            beginWavFile(path.c_str(), wavMessage, sizeof wavMessage) != 0)
            return {};
        while (frames > 0) {
            const int n = int(std::min<uint64_t>(frames, 1 << 20));
            if (renderToWavFile(n) != 0) return {};
            frames -= uint64_t(n);
        }
        if (closeOutput() != 0) return {};
        std::vector<uint8_t> bytes = readBytes(path);
        bytes.erase(bytes.begin(), bytes.begin() + 44);
        return bytes;
    }
};

class WaveAlsaFormats : public WaveAlsa, public ::testing::WithParamInterface<Format> {};

TEST_P(WaveAlsaFormats, DeviceReceivesExactlyWhatTheFillCallbackWrites) {
    const Format format = GetParam();
    ASSERT_EQ(open(0, format), 0) << message;
    EXPECT_STREQ(outputDeviceName(), "ALSA");
    ASSERT_TRUE(waitForBuffers(24));
    const uint64_t position = outputPosition();
    EXPECT_GT(position, 0u);
    EXPECT_LE(position, outputFramesSubmitted());
    const uint64_t beforeClose = outputFramesSubmitted();
    ASSERT_EQ(closeOutput(), 0);
    EXPECT_EQ(outputWorkersRunning(), 0);
    const uint64_t frames = outputPosition();  // what the device had taken when it closed
    EXPECT_GE(frames, beforeClose);

    const std::vector<uint8_t> captured = readBytes(capturePath("default.raw"));
    const int bytesPerFrame = format.channels * format.bits / 8;
    ASSERT_EQ(captured.size(), frames * uint64_t(bytesPerFrame));
    EXPECT_TRUE(captured == wavReference(frames, format));
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveAlsaFormats,
                         ::testing::Values(Format{44100, 2, 16}, Format{22050, 1, 8}));

TEST_F(WaveAlsa, DeviceListComesFromAlsaHintsThatOpen) {
    const int count = waveDeviceCount();
    const int capture = deviceIndex("kov_capture");
    ASSERT_GE(capture, 0);
    EXPECT_GE(deviceIndex("kov_pipe"), 0);   // opening it waits for nobody
    EXPECT_EQ(deviceIndex("kov_broken"), -1);  // listed by the system, but its slave does not exist
    EXPECT_EQ(deviceIndex("default"), -1);     // that is device 0, not numbered again
    char name[64];
    char text[128];
    ASSERT_EQ(waveDeviceDescribe(capture, name, sizeof name, text, sizeof text), 0);
    EXPECT_STREQ(name, "kov_capture");
    EXPECT_STREQ(text, "KOV capture device, a description longer than one line, of the device list");
    EXPECT_EQ(waveDeviceDescribe(count, name, sizeof name, text, sizeof text), -1);
    EXPECT_EQ(waveDevicePcmName(count, text, sizeof text), -1);
    ASSERT_EQ(waveDevicePcmName(-1, text, sizeof text), 0);
    EXPECT_STREQ(text, "default");
    ASSERT_EQ(waveDeviceDescribe(-1, name, sizeof name, text, sizeof text), 0);
    EXPECT_STREQ(name, "default");
}

TEST_F(WaveAlsa, DeviceNumberOpensThatDeviceOfTheList) {
    ASSERT_EQ(open(deviceIndex("kov_capture") + 1), 0) << message;
    ASSERT_TRUE(waitForBuffers(8));
    ASSERT_EQ(closeOutput(), 0);
    EXPECT_EQ(readBytes(capturePath("capture.raw")).size(), outputPosition() * 4);
    EXPECT_TRUE(readBytes(capturePath("default.raw")).empty());
}

// The close at the playlist's end: the feeder renders no more, and the device
// gets every frame that was rendered, in order, before it closes.
TEST_F(WaveAlsa, ClosingWhenPlayedHandsTheDeviceEveryRenderedFrame) {
    ASSERT_EQ(open(0), 0) << message;
    ASSERT_TRUE(waitForBuffers(12));
    ASSERT_EQ(closeOutputWhenPlayed(), 0);
    EXPECT_EQ(outputWorkersRunning(), 0);
    const uint64_t rendered = patternBytes.load();
    const std::vector<uint8_t> captured = readBytes(capturePath("default.raw"));
    EXPECT_EQ(captured.size(), rendered);
    EXPECT_EQ(captured.size(), outputPosition() * 4);
    EXPECT_TRUE(captured == patternBytesFrom(0, size_t(rendered)));
}

// Catches what reaches file descriptor 2 while it lives.
struct StderrCapture {
    ScratchDir dir;
    std::string path = dir / "stderr.txt";
    int saved = dup(2);
    StderrCapture() {
        std::fflush(stderr);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, 2);
        close(file);
    }
    std::string finish() {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        const std::vector<uint8_t> bytes = readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(WaveAlsa, DeviceThatCannotOpenFallsBackQuietlyToTheSilentDevice) {
    struct Case {
        int deviceNumber;
        int error;
        std::string reason;
    };
    const Case cases[] = {
        {waveDeviceCount() + 1, ENODEV, "No such device"},  // past the end of the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceNumber);
        StderrCapture capture;
        const int result = open(c.deviceNumber);
        EXPECT_EQ(capture.finish(), "");  // ALSA's own diagnostics would tear up the screen
        EXPECT_EQ(result, 1);
        EXPECT_EQ(std::string(message),
                  "No wave output device available (error " + std::to_string(c.error) + ": " + c.reason + ")");
        EXPECT_STREQ(outputDeviceName(), "No sound");
        EXPECT_EQ(closeOutput(), 0);
    }
}

TEST_F(WaveAlsa, LibraryNoiseStaysOffTheScreen) {
    StderrCapture capture;
    char name[64];
    char text[128];
    EXPECT_GE(waveDeviceCount(), 1);
    EXPECT_EQ(waveDeviceDescribe(-1, name, sizeof name, text, sizeof text), 0);
    ASSERT_EQ(open(deviceIndex("kov_noisy") + 1), 0) << message;
    ASSERT_TRUE(waitForBuffers(8));
    ASSERT_EQ(closeOutput(), 0);
    EXPECT_EQ(capture.finish(), "");
}

TEST_F(WaveAlsa, PauseHoldsThePositionAndLosesNoBuffer) {
    const Format format{44100, 2, 16};
    ASSERT_EQ(open(0, format), 0) << message;
    ASSERT_TRUE(waitForBuffers(12));
    pauseOutput(1);
    pauseOutput(1);
    const uint64_t position = outputPosition();
    ASSERT_TRUE(waitForPasses(2));  // a write already under way may still finish
    const uint64_t submitted = outputFramesSubmitted();
    const int calls = fillCalls.load();
    ASSERT_TRUE(waitForPasses(3));
    EXPECT_EQ(outputPosition(), position);
    EXPECT_EQ(outputFramesSubmitted(), submitted);
    EXPECT_EQ(fillCalls.load(), calls);

    pauseOutput(0);
    ASSERT_TRUE(waitUntil([&] { return outputFramesSubmitted() >= submitted + 12 * uint64_t(framesPerBuffer); }));
    EXPECT_GE(outputPosition(), position);
    ASSERT_EQ(closeOutput(), 0);
    const uint64_t frames = outputPosition();
    const std::vector<uint8_t> captured = readBytes(capturePath("default.raw"));
    ASSERT_EQ(captured.size(), frames * 4);
    EXPECT_TRUE(captured == wavReference(frames, format));
}

// The null device takes sound as fast as it comes; the clock holds it to
// the speed of the music.
TEST_F(WaveAlsa, ADeviceFasterThanRealTimeIsHeldToTheClock) {
    ASSERT_EQ(open(deviceIndex("kov_capture") + 1), 0) << message;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const uint64_t taken = outputFramesSubmitted();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(taken, 0u);
    EXPECT_LE(double(taken), 1.5 * seconds * 44100) << taken << " frames in " << seconds << " s";
    ASSERT_EQ(closeOutput(), 0);
}

// The clock given to the output layer by a test, in milliseconds.
std::atomic<uint64_t> fakeNow{1000000};
uint64_t fakeTicks() { return fakeNow.load(); }

// The clock does not run while the program is stopped: a device that was
// fed a ring before the stop gets one more ring after it, never the frames
// of the whole time it stood.
TEST_F(WaveAlsa, AfterAStopTheDeviceIsNotFedTheTimeItStood) {
    outputSetTickSourceForTest(fakeTicks);
    ASSERT_EQ(open(deviceIndex("kov_capture") + 1), 0) << message;
    const uint64_t ring = 8 * uint64_t(framesPerBuffer);
    ASSERT_TRUE(waitUntil([&] { return outputFramesSubmitted() == ring; }));
    fakeNow += 10000;
    ASSERT_TRUE(waitUntil([&] { return outputFramesSubmitted() == 2 * ring; }));
    ASSERT_TRUE(waitForPasses(5));
    EXPECT_EQ(outputFramesSubmitted(), 2 * ring);
    ASSERT_EQ(closeOutput(), 0);
}

// A sound device behind a pipe: the device takes sound only while the
// pipe is drained, as a sound server that goes away and comes back.
struct PipeDevice {
    int reader = ::open(capturePath("sound.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::atomic<bool> draining{true};
    std::atomic<bool> finished{false};
    std::thread drain{[this] {
        char bytes[65536];
        while (!finished.load()) {
            if (draining.load() && read(reader, bytes, sizeof bytes) > 0) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }};
    // After the output is closed: lets a feeder stuck in its write end.
    ~PipeDevice() {
        draining = true;
        EXPECT_TRUE(waitUntil([] { return outputWorkersRunning() == 0; }));
        finished = true;
        drain.join();
        close(reader);
    }
};

// A device that stops taking sound is given up; the silent device goes on
// from the frame being heard, with every frame rendered counted once.
TEST_F(WaveAlsa, ADeviceThatStopsTakingSoundIsLostAndTheSilentDeviceGoesOn) {
    PipeDevice pipe;
    ASSERT_GE(pipe.reader, 0);
    ASSERT_EQ(open(deviceIndex("kov_pipe") + 1), 0) << message;
    ASSERT_TRUE(waitForBuffers(16));
    EXPECT_EQ(outputCheckDevice(message, sizeof message), 0);
    pipe.draining = false;
    uint64_t before = 0;
    int result = 0;
    EXPECT_TRUE(waitUntil([&] {
        before = outputPosition();
        result = outputCheckDevice(message, sizeof message);
        return result != 0;
    }));
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(message, "device lost (no sound taken for 2 seconds), continuing without sound");
    EXPECT_STREQ(outputDeviceName(), "No sound");
    const uint64_t after = outputPosition();
    EXPECT_GE(after, before);
    EXPECT_LT(after, before + 44100 / 5) << "the clock runs on from where it was";
    const uint64_t submitted = outputFramesSubmitted();
    EXPECT_TRUE(waitUntil([&] { return outputFramesSubmitted() > submitted && outputPosition() > after; }));
    // Every frame rendered, by the lost device or the silent one, is counted once.
    EXPECT_TRUE(waitUntil([] { return outputFramesSubmitted() * 4 == patternBytes.load(); }));
    EXPECT_EQ(outputCheckDevice(message, sizeof message), 0);

    // The next module tries the device again: back, it plays on from there.
    pipe.draining = true;
    const uint64_t silentAt = outputPosition();
    EXPECT_EQ(outputRetryDevice(), 1);
    EXPECT_STREQ(outputDeviceName(), "ALSA");
    EXPECT_GE(outputPosition(), silentAt);
    const uint64_t retried = outputFramesSubmitted();
    EXPECT_TRUE(waitUntil([&] { return outputFramesSubmitted() > retried + 8 * uint64_t(framesPerBuffer); }));
    EXPECT_EQ(outputCheckDevice(message, sizeof message), 0);
    closeOutput();
}

// Two seconds without sound taken make a loss, counted only while the
// program runs: a stop (Ctrl+Z, SIGSTOP) stops the feeder too and is no
// loss.
TEST_F(WaveAlsa, ALossIsTwoSecondsWithoutSoundWhileTheProgramRuns) {
    outputSetTickSourceForTest(fakeTicks);
    PipeDevice pipe;
    ASSERT_GE(pipe.reader, 0);
    ASSERT_EQ(open(deviceIndex("kov_pipe") + 1), 0) << message;
    pipe.draining = false;
    // The clock runs until the pipe is full and the feeder waits in its write.
    uint64_t last = 0;
    for (int still = 0; still < 25; fakeNow += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t now = outputFramesSubmitted();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    fakeNow += 60000;  // stopped for a minute
    EXPECT_EQ(outputCheckDevice(message, sizeof message), 0) << message;
    for (int waited = 100; waited < 2000; waited += 100) {
        fakeNow += 100;
        ASSERT_EQ(outputCheckDevice(message, sizeof message), 0) << waited << " ms";
    }
    fakeNow += 100;
    EXPECT_EQ(outputCheckDevice(message, sizeof message), 1);
    EXPECT_STREQ(outputDeviceName(), "No sound");
    closeOutput();
}

TEST_F(WaveAlsa, CloseWhilePausedEndsTheFeeder) {
    ASSERT_EQ(open(0), 0) << message;
    ASSERT_TRUE(waitForBuffers(8));
    pauseOutput(1);
    ASSERT_TRUE(waitForPasses(2));
    ASSERT_EQ(closeOutput(), 0);
    EXPECT_EQ(outputWorkersRunning(), 0);
    EXPECT_STREQ(outputDeviceName(), "");
}

#else  // built without ALSA

TEST(WaveWithoutAlsa, NoDevicesAndEveryOpenFallsBack) {
    outputResetForTest();
    EXPECT_EQ(waveDeviceCount(), 0);
    char message[256];
    OutputParams params;
    EXPECT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 1);
    EXPECT_EQ(std::string(message), "No wave output device available (error " + std::to_string(ENODEV) +
                                       ": built without sound card support)");
    EXPECT_STREQ(outputDeviceName(), "No sound");
    outputResetForTest();
}

#endif

}  // namespace
}  // namespace kov::test
