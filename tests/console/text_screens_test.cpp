#include "console/text_screens.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/version.h"
#include "console/console.h"
#include "console/console_state.h"

namespace kov {
namespace {

constexpr uint8_t HEADER = 0x4F;
constexpr uint8_t HELP1 = 0x17;
constexpr uint8_t HELP2 = 0x1E;
constexpr uint8_t CONTACT1 = 0x07;
constexpr uint8_t CONTACT2 = 0x0E;

Settings testSettings() {
    Settings settings{};
    settings.colors[COLOR_HEADER] = HEADER;
    settings.colors[COLOR_HELP1] = HELP1;
    settings.colors[COLOR_HELP2] = HELP2;
    settings.colors[COLOR_CONTACT1] = CONTACT1;
    settings.colors[COLOR_CONTACT2] = CONTACT2;
    return settings;
}

std::string readAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "output must end with a line end";
    return lines;
}

// Text output goes to a temporary file that stands for standard output: a
// redirected one (columns 0) or a terminal of the given width.
struct TextFixture : testing::Test {
    std::FILE* file = std::tmpfile();

    void SetUp() override {
        consoleResetState();
        unsetenv("NO_COLOR");
        pretend(0);
    }
    void TearDown() override {
        consoleResetState();
        std::fclose(file);
    }
    void pretend(int terminalColumns) {
        TextOutputState& text = consoleState().text;
        text = TextOutputState{};
        text.stream = file;
        text.forcedTerminal = terminalColumns > 0 ? 1 : 0;
        text.forcedColumns = terminalColumns;
    }
    std::string output() { return readAll(file); }
};

// A line as a redirected screen prints it: texts at their columns, blanks
// between, nothing after the last one.
std::string placed(const std::vector<std::pair<int, std::string>>& segments) {
    std::string line;
    for (const auto& [column, text] : segments) {
        if (line.size() < static_cast<size_t>(column)) line.resize(static_cast<size_t>(column), ' ');
        line.replace(static_cast<size_t>(column), text.size(), text);
    }
    return line;
}

std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

std::vector<std::string> expectedHelpHead() {
    return {
        KOV_BANNER,
        " Command line options :",
        " " + repeat("\u2500", 78),
        "   -?, -h     This help screen            -m          Mono mode",
        placed({{3, "-sxxxx"}, {14, "Sampling rate"}, {42, "-q"}, {54, "Quality mode"}}),
        placed({{3, "-8"}, {14, "Force 8-bit mode"}, {42, "-txxxx"}, {54, "Buffer = xxxx bytes"}}),
        placed({{3, "-cx"}, {14, "Sound device x"}, {42, "-o"}, {54, "Scramble module order"}}),
        placed({{14, "0=system default (default)"}, {42, "-x"}, {54, "Quiet screen mode"}}),
        placed({{14, "1..n=device n (see below)"}, {42, "-nxx"}, {54, "Set default panning"}}),
        placed({{3, "-l"}, {14, "No looping"}, {42, "-w[command]"}, {54, "Immediate shell"}}),
        placed({{3, "-axx"}, {14, "Amplify by xx (norm=32)"}, {42, "-fxx"}, {54, "Select digital effect xx"}}),
        placed({{3, "-e"}, {14, "Disable extended tempos"}, {42, "-v, --info"}, {54, "List song lengths only"}}),
        placed({{3, "-zxx"}, {14, "Screen size 25/50"}, {42, "-jx"}, {54, "Threads for a WAV file"}}),
        placed({{3, "-rfile"}, {14, "Write output to WAV file"}}),
        placed({{3, "-p -i -d"}, {14, "DOS hardware settings"}}),
        placed({{3, "-g -gt -b"}, {14, "(accepted, not needed)"}}),
        std::string("   ") + adlibHelpText(),
        "",
        "   Sound devices:",
    };
}

struct ListedDevice {
    int number;
    const char* name;
    const char* description;
};

HelpDeviceList deviceList(const std::vector<ListedDevice>& listed) {
    HelpDeviceList list{};
    for (const ListedDevice& entry : listed) {
        HelpDevice& device = list.devices[list.count++];
        device.number = entry.number;
        std::snprintf(device.name, sizeof device.name, "%s", entry.name);
        std::snprintf(device.description, sizeof device.description, "%s", entry.description);
    }
    return list;
}

TEST_F(TextFixture, OptionHelpListsNameAndDescriptionOfEachDevice) {
    printOptionHelpWithDevices(testSettings(), deviceList({{0, "default", "System default"},
                                                           {1, "sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog"},
                                                           {3, "null", "Discard all samples (playback)"}}));
    std::vector<std::string> expected = expectedHelpHead();
    // Descriptions line up two columns after the longest name.
    expected.push_back(placed({{5, "-c0"}, {11, "default"}, {32, "System default"}}));
    expected.push_back(placed({{5, "-c1"}, {11, "sysdefault:CARD=PCH"}, {32, "HDA Intel PCH, ALC892 Analog"}}));
    expected.push_back(placed({{5, "-c3"}, {11, "null"}, {32, "Discard all samples (playback)"}}));
    expected.push_back("");
    EXPECT_EQ(splitLines(output()), expected);
}

TEST_F(TextFixture, DeviceLinesFitTheLine) {
    const std::string longName = "surround71:CARD=NVidia,DEV=3";  // longer than the name column
    const std::string longDescription =
        "HDA NVidia, HDMI 3, HDMI Audio Output, 7.1 Surround output to Front, Center, Side, Rear and Woofer speakers";
    struct Case {
        int columns;  // 0: redirected
        size_t width;
    };
    for (const Case c : {Case{0, 80}, Case{60, 60}}) {
        SCOPED_TRACE(c.columns);
        std::fclose(file);
        file = std::tmpfile();
        pretend(c.columns);
        setenv("NO_COLOR", "1", 1);
        printOptionHelpWithDevices(testSettings(), deviceList({{0, "default", "System default"},
                                                               {1, longName.c_str(), longDescription.c_str()}}));
        unsetenv("NO_COLOR");
        const std::vector<std::string> lines = splitLines(output());
        ASSERT_GE(lines.size(), 3u);
        const std::string& standard = lines[lines.size() - 3];
        const std::string& device = lines[lines.size() - 2];
        EXPECT_EQ(standard, placed({{5, "-c0"}, {11, "default"}, {37, "System default"}}));
        // The long name pushes its own description on; the line's end cuts it.
        EXPECT_EQ(device, ("     -c1   " + longName + "  " + longDescription).substr(0, c.width));
    }
}

TEST_F(TextFixture, OptionHelpWithoutDevicesSaysSo) {
    printOptionHelpWithDevices(testSettings(), deviceList({}));
    std::vector<std::string> expected = expectedHelpHead();
    expected.push_back("     (no wave output devices found)");
    expected.push_back("");
    EXPECT_EQ(splitLines(output()), expected);
}

TEST_F(TextFixture, OptionHelpTakesTheDevicesFromTheOutputLayer) {
    HelpDeviceList fromOutput;
    helpDevicesFromOutput(&fromOutput);
    printOptionHelp(testSettings());
    const std::vector<std::string> lines = splitLines(output());
    const std::vector<std::string> head = expectedHelpHead();
    ASSERT_GE(lines.size(), head.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
    EXPECT_LE(fromOutput.count, MAX_LISTED_DEVICES + 1);
    if (fromOutput.count == 0) {
        EXPECT_EQ(lines[head.size()], "     (no wave output devices found)");
    } else {
        EXPECT_EQ(fromOutput.devices[0].number, 0);
        EXPECT_STREQ(fromOutput.devices[0].name, "default");
        EXPECT_EQ(lines[head.size()].rfind("     -c0   default ", 0), 0u) << lines[head.size()];
        EXPECT_EQ(lines.size(), head.size() + static_cast<size_t>(fromOutput.count) + 1);
    }
    EXPECT_EQ(lines.back(), "");
}

TEST_F(TextFixture, UsageRedirected) {
    printUsage(testSettings());
    const std::vector<std::string> expected = {
        KOV_BANNER,
        " Syntax :    KOV [options] modulename [modulename] [@listfile] [options]",
        "             KOV -h for help on options",
    };
    EXPECT_EQ(splitLines(output()), expected);
}

// The same through the real standard output, redirected to a file, so that
// the check of standard output itself is what picks plain text.
TEST(TextScreensStdout, UsageOnARedirectedStandardOutputIsPlain) {
    consoleResetState();
    std::FILE* file = std::tmpfile();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    printUsage(testSettings());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    const std::string text = readAll(file);
    std::fclose(file);
    consoleResetState();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(splitLines(text).size(), 3u);
    EXPECT_EQ(splitLines(text)[2], "             KOV -h for help on options");
}

TEST_F(TextFixture, RedirectedLinesAreCutAtEightyColumns) {
    StyledLine line;
    styledLineInit(&line, 7);
    styledLinePut(&line, 0, std::string(300, 'x').c_str(), 7);
    EXPECT_EQ(line.length, 255);
    printStyledLine(line, 7);
    styledLineInit(&line, 7);
    styledLinePut(&line, 70, "\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe", 7);
    printStyledLine(line, 7);
    const std::vector<std::string> lines = splitLines(output());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(80, 'x'));
    EXPECT_EQ(lines[1], std::string(70, ' ') + repeat("\u25a0", 10));
}

TEST_F(TextFixture, BannerStartsAtColumnZeroWhenRedirected) {
    printBanner(testSettings());
    EXPECT_EQ(output(), std::string(KOV_BANNER) + "\n");
}

struct ClosingSegment {
    int line;
    int column;
    const char* text;
};

TEST_F(TextFixture, ClosingTextKeepsItsLayout) {
    printClosingText(testSettings());
    const std::vector<std::string> lines = splitLines(output());
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], KOV_BANNER);
    for (int empty : {1, 3, 8, 10, 16, 18}) EXPECT_EQ(lines[static_cast<size_t>(empty)], "") << empty;
    const ClosingSegment fixed[] = {
        {2, 25, "Thank you for using "}, {2, 45, "KOV"},
        {4, 65, "the MIT licence"},      {5, 12, "LICENSE)"},
        {9, 27, "KOV"},                  {11, 30, "Problems and questions:"},
        {12, 30, "Use : "},              {12, 36, "the project's issue tracker"},
        {13, 30, "Give: "},
    };
    for (const ClosingSegment& s : fixed)
        EXPECT_EQ(lines[static_cast<size_t>(s.line)].substr(static_cast<size_t>(s.column), std::string(s.text).size()), s.text)
            << "line " << s.line;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << i;
        if (!lines[i].empty()) {
            EXPECT_EQ(lines[i].find_first_not_of(' '), i == 2 ? 25u : 2u) << i;
        }
    }
    EXPECT_EQ(lines[4].size(), 80u);
    EXPECT_NE(lines[4].find("MIT"), std::string::npos);
    EXPECT_NE(lines[12].find("README"), std::string::npos);
}

