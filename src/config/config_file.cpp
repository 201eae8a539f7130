#include "config/config_file.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "config/settings.h"

namespace kov {

namespace {

constexpr const char* CONFIG_NAME = "KOV.INI";
constexpr int CONFIG_LINE_SIZE = 512;
constexpr int SECTION_NAME_SIZE = 64;
constexpr int CONFIG_PATH_SIZE = 600;

FixedText<512> directoryText(const char* text) {
    FixedText<512> dir;
    dir.set(text);
    return dir;
}

FixedText<512> systemDirectory = directoryText(SYSTEM_CONFIG_DIRECTORY);

enum Section { SECTION_NONE, SECTION_STARTUP, SECTION_COLORS, SECTION_VGACOLORS, SECTION_UNPACK,
               SECTION_EFFECTS };

struct SectionName {
    const char* name;
    Section section;
};

constexpr SectionName SECTIONS[] = {
    {"StartUp", SECTION_STARTUP},  {"Colors", SECTION_COLORS},
    {"VGAColors", SECTION_VGACOLORS}, {"Unpack", SECTION_UNPACK},
    {"DigitalEffects", SECTION_EFFECTS},
};

// In Settings::colors order.
constexpr const char* COLOR_KEYS[COLOR_COUNT] = {
    "Header",     "Info1",      "Info2",      "3D1",    "3D2",    "3D3",
    "Track",      "VolumeBar1", "VolumeBar2", "VolumeBar3", "Instr1", "Instr2",
    "Instr3",     "Contact1",   "Contact2",   "Help1",  "Help2",
};

// In palette order.
constexpr const char* PALETTE_NAMES[PALETTE_SIZE] = {
    "BLACK",    "BLUE",      "GREEN",      "CYAN",      "RED",      "MAGENTA",
    "BROWN",    "LIGHTGRAY", "DARKGRAY",   "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN",
    "LIGHTRED", "LIGHTMAGENTA", "YELLOW",  "WHITE",
};

struct ConfigReader {
    Settings* settings;
    ConfigProblem report = nullptr;
    void* reportUser = nullptr;
    Section section = SECTION_NONE;
    bool effectsCleared = false;
    // A file read on top of the system's: its [Unpack] section replaces the
    // system's archive rules instead of adding to them.
    bool replacesUnpackers = false;
};

int findKey(const char* key, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (equalsNoCase(key, names[i])) return i;
    return -1;
}

long readLong(const char** text, bool* ok) {
    char* end = nullptr;
    long value = std::strtol(*text, &end, 10);
    *ok = end != *text;
    *text = end;
    return value;
}

void applyStartUp(Settings* settings, const char* key, const char* value) {
    if (equalsNoCase(key, "DefaultDir"))
        settings->defaultDir.set(value);
    else if (equalsNoCase(key, "DefaultExt"))
        settings->defaultExt.set(value);
    else if (equalsNoCase(key, "ChannelID"))
        settings->channelId.set(value);
    else if (equalsNoCase(key, "CmdLine"))
        settings->cmdLine.set(value);
    else if (equalsNoCase(key, "ModPitch"))
        settings->classicModPitch = std::strtol(value, nullptr, 10) == 8363;
    else if (equalsNoCase(key, "Threads")) {
        // A value that is not a number leaves the default.
        bool ok = false;
        const char* cursor = value;
        const long threads = readLong(&cursor, &ok);
        if (ok) settings->threads = threadsWithinLimits(threads);
    }
}

void applyColor(Settings* settings, const char* key, const char* value) {
    int index = findKey(key, COLOR_KEYS, COLOR_COUNT);
    if (index < 0) return;
    settings->colors[index] = static_cast<uint8_t>(std::strtol(value, nullptr, 0) & 0xFF);
}

// "red green blue", 0..63 each; anything that is not three numbers is ignored.
void applyPaletteColor(Settings* settings, const char* key, const char* value) {
    int index = findKey(key, PALETTE_NAMES, PALETTE_SIZE);
    if (index < 0) return;
    long rgb[3];
    const char* cursor = value;
    for (long& component : rgb) {
        bool ok = false;
        component = readLong(&cursor, &ok);
        if (!ok) return;
    }
    // The console scales 0..63 to a byte; larger values would not fit it.
    settings->vgaColor[index].red = static_cast<int>(clampValue(rgb[0], 0L, 63L));
    settings->vgaColor[index].green = static_cast<int>(clampValue(rgb[1], 0L, 63L));
    settings->vgaColor[index].blue = static_cast<int>(clampValue(rgb[2], 0L, 63L));
    settings->vgaColorSet[index] = 1;
}

void applyUnpack(Settings* settings, const char* key, const char* value) {
    if (equalsNoCase(key, "TempDir")) {
        settings->tempDir.set(value);
        return;
    }
    if (key[0] != '.' || settings->unpackerCount >= MAX_UNPACKERS) return;
    // A cut command would run something other than what was written.
    if (std::strlen(value) >= settings->unpackerCommand[0].capacity) return;
    int entry = settings->unpackerCount++;
    settings->unpackerExt[entry].set(key + 1);
    settings->unpackerCommand[entry].set(value);
}

void applyEffect(ConfigReader* reader, const char* key, const char* value) {
    Settings* settings = reader->settings;
    if (equalsNoCase(key, "Default")) {
        settings->defaultEffect =
            static_cast<int>(clampValue<long>(std::strtol(value, nullptr, 10), INT_MIN, INT_MAX));
        return;
    }
    if (compareNoCaseN(key, "Effect", 6) != 0) return;
    // A file that defines effects defines the whole list.
    if (!reader->effectsCleared) {
        for (DigitalEffect& effect : settings->effects) effect = DigitalEffect{};
        reader->effectsCleared = true;
    }
    long slot = std::strtol(key + 6, nullptr, 10);
    if (slot < 1 || slot >= EFFECT_SLOTS) return;
    // A loop that cannot die away would play full-scale noise or a constant
    // offset: harmful to ears and speakers, so never taken, and said so.
    if (parseEffectDefinition(&settings->effects[slot], value) == EFFECT_RUNAWAY && reader->report)
        reader->report(reader->reportUser, key, "feedback too strong, ignored");
}

void readLine(ConfigReader* reader, char* line) {
    char* text = trimBlanks(line);
    if (text[0] == '\0' || text[0] == ';') return;
    if (text[0] == '[') {
        const char* close = std::strchr(text + 1, ']');
        size_t length = close ? static_cast<size_t>(close - (text + 1)) : std::strlen(text + 1);
        FixedText<SECTION_NAME_SIZE> name;
        name.setN(text + 1, length);
        reader->section = SECTION_NONE;
        for (const SectionName& known : SECTIONS)
            if (equalsNoCase(name.c_str(), known.name)) reader->section = known.section;
        if (reader->section == SECTION_UNPACK && reader->replacesUnpackers) {
            reader->settings->unpackerCount = 0;
            reader->replacesUnpackers = false;
        }
        return;
    }
    if (reader->section == SECTION_NONE) return;
    char* equals = std::strchr(text, '=');
    if (!equals) return;
    *equals = '\0';
    const char* key = trimBlanks(text);
    char* value = trimBlanks(equals + 1);
    // Commands and option strings may hold a `;` of their own.
    if (reader->section != SECTION_STARTUP && reader->section != SECTION_UNPACK) {
        if (char* comment = std::strchr(value, ';')) {
            *comment = '\0';
            value = trimBlanks(value);
        }
    }
    switch (reader->section) {
        case SECTION_STARTUP: applyStartUp(reader->settings, key, value); break;
        case SECTION_COLORS: applyColor(reader->settings, key, value); break;
        case SECTION_VGACOLORS: applyPaletteColor(reader->settings, key, value); break;
        case SECTION_UNPACK: applyUnpack(reader->settings, key, value); break;
        case SECTION_EFFECTS: applyEffect(reader, key, value); break;
        case SECTION_NONE: break;
    }
}

// Opens KOV.INI in dir (any case of the name); the path found goes to found.
FILE* openConfigIn(const char* dir, FixedText<CONFIG_PATH_SIZE>* found) {
    size_t length = std::strlen(dir);
    const char separator[2] = {length > 0 && !isDirectoryDelimiter(dir[length - 1]) ? PREFERRED_SEPARATOR : '\0', '\0'};
    FixedText<CONFIG_PATH_SIZE> candidate;
    int n = std::snprintf(candidate.data(), candidate.capacity, "%s%s%s", dir, separator,
                          CONFIG_NAME);
    if (n < 0 || static_cast<size_t>(n) >= candidate.capacity) return nullptr;
    if (!resolveFileName(candidate.c_str(), found->data(), found->capacity)) return nullptr;
    return openFileForReading(found->c_str());
}

// The user's file: the program's directory, then the user's configuration
// directory. Never the current directory: a file there (in a downloaded
// folder) could run commands (-w, the unpackers) for whoever plays a song from it.
FILE* findUserConfigFile(const char* executableDirectory, FixedText<CONFIG_PATH_SIZE>* found) {
    FILE* file = nullptr;
    if (executableDirectory && executableDirectory[0] != '\0')
        file = openConfigIn(executableDirectory, found);
    std::string userDir;
    if (!file && userConfigDirectory(&userDir)) file = openConfigIn(userDir.c_str(), found);
    return file;
}

void readConfigText(Settings* settings, FILE* file, ConfigProblem report, void* reportUser, bool onTop) {
    ConfigReader reader;
    reader.settings = settings;
    reader.report = report;
    reader.reportUser = reportUser;
    reader.replacesUnpackers = onTop;
    // A longer line arrives in pieces, each taken as a line of its own.
    char line[CONFIG_LINE_SIZE];
    while (std::fgets(line, sizeof line, file)) readLine(&reader, line);
}

}  // namespace

char* trimBlanks(char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1]))) --length;
    text[length] = '\0';
    return text;
}

