#include "console/text_screens.h"

#include "base/fixed_text.h"
#include "base/version.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/frame_encode.h"
#include "mixer/mixer.h"
#include "output/output.h"

namespace kov {

namespace {

constexpr int LAST_WRITABLE_COLUMN = STYLED_LINE_CAPACITY - 2;
constexpr int PLAIN_WIDTH = 80;
constexpr uint8_t RULE_CHARACTER = 196;  // ─
constexpr int DEVICE_NAME_COLUMN = 11;
constexpr int DEVICE_NAME_WIDTH = 24;

constexpr uint8_t USAGE_FILL = 0x17;   // LIGHTGRAY on BLUE
constexpr uint8_t USAGE_LABEL = 0x1F;  // WHITE on BLUE
constexpr uint8_t USAGE_SYNTAX = 0x1E; // YELLOW on BLUE

// Columns of a line's usable text: the terminal's width, 80 when redirected.
int lineWidth() {
    if (!stdoutIsConsole()) return PLAIN_WIDTH;
    const int columns = stdoutColumns();
    return columns > 0 ? columns : PLAIN_WIDTH;
}

void printEmptyLine(uint8_t fillAttr) {
    StyledLine line;
    styledLineInit(&line, fillAttr);
    printStyledLine(line, fillAttr);
}

struct OptionRow {
    const char* leftOption;
    const char* leftText;
    const char* rightOption;
    const char* rightText;
};

// Device 0 is the system's default output on this platform, so the help
// names it that way.
constexpr OptionRow OPTION_ROWS[] = {
    {"-?, -h", "This help screen", "-m", "Mono mode"},
    {"-sxxxx", "Sampling rate", "-q", "Quality mode"},
    {"-8", "Force 8-bit mode", "-txxxx", "Buffer = xxxx bytes"},
    {"-cx", "Sound device x", "-o", "Scramble module order"},
    {"", "0=system default (default)", "-x", "Quiet screen mode"},
    {"", "1..n=device n (see below)", "-nxx", "Set default panning"},
    {"-l", "No looping", "-w[command]", "Immediate shell"},
    {"-axx", "Amplify by xx (norm=32)", "-fxx", "Select digital effect xx"},
    {"-e", "Disable extended tempos", "-v, --info", "List song lengths only"},
    {"-zxx", "Screen size 25/50", "-jx", "Threads for a WAV file"},
    {"-rfile", "Write output to WAV file", nullptr, nullptr},
    {"-p -i -d", "DOS hardware settings", nullptr, nullptr},
    {"-g -gt -b", "(accepted, not needed)", nullptr, nullptr},
};

struct Segment {
    int column;  // -1: right after the previous segment
    const char* text;
    bool highlight;  // Contact2 instead of Contact1
};

constexpr int MAX_SEGMENTS = 5;
struct ClosingLine {
    Segment segments[MAX_SEGMENTS];
};

// The closing text, one entry per line after the banner; an entry without
// segments is an empty line.
constexpr ClosingLine CLOSING_LINES[] = {
    {},
    {{{25, "Thank you for using ", false}, {45, "KOV", true}}},
    {},
    {{{2, "This copy of ", false},
      {-1, "KOV", true},
      {-1, " is free software, licensed under the terms of ", false},
      {65, "the MIT licence", true}}},
    {{{2, "(see file ", false}, {12, "LICENSE)", true}, {20, ". It comes with no warranty of any kind.", false}}},
    {{{2, "You may use, copy, change and share it; keep the licence text with it.", false}}},
    {{{2, "Copyright (c) 2026 The KOV developers.", false}}},
    {},
    {{{2, "To report a problem with ", false}, {27, "KOV", true}, {30, ", or to ask about it:", false}}},
    {},
    {{{2, "Documentation:", false}, {30, "Problems and questions:", false}}},
    {{{2, "README.md", true}, {30, "Use : ", false}, {36, "the project's issue tracker", true}}},
    {{{2, "in the source of KOV", true}, {30, "Give: ", false}, {36, "the output of kov --version", true}}},
    {{{2, "(options, keys and the", true}}},
    {{{2, "configuration file KOV.INI)", true}}},
    {},
    {{{2, "Run ", false},
      {-1, "kov -h", true},
      {-1, " for the options and ", false},
      {-1, "README.md", true},
      {-1, " for the rest.", false}}},
    {},
};

}  // namespace

void styledLineInit(StyledLine* line, uint8_t fillAttr) {
    for (int i = 0; i < STYLED_LINE_CAPACITY; ++i) {
        line->text[i] = ' ';
        line->attr[i] = fillAttr;
    }
    line->length = 0;
}

void styledLinePut(StyledLine* line, int column, const char* text, uint8_t attr) {
    if (!text || column < 0) return;
    for (int x = column; *text != '\0' && x <= LAST_WRITABLE_COLUMN; ++x, ++text) {
        line->text[x] = charTable[static_cast<uint8_t>(*text)];
        line->attr[x] = attr;
        if (x + 1 > line->length) line->length = x + 1;
    }
}

void styledLinePutName(StyledLine* line, int column, const char* text, uint8_t attr) {
    if (!text || column < 0) return;
    const bool utf8 = consoleUtf8();
    int x = column;
    for (uint16_t unit; (unit = nameNextUnit(&text, utf8)) != 0;) {
        const int columns = unitColumns(unit);
        if (columns == 0) continue;
        if (x + columns - 1 > LAST_WRITABLE_COLUMN) break;
        line->text[x] = unit;
        line->attr[x] = attr;
        if (columns == 2) {
            line->text[x + 1] = CELL_WIDE_TAIL;
            line->attr[x + 1] = attr;
        }
        x += columns;
        if (x > line->length) line->length = x;
    }
}

void printStyledLine(const StyledLine& line, uint8_t fillAttr) {
    const int width = lineWidth();
    const int n = line.length < width ? line.length : width;
    uint16_t run[STYLED_LINE_CAPACITY];
    for (int start = 0; start < n;) {
        int end = start;
        while (end < n && line.attr[end] == line.attr[start]) {
            run[end - start] = line.text[end];
            ++end;
        }
        // A wide character cut in half by the line's end would wrap.
        if (end == n && n < line.length && line.text[n] == CELL_WIDE_TAIL) run[end - start - 1] = ' ';
        writeColoredUnits(run, end - start, line.attr[start]);
        start = end;
    }
    // A terminal line that is full leaves the cursor waiting at its end; the
    // line end then moves on without an empty line, so every line ends here.
    if (stdoutIsConsole() && n < width)
        clearToLineEnd(fillAttr);
    else
        writeNewline();
}

void printBanner(const Settings& settings) {
    const uint8_t header = settings.colors[COLOR_HEADER];
    StyledLine line;
    styledLineInit(&line, header);
    const int column = (stdoutIsConsole() && lineWidth() > 80) ? 1 : 0;
    styledLinePut(&line, column, KOV_BANNER, header);
    printStyledLine(line, header);
}

void printUsage(const Settings& settings) {
    printBanner(settings);
    StyledLine line;
    styledLineInit(&line, USAGE_FILL);
    styledLinePut(&line, 1, "Syntax :", USAGE_LABEL);
    styledLinePut(&line, 13, "KOV [options] modulename [modulename] [@listfile] [options]", USAGE_SYNTAX);
    printStyledLine(line, USAGE_FILL);
    styledLineInit(&line, USAGE_FILL);
    styledLinePut(&line, 1, "        ", USAGE_LABEL);
    styledLinePut(&line, 13, "KOV -h for help on options", USAGE_FILL);
    printStyledLine(line, USAGE_FILL);
    endColoredOutput();
}

void helpDevicesFromOutput(HelpDeviceList* list) {
    list->count = 0;
    HelpDevice& standard = list->devices[0];
    if (waveDeviceDescribe(-1, standard.name, int(sizeof standard.name), standard.description,
                           int(sizeof standard.description)) != 0)
        return;
    if (standard.description[0] == '\0') copyText(standard.description, sizeof standard.description, "System default");
    standard.number = 0;
    list->count = 1;
    const int total = waveDeviceCount();
    for (int d = 0; d < total && d < MAX_LISTED_DEVICES; ++d) {
        HelpDevice& device = list->devices[list->count];
        if (waveDeviceDescribe(d, device.name, int(sizeof device.name), device.description,
                               int(sizeof device.description)) != 0)
            continue;
        device.number = d + 1;
        ++list->count;
    }
}

const char* adlibHelpText() {
    return mixerPlaysAdlib() ? "AdLib (FM) instruments: played (AdLib library libadplug)"
                             : "AdLib (FM) instruments: silent (built without libadplug)";
}

void printOptionHelp(const Settings& settings) {
    HelpDeviceList devices;
    helpDevicesFromOutput(&devices);
    printOptionHelpWithDevices(settings, devices);
}

void printOptionHelpWithDevices(const Settings& settings, const HelpDeviceList& devices) {
    const uint8_t help1 = settings.colors[COLOR_HELP1];
    const uint8_t help2 = settings.colors[COLOR_HELP2];
    printBanner(settings);
    StyledLine line;

    styledLineInit(&line, help1);
    styledLinePut(&line, 1, "Command line options :", help2);
    printStyledLine(line, help1);

    styledLineInit(&line, help1);
    char rule[79];
    for (int i = 0; i < 78; ++i) rule[i] = static_cast<char>(RULE_CHARACTER);
    rule[78] = '\0';
    styledLinePut(&line, 1, rule, help2);
    printStyledLine(line, help1);

    for (const OptionRow& row : OPTION_ROWS) {
        styledLineInit(&line, help1);
        styledLinePut(&line, 3, row.leftOption, help2);
        styledLinePut(&line, 14, row.leftText, help1);
        styledLinePut(&line, 42, row.rightOption, help2);
        styledLinePut(&line, 54, row.rightText, help1);
        printStyledLine(line, help1);
    }
    styledLineInit(&line, help1);
    styledLinePut(&line, 3, adlibHelpText(), help1);
    printStyledLine(line, help1);

    printEmptyLine(help1);
    styledLineInit(&line, help1);
    styledLinePut(&line, 3, "Sound devices:", help2);
    printStyledLine(line, help1);

    if (devices.count == 0) {
        styledLineInit(&line, help1);
        styledLinePut(&line, 5, "(no wave output devices found)", help1);
        printStyledLine(line, help1);
    }
    // The descriptions line up after the longest name, unless one name is so
    // long that the others would keep too little room; the line's end cuts them.
    const int count = devices.count < MAX_LISTED_DEVICES + 1 ? devices.count : MAX_LISTED_DEVICES + 1;
    int nameWidth = 0;
    for (int i = 0; i < count; ++i) {
        styledLineInit(&line, help1);
        styledLinePutName(&line, 0, devices.devices[i].name, help2);
        if (line.length > nameWidth) nameWidth = line.length;
    }
    if (nameWidth > DEVICE_NAME_WIDTH) nameWidth = DEVICE_NAME_WIDTH;
    for (int i = 0; i < count; ++i) {
        const HelpDevice& device = devices.devices[i];
        FixedText<16> number;
        number.format("-c%u", static_cast<unsigned>(device.number));
        styledLineInit(&line, help1);
        styledLinePut(&line, 5, number.c_str(), help2);
        styledLinePutName(&line, DEVICE_NAME_COLUMN, device.name, help2);
        int column = DEVICE_NAME_COLUMN + nameWidth + 2;
        if (line.length + 2 > column) column = line.length + 2;
        styledLinePutName(&line, column, device.description, help1);
        printStyledLine(line, help1);
    }

    printEmptyLine(help1);
    endColoredOutput();
}

void printClosingText(const Settings& settings) {
    const uint8_t contact1 = settings.colors[COLOR_CONTACT1];
    const uint8_t contact2 = settings.colors[COLOR_CONTACT2];
    printBanner(settings);
    for (const ClosingLine& closing : CLOSING_LINES) {
        StyledLine line;
        styledLineInit(&line, contact1);
        int column = 0;
        for (const Segment& segment : closing.segments) {
            if (!segment.text) break;
            if (segment.column >= 0) column = segment.column;
            styledLinePut(&line, column, segment.text, segment.highlight ? contact2 : contact1);
            column = line.length;
        }
        printStyledLine(line, contact1);
    }
    endColoredOutput();
}

}  // namespace kov
