// Runs the program as a user runs it, in a scratch directory that is also its
// HOME: no KOV variable, no configuration of the user's, no terminal (a new
// session has none, so the full screen cannot open), and an ALSA
// configuration without devices, so that nothing is ever heard. The shell of
// the D key and of -w is /bin/sh.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/scratch.h"

namespace kov::testing {

struct ProgramRun {
    int exitCode;
    std::string output;
    double seconds;
};

// Files of the scratch directory as bytes.
inline std::string writeBytes(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

inline uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// wrapper, when given, is a command that runs the program (timeout ...).
inline std::string kovCommand(const ScratchDir& dir, const std::string& arguments,
                              const std::string& wrapper = "") {
    const std::string alsa = dir / ".kov-test-asound.conf";
    std::ofstream(alsa, std::ios::app).flush();
    return "cd '" + dir.path() + "' && env -u KOV -u XDG_CONFIG_HOME HOME='" + dir.path() +
           "' ALSA_CONFIG_PATH='" + alsa + "' SHELL=/bin/sh setsid -w " + wrapper + (wrapper.empty() ? "" : " ") + KOV_BINARY_DIR "/kov " + arguments;
}

inline ProgramRun runKov(const ScratchDir& dir, const std::string& arguments, const std::string& wrapper = "") {
    const std::string command = kovCommand(dir, arguments, wrapper) + " 2>&1 </dev/null";
    ProgramRun run{-1, "", 0.0};
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace kov::testing
