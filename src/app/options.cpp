#include "app/options.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/playlist.h"
#include "base/files.h"
#include "base/text.h"
#include "config/settings.h"

namespace kov {

namespace {

// Reads a number the way atoi does, saturating instead of overflowing.
int readNumber(const char* text, int base = 10) {
    long value = std::strtol(text, nullptr, base);
    return static_cast<int>(clampValue<long>(value, INT_MIN, INT_MAX));
}

// -s takes kilohertz shorthands as well as plain rates.
int sampleRateFromOption(int n) {
    if (n == 11) return 11025;
    if (n == 22) return 22050;
    if (n == 44) return 44100;
    if (n >= 1 && n <= 99) n *= 1000;
    return clampValue(n, 4000, 60000);
}

// An introducer and at least one more character; a lone `-` is a name.
bool isOptionWord(const char* word) { return isOptionIntroducer(word[0]) && word[1] != '\0'; }

bool isBareWavOption(const char* word) {
    return isOptionIntroducer(word[0]) && lowerAscii(static_cast<unsigned char>(word[1])) == 'r' && word[2] == '\0';
}

// After this word, every word of its source is a file word.
constexpr const char* FILE_WORDS_FOLLOW = "--";

void reportMissingWavName(AppState* app) {
    appendError(app, "-r", "WAV file name missing (write -rFILE or -r FILE)");
    app->argumentsFailed = 1;
}

}  // namespace

void splitWords(const char* text, WordCallback callback, void* user, int pass) {
    char word[WORD_SIZE];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (true) {
        while (std::isspace(*p)) ++p;
        if (*p == '\0') return;
        size_t length = 0;
        bool quoted = false;
        for (; *p != '\0' && (quoted || !std::isspace(*p)); ++p) {
            if (*p == '"')
                quoted = !quoted;
            else if (length + 1 < sizeof word)
                word[length++] = static_cast<char>(*p);
        }
        word[length] = '\0';
        callback(user, word, pass);
    }
}

void dispatchArgument(AppState* app, const char* word, int pass) {
    if (app->fileWordsOnly) {
        if (pass == 1) addModuleArgument(app, word);
        return;
    }
    // Both passes follow a `-r` waiting for its name, so the name is never
    // taken for a module.
    if (app->wavNameExpected) {
        app->wavNameExpected = false;
        // A lone `-` is a name here (standard output), any other option word an option.
        if (!isOptionIntroducer(word[0]) || word[1] == '\0') {
            if (pass == 0 && word[0] == '\0') reportMissingWavName(app);
            if (pass == 0) app->settings.wavPath.set(word);
            return;
        }
        if (pass == 0) reportMissingWavName(app);
    }
    if (std::strcmp(word, FILE_WORDS_FOLLOW) == 0) {
        app->fileWordsOnly = true;
        return;
    }
    if (isBareWavOption(word)) {
        app->wavNameExpected = true;
        return;
    }
    if (isOptionWord(word)) {
        if (pass == 0 && applyOption(&app->settings, word + 1) != 0) appendError(app, word, "Unknown option");
        return;
    }
    if (pass == 0) return;
    // A lone `-` is an ordinary name, and `@` only names a list file here:
    // list files do not nest.
    if (word[0] == '@')
        readListFile(app, word + 1);
    else
        addModuleArgument(app, word);
}

void dispatchCommandLineArgument(AppState* app, const char* word, int pass) {
    // `kov -l *` in a folder holding a file named "-wtouch x" must not run
    // touch: the option is refused whole, and the run with it.
    if (!app->fileWordsOnly && isOptionWord(word) && std::strcmp(word, FILE_WORDS_FOLLOW) != 0 &&
        pathKind(word) != PATH_MISSING) {
        if (pass == 0) {
            FixedText<WORD_SIZE + 80> message;
            message.format("a file of this name exists; put %s before file names, or write .%c%s", FILE_WORDS_FOLLOW,
                           PREFERRED_SEPARATOR, word);
            appendError(app, word, message.c_str());
            app->argumentsFailed = 1;
        }
        return;
    }
    dispatchArgument(app, word, pass);
}

void dispatchWord(void* app, const char* word, int pass) {
    dispatchArgument(static_cast<AppState*>(app), word, pass);
}

void endArgumentSource(AppState* app, int pass) {
    if (app->wavNameExpected && pass == 0) reportMissingWavName(app);
    app->wavNameExpected = false;
    app->fileWordsOnly = false;
}

int applyOption(Settings* settings, const char* text) {
    const char* argument = text[0] != '\0' ? text + 1 : text;
    switch (lowerAscii(static_cast<unsigned char>(text[0]))) {
        case 'm': settings->mono = 1; break;
        case 'q': settings->quality = 1; break;
        case 't': settings->bufferBytes = readNumber(argument); break;
        case 'o': settings->shuffle = 1; break;
        case 'x': settings->quietScreen = 1; break;
        case 'n': settings->panning = readNumber(argument); break;
        case 'w': settings->shellCommand.set(argument); break;
        case 'f': settings->effectNumber = readNumber(argument); break;
        case '?':
        case 'h': settings->showHelp = 1; break;
        case 's': settings->sampleRate = sampleRateFromOption(readNumber(argument)); break;
        case '8': settings->force8Bit = 1; break;
        case 'c': settings->deviceNumber = readNumber(argument); break;
        case 'l': settings->noLooping = 1; break;
        case 'a': settings->amplify = clampValue(readNumber(argument), 1, 1000); break;
        case 'e': settings->noExtendedTempos = 1; break;
        case 'j': settings->threads = threadsWithinLimits(readNumber(argument)); break;
        case 'z': settings->screenLines = readNumber(argument) > 49 ? 50 : 25; break;
        case 'r': settings->wavPath.set(argument); break;
        case 'v':
            // -version is a slip for --version, not a listing asked for.
            if (std::strcmp(argument, "ersion") == 0) return -1;
            settings->listInfo = 1;
            break;
        case 'p': settings->dosPort = readNumber(argument, 16); break;
        case 'i': settings->dosIrq = readNumber(argument); break;
        case 'd': settings->dosDma = readNumber(argument); break;
        case 'g':
        case 'b': break;  // settings of older sound hardware, accepted and not needed
        case '-':
            if (std::strcmp(argument, "help") == 0) {
                settings->showHelp = 1;
                break;
            }
            if (std::strcmp(argument, "info") == 0) {
                settings->listInfo = 1;
                break;
            }
            if (std::strcmp(argument, "version") == 0) {
                settings->showVersion = 1;
                break;
            }
            return -1;
        default: return -1;
    }
    return 0;
}

}  // namespace kov
