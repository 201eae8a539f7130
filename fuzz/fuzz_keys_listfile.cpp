// Two readers of outside text in one program: the key decoder (the bytes a
// terminal sends) and the list-file reader (names and patterns, one a line).
//
// The first byte splits the rest: the key part, then the list file. The key
// part is read from both ends: its front gives the bytes that arrive, its
// back one control byte per arrival, the low nibble a burst length (0..15
// bytes) and the high nibble a pause before it (0..60 ms), so that both
// whole sequences and ones cut by the Escape wait are seen.
//
// The list is read (through the list-file reader's line loop) in a scratch
// directory holding a few module names, so that names, patterns and default
// extensions find something. The program returns to its own directory after
// each input: the fuzzer writes its corpus and findings by relative paths.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/playlist.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/key_decode.h"

namespace {

using namespace kov;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "keys and list files: %s\n", what);
    std::abort();
}

bool isKeyCode(int key) {
    return key == 8 || key == 9 || key == KEY_ENTER || key == KEY_ESCAPE || key == KEY_SUSPEND ||
           (key >= 32 && key <= 126) ||
           (key >= KEY_UP && key <= KEY_END) || (key >= KEY_F1 && key <= KEY_F12);
}

void checkDecoder(const KeyDecoder& decoder, uint64_t now) {
    if (decoder.count < 0 || decoder.count > KEY_DECODER_CAPACITY) fail("decoder byte count");
    const int wait = keyDecoderWaitMs(&decoder, now);
    if (wait < -1 || wait > ESCAPE_WAIT_MS) fail("escape wait");
}

// Takes every key that is complete; each key uses at least one byte.
void drainKeys(KeyDecoder* decoder, uint64_t now, long* bytesLeft) {
    while (true) {
        bool ctrlC = true;
        const int key = keyDecoderNext(decoder, now, &ctrlC);
        checkDecoder(*decoder, now);
        if (key == 0) {
            if (ctrlC) fail("Ctrl+C without a key");
            return;
        }
        if (!isKeyCode(key)) fail("key code");
        if (ctrlC && key != KEY_ESCAPE) fail("Ctrl+C as a key other than Escape");
        if (--*bytesLeft < 0) fail("more keys than bytes");
    }
}

void decodeKeys(const uint8_t* data, size_t size) {
    KeyDecoder decoder;
    keyDecoderReset(&decoder);
    uint64_t now = 1000;
    size_t front = 0, back = size;
    long bytesFed = 0;
    while (front < back) {
        const uint8_t control = data[--back];
        now += uint64_t(control >> 4) * 4;
        size_t burst = control & 15;
        if (burst > back - front) burst = back - front;
        // What the terminal layer does: never more than the decoder has room for.
        const int room = keyDecoderRoom(&decoder);
        const int fed = int(burst) < room ? int(burst) : room;
        keyDecoderFeed(&decoder, data + front, int(burst), now);
        front += burst;
        bytesFed += fed;
        checkDecoder(decoder, now);
        drainKeys(&decoder, now, &bytesFed);
    }
    // Nothing more arrives: once the Escape wait has passed, every sequence is decided.
    now += ESCAPE_WAIT_MS;
    drainKeys(&decoder, now, &bytesFed);
    if (keyDecoderWaitMs(&decoder, now) != -1) fail("bytes left undecided after the wait");
}

std::string scratchDirectory;
int startDirectory = -1;  // descriptor of the directory the program started in

void removeScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchDirectory, ignored);
}

void makeScratchDirectory() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kov-fuzz-list-XXXXXX";
    if (!mkdtemp(pattern.data())) fail("no scratch directory");
    scratchDirectory = pattern;
    for (const char* name : {"song.mod", "SONG.S3M", "Tune.669", "tune", "a b.far", "sub/deep.mtm"}) {
        std::string path = scratchDirectory + "/" + name;
        if (std::strchr(name, '/')) mkdir((scratchDirectory + "/sub").c_str(), 0700);
        if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
    }
    startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startDirectory < 0) fail("cannot keep the start directory");
    std::atexit(removeScratchDirectory);
}

// A name that leaves the scratch directory (from the root, or up through
// "..") would have a folder walked through the machine's own file tree, which
// tests nothing of the list reader and takes minutes.
bool leavesScratch(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find("..") != std::string_view::npos) return true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '/' && text[i] != '~') continue;
        if (i == 0 || std::strchr(" \t\r\n;@\"'", text[i - 1]) != nullptr) return true;
    }
    return false;
}

void readList(const uint8_t* data, size_t size) {
    if (leavesScratch(data, size)) return;
    static AppState app;
    setDefaults(&app.settings);
    app.errorLog.clear();
    const Playlist& playlist = app.playlist;
    if (size > 0) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file) fail("cannot open the list text");
        if (chdir(scratchDirectory.c_str()) != 0) fail("cannot enter the scratch directory");
        readListLines(&app, file);
        if (fchdir(startDirectory) != 0) fail("cannot return to the start directory");
        std::fclose(file);
    }
    if (playlist.count < 0 || playlist.count > playlist.capacity) fail("playlist count");
    for (int i = 0; i < playlist.count; ++i) {
        const size_t length = std::strlen(playlist.entries[i].path.c_str());
        if (length == 0 || length >= size_t(PLAYLIST_PATH_SIZE)) fail("playlist path");
        if (playlist.entries[i].extracted != 0) fail("listed file marked as extracted");
    }
    appStateFree(&app);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t rest = size - 1;
    const size_t keyBytes = rest * data[0] / 255;
    decodeKeys(data + 1, keyBytes);
    readList(data + 1 + keyBytes, rest - keyBytes);
    return 0;
}
