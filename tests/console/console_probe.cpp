// Drives the console layer on a real terminal for the tmux test: opens the
// full screen, draws the probe frame after every key and every resize, and
// after closing prints the keys it read. Ends on 'q', after 20 seconds, or on
// a break (Ctrl+C, SIGTERM). Writes its process id to $PROBE_PID_FILE.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "console/console.h"
#include "probe_frame.h"

int main(int argc, char** argv) {
    using namespace kov;
    const bool keyboardOnly = argc > 1 && std::strcmp(argv[1], "keyboard") == 0;
    if (consoleOpen(keyboardOnly ? -1 : 25) != 0) {
        std::printf("open failed\n");
        return 1;
    }
    if (!keyboardOnly) {
        setWindowTitle("KOV - probe \x82");
        int set[16] = {};
        PaletteColor colors[16];
        set[4] = 1;  // red
        colors[4] = PaletteColor{63, 0, 32};
        applyPalette(set, colors);
    }
    if (const char* pidFile = std::getenv("PROBE_PID_FILE")) {
        if (std::FILE* file = std::fopen(pidFile, "w")) {
            std::fprintf(file, "%d", static_cast<int>(getpid()));
            std::fclose(file);
        }
    }
    std::vector<int> keys;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool quit = false;
    while (!quit && !consoleBreakRequested() && std::chrono::steady_clock::now() < end) {
        for (int key = readKey(); key != 0; key = readKey()) {
            keys.push_back(key);
            if (key == 'q') quit = true;
            if (key == 'e') std::exit(3);  // an error path that never calls consoleClose
            if (key == 'z') setScreenLines(currentScreenLines() < 50 ? 50 : 25);
            if (key == 's') {
                // What a shell escape does: the user's screen while a child runs.
                consoleSuspend();
                std::printf("suspended %d\n", screenIsActive() ? 1 : 0);
                std::fflush(stdout);
                consoleResume();
            }
        }
        if (screenIsActive()) {
            CellFrame* frame = beginFrame();
            drawProbeFrame(frame, keys);
            flushFrame();
        }
        idleWait(30);
    }
    consoleClose();
    std::printf("keys:");
    for (int key : keys) std::printf(" %d", key);
    std::printf("\nbreak %d lines %d\n", consoleBreakRequested() ? 1 : 0, currentScreenLines());
    return 0;
}