// ---- On a terminal: colours as SGR, lines painted to the right edge.

// Colour output decoded back into one (text, attribute) per column.
std::vector<std::pair<std::string, int>> decodeColoured(const std::string& line) {
    static const int FG[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    std::vector<std::pair<std::string, int>> cells;
    int attr = -1;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '\x1b') {
            const size_t end = line.find_first_of("mK", i);
            const std::string body = line.substr(i + 2, end - i - 2);
            if (line[end] == 'm' && body != "0") {
                // The terminal's own colours stand for LIGHTGRAY on BLACK.
                const int fg = std::stoi(body.substr(0, body.find(';')));
                const int bg = std::stoi(body.substr(body.find(';') + 1)) - 10;
                int f = fg == 39 ? 7 : 0, b = 0;
                for (int c = 0; c < 16; ++c) {
                    if (FG[c] == fg) f = c;
                    if (FG[c] == bg) b = c;
                }
                attr = b << 4 | f;
            } else if (body == "0") {
                attr = -1;
            }
            i = end + 1;
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(line[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        cells.emplace_back(line.substr(i, length), attr);
        i += length;
    }
    return cells;
}

TEST_F(TextFixture, TerminalLineIsOneBandInItsFillColour) {
    pretend(100);
    StyledLine line;
    styledLineInit(&line, 0x17);
    styledLinePut(&line, 1, "ab", 0x1F);
    printStyledLine(line, 0x17);
    EXPECT_EQ(output(), "\x1b[37;44m \x1b[97;44mab\x1b[37;44m\x1b[K\x1b[0m\n");
}

TEST_F(TextFixture, FullTerminalLineEndsWithoutPaintingOrAnEmptyLine) {
    pretend(20);
    StyledLine line;
    styledLineInit(&line, 0x17);
    styledLinePut(&line, 0, std::string(30, 'y').c_str(), 0x17);
    printStyledLine(line, 0x17);
    EXPECT_EQ(output(), "\x1b[37;44m" + std::string(20, 'y') + "\x1b[0m\n");
}

TEST_F(TextFixture, BannerMovesToColumnOneOnWideTerminals) {
    pretend(120);
    printBanner(testSettings());
    pretend(80);
    printBanner(testSettings());
    const std::string expected = std::string("\x1b[97;41m ") + KOV_BANNER + "\x1b[K\x1b[0m\n" +  //
                                 "\x1b[97;41m" + KOV_BANNER + "\x1b[K\x1b[0m\n";
    EXPECT_EQ(output(), expected);
}

TEST_F(TextFixture, OptionHelpColoursOnATerminal) {
    pretend(90);
    printOptionHelpWithDevices(testSettings(), deviceList({{1, "null", "Null Output"}}));
    const std::vector<std::string> lines = splitLines(output());
    ASSERT_EQ(lines.size(), expectedHelpHead().size() + 2);
    for (const std::string& line : lines) EXPECT_NE(line.find("\x1b[K"), std::string::npos);
    const auto rule = decodeColoured(lines[2]);
    ASSERT_EQ(rule.size(), 79u);
    EXPECT_EQ(rule[0], (std::pair<std::string, int>{" ", HELP1}));
    for (size_t x = 1; x < 79; ++x) EXPECT_EQ(rule[x], (std::pair<std::string, int>{"\u2500", HELP2}));
    const auto first = decodeColoured(lines[3]);
    EXPECT_EQ(first[3], (std::pair<std::string, int>{"-", HELP2}));
    EXPECT_EQ(first[14], (std::pair<std::string, int>{"T", HELP1}));
    EXPECT_EQ(first[42], (std::pair<std::string, int>{"-", HELP2}));
    EXPECT_EQ(first[54], (std::pair<std::string, int>{"M", HELP1}));
    const auto device = decodeColoured(lines[lines.size() - 2]);
    EXPECT_EQ(device[5], (std::pair<std::string, int>{"-", HELP2}));
    EXPECT_EQ(device[11], (std::pair<std::string, int>{"n", HELP2}));
    EXPECT_EQ(device[17], (std::pair<std::string, int>{"N", HELP1}));
}

TEST_F(TextFixture, ClosingTextHighlightsInContactTwo) {
    pretend(80);
    printClosingText(testSettings());
    const std::vector<std::string> lines = splitLines(output());
    ASSERT_EQ(lines.size(), 19u);
    const auto thanks = decodeColoured(lines[2]);
    EXPECT_EQ(thanks[25].second, CONTACT1);
    EXPECT_EQ(thanks[44].second, CONTACT1);
    EXPECT_EQ(thanks[45].second, CONTACT2);
    EXPECT_EQ(thanks[47].second, CONTACT2);
    const auto notice = decodeColoured(lines[4]);
    ASSERT_EQ(notice.size(), 80u);
    EXPECT_EQ(notice[2].second, CONTACT1);
    EXPECT_EQ(notice[64].second, CONTACT1);
    EXPECT_EQ(notice[65].second, CONTACT2);
    EXPECT_EQ(lines[4].find("\x1b[K"), std::string::npos);  // a full line is not painted further
    const auto licence = decodeColoured(lines[5]);
    EXPECT_EQ(licence[11].second, CONTACT1);
    EXPECT_EQ(licence[12].second, CONTACT2);
    EXPECT_EQ(licence[20].second, CONTACT1);
}

TEST_F(TextFixture, ColouredTextResetsBeforeEveryLineEnd) {
    pretend(80);
    writeColored("ab\ncd", 0x0C);
    writeNewline();
    writeColored("e", 0x0C);
    endColoredOutput();
    // BLACK behind the text is the terminal's own background.
    EXPECT_EQ(output(), "\x1b[91;49mab\x1b[0m\n\x1b[91;49mcd\x1b[0m\n\x1b[91;49me\x1b[0m");
    EXPECT_EQ(defaultTextAttribute(), 7);
}

// The closing text goes into the scroll-back: bands of black there would
// stay on a terminal with a light background.
TEST_F(TextFixture, ClosingTextKeepsTheTerminalsOwnBackground) {
    pretend(80);
    printClosingText(testSettings());
    const std::string text = output();
    EXPECT_EQ(text.find("40m"), std::string::npos);
    EXPECT_NE(text.find("\x1b[39;49m"), std::string::npos);  // Contact1, LIGHTGRAY on BLACK
    EXPECT_NE(text.find("\x1b[93;49m"), std::string::npos);  // Contact2, YELLOW on BLACK
    EXPECT_NE(text.find("\x1b[97;41m"), std::string::npos);  // the banner keeps its band
}

// File names and the messages that quote them are the system's UTF-8; module
// text goes through the 437 table. Both come out the same way on every line.
TEST_F(TextFixture, SystemTextIsUtf8AndModuleTextIs437) {
    struct Case {
        int utf8;
        const char* expected;
    };
    for (const Case& c : {Case{1, "caf\u00e9 \u66f2?.mod: File not found\n\u00e9\u2500\n"},
                          // Outside UTF-8, module text gets ASCII stand-ins too.
                          Case{0, "caf? ??.mod: File not found\n?-\n"}}) {
        SCOPED_TRACE(c.utf8);
        std::fclose(file);
        file = std::tmpfile();
        pretend(0);
        consoleState().utf8 = c.utf8;
        writeColoredName("caf\xc3\xa9 \xe6\x9b\xb2\xff.mod: File not found\n", 12);
        writeColored("\x82\xc4\n", 12);
        endColoredOutput();
        EXPECT_EQ(output(), c.expected);
    }
}

TEST_F(TextFixture, DeviceNamesAndDescriptionsAreSystemText) {
    consoleState().utf8 = 1;
    printOptionHelpWithDevices(testSettings(), deviceList({{0, "default", "System default"},
                                                           {1, "hw:CARD=K\xc3\xa4se", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9b\xb2\x1b[2J"}}));
    const std::vector<std::string> lines = splitLines(output());
    ASSERT_GE(lines.size(), 2u);
    // Columns count characters, a wide one as two.
    EXPECT_EQ(lines[lines.size() - 2], "     -c1   hw:CARD=K\u00e4se  Gr\u00fc\u00dfe \u66f2?[2J");
}

TEST_F(TextFixture, NoColorGivesPlainTextAtTheTerminalWidth) {
    setenv("NO_COLOR", "1", 1);
    pretend(100);
    StyledLine line;
    styledLineInit(&line, 0x17);
    styledLinePut(&line, 0, std::string(90, 'n').c_str(), 0x1F);
    printStyledLine(line, 0x17);
    writeColored("\x82\n", 0x0C);
    endColoredOutput();
    unsetenv("NO_COLOR");
    EXPECT_EQ(output(), std::string(90, 'n') + "\n\u00e9\n");
}

TEST_F(TextFixture, PlainTextIsUtf8WithLineEndsKept) {
    writeColored("\x01 caf\x82\r\n\x00", 0x0C);
    writeNewline();
    clearToLineEnd(0x1F);
    endColoredOutput();
    EXPECT_EQ(output(), "\u263a caf\u00e9\r\n\n\n");
}

}  // namespace
}  // namespace kov
