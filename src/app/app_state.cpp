#include "app/app_state.h"

#include <cstring>

namespace kov {

void appendError(AppState* app, const char* subject, const char* message) {
    FixedText<ERROR_LOG_SIZE>& log = app->errorLog;
    size_t used = std::strlen(log.text);
    if (used + 1 >= ERROR_LOG_SIZE) return;
    formatText(log.text + used, ERROR_LOG_SIZE - used, "%s: %s\n", subject ? subject : "",
               message ? message : "");
}

void appStateFree(AppState* app) { clearPlaylist(&app->playlist); }

}  // namespace kov
