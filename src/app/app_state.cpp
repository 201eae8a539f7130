#include "app/app_state.h"

#include <cstring>

namespace kov {

FixedText<ERROR_LOG_SIZE> errorLog;
int filterOn = 0;
int fakeVolumeBars = 0;
int currentEffect = 0;
uint64_t framesRendered = 0;
Player* activePlayer = nullptr;
int soloChannel = -1;
int outputBits = 16;
Playlist playlist = {};
Settings* appSettings = nullptr;
FixedText<EXECUTABLE_DIRECTORY_SIZE> executableDirectory;

void appendError(const char* subject, const char* message) {
    size_t used = std::strlen(errorLog.text);
    if (used + 1 >= ERROR_LOG_SIZE) return;
    formatText(errorLog.text + used, ERROR_LOG_SIZE - used, "%s: %s\n", subject ? subject : "",
               message ? message : "");
}

void resetAppState() {
    clearPlaylist();
    errorLog.clear();
    filterOn = 0;
    fakeVolumeBars = 0;
    currentEffect = 0;
    framesRendered = 0;
    activePlayer = nullptr;
    soloChannel = -1;
    outputBits = 16;
    appSettings = nullptr;
    executableDirectory.clear();
}

}  // namespace kov