void setSystemConfigDirectory(const char* directory) {
    systemDirectory = directoryText(directory ? directory : SYSTEM_CONFIG_DIRECTORY);
}

// The system's file first (the archive rules shipped with the program),
// then the user's on top: a key of the user's wins, and an [Unpack] section
// of the user's replaces the system's rules. configPath names the user's
// file when there is one.
int readConfigFile(Settings* settings, const char* executableDirectory, ConfigProblem report, void* reportUser) {
    FixedText<CONFIG_PATH_SIZE> found;
    bool systemRead = false;
    if (!systemDirectory.empty()) {
        if (FILE* file = openConfigIn(systemDirectory.c_str(), &found)) {
            settings->configPath.set(found.c_str());
            readConfigText(settings, file, report, reportUser, false);
            std::fclose(file);
            systemRead = true;
        }
    }
    FILE* file = findUserConfigFile(executableDirectory, &found);
    if (!file) return systemRead ? 1 : 0;
    settings->configPath.set(found.c_str());
    readConfigText(settings, file, report, reportUser, systemRead);
    std::fclose(file);
    return 1;
}

void readConfigLines(Settings* settings, FILE* file, ConfigProblem report, void* reportUser) {
    readConfigText(settings, file, report, reportUser, false);
}

}  // namespace kov
