#include "app/app_state.h"

#include <cstdio>
#include <cstring>

namespace kov {

namespace {

// Where the closing "... and N more problems" line starts: after the last
// line end before the log's final one.
size_t trailerStart(const FixedText<ERROR_LOG_SIZE>& log) {
    size_t length = log.size();
    if (length == 0) return 0;
    for (size_t i = length - 1; i > 0; --i)
        if (log.text[i - 1] == '\n') return i;
    return 0;
}

// Writes the closing line for the problems left out at kept, giving up the
// last whole lines (and counting them) until it fits.
void writeLeftOutLine(AppState* app, size_t kept) {
    FixedText<ERROR_LOG_SIZE>& log = app->errorLog;
    while (true) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "... and %d more problem%s\n", app->errorsLeftOut,
                                         app->errorsLeftOut == 1 ? "" : "s");
        if (kept + static_cast<size_t>(length) < ERROR_LOG_SIZE || kept == 0) {
            copyText(log.text + kept, ERROR_LOG_SIZE - kept, line);
            return;
        }
        // The last kept line makes room: back to the line end before it.
        size_t start = kept - 1;
        while (start > 0 && log.text[start - 1] != '\n') --start;
        kept = start;
        ++app->errorsLeftOut;
    }
}

}  // namespace

void appendError(AppState* app, const char* subject, const char* message) {
    if (void (*before)(void*) = app->beforeError) {
        app->beforeError = nullptr;
        before(app->beforeErrorUser);
        app->beforeError = before;
    }
    FixedText<ERROR_LOG_SIZE>& log = app->errorLog;
    if (app->errorsLeftOut == 0) {
        const size_t used = log.size();
        const int length = std::snprintf(log.text + used, ERROR_LOG_SIZE - used, "%s: %s\n", subject ? subject : "",
                                         message ? message : "");
        if (length >= 0 && used + static_cast<size_t>(length) < ERROR_LOG_SIZE) return;
        // Only whole lines stay: a cut one would say something else.
        log.text[used] = '\0';
        app->errorsLeftOut = 1;
        writeLeftOutLine(app, used);
        return;
    }
    // Once one problem is left out, so is every later one: the log keeps the
    // order in which they happened.
    ++app->errorsLeftOut;
    writeLeftOutLine(app, trailerStart(log));
}

void appStateFree(AppState* app) { clearPlaylist(&app->playlist); }

}  // namespace kov
