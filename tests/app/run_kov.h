// Runs the program as a user runs it, in a scratch directory that is also its
// HOME: no KOV variable, no configuration of the user's, no terminal (a new
// session has none, so the full screen cannot open), and an ALSA
// configuration without devices, so that nothing is ever heard. The shell of
// the D key and of -w is /bin/sh.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "../support/command.h"
#include "../support/files.h"
#include "../support/scratch.h"

namespace kov::test {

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

// wrapper, when given, is a command that runs the program (timeout ...).
inline std::string kovCommand(const ScratchDir& dir, const std::string& arguments,
                              const std::string& wrapper = "") {
    const std::string alsa = dir / ".kov-test-asound.conf";
    std::ofstream(alsa, std::ios::app).flush();
    return "cd '" + dir.path() + "' && env -u KOV -u XDG_CONFIG_HOME HOME='" + dir.path() +
           "' ALSA_CONFIG_PATH='" + alsa + "' SHELL=/bin/sh setsid -w " + wrapper + (wrapper.empty() ? "" : " ") + KOV_BINARY_DIR "/kov " + arguments;
}

inline ProgramRun runKov(const ScratchDir& dir, const std::string& arguments, const std::string& wrapper = "") {
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = runCommand(kovCommand(dir, arguments, wrapper) + " 2>&1 </dev/null");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ProgramRun{result.status, result.output, seconds};
}

}  // namespace kov::test
