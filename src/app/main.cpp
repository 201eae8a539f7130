// The entry. Start-up is complete; playback itself is not part of this build
// yet, so the program ends after start-up with an honest message.
#include <cstdio>

#include "app/app_state.h"
#include "app/settings.h"
#include "app/startup.h"
#include "base/version.h"

namespace {

const char* const OPTION_LINES[] = {
    "  -?, -h     This help screen          -m           Mono mode",
    "  -sxxxx     Sampling rate             -q           Quality mode",
    "  -8         Force 8-bit mode          -txxxx       Buffer = xxxx bytes",
    "  -cx        Sound device x            -o           Scramble module order",
    "             0=default device          -x           Quiet screen mode",
    "             1..n=device n             -nxx         Set default panning",
    "  -l         No looping                -w[command]  Immediate shell",
    "  -axx       Amplify by xx (norm=32)   -fxx         Select digital effect xx",
    "  -e         Disable extended tempos",
    "  -zxx       Screen size 25/50",
    "  -rfile     Write output to WAV file",
    "  -p -i -d   DOS hardware settings",
    "  -g -gt -b  (accepted, not needed)",
    "  --version  Print the version and exit",
};

void printOptionList() {
    std::printf("%s\n\nCommand line options :\n\n", kov::KOV_BANNER);
    for (const char* line : OPTION_LINES) std::printf("%s\n", line);
}

void printUsageLines() {
    std::printf("%s\n", kov::KOV_BANNER);
    std::printf(" Syntax :   KOV [options] modulename [modulename] [@listfile] [options]\n");
    std::printf("            KOV -h for help on options\n");
}

}  // namespace

int main(int argc, char** argv) {
    static kov::Settings settings;
    int code = kov::startUp(argc, argv, &settings);
    if (code >= 0) return code;
    if (settings.showHelp) {
        printOptionList();
        return 0;
    }
    if (kov::playlist.count == 0) {
        if (settings.quietScreen) return 1;
        printUsageLines();
        std::fputs(kov::errorLog.c_str(), stdout);
        return 1;
    }
    std::fputs(kov::errorLog.c_str(), stdout);
    std::printf("Playback is not available in this build of KOV (%d module%s found).\n",
                kov::playlist.count, kov::playlist.count == 1 ? "" : "s");
    return 1;
}
