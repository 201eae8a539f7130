/*
 * Encodes drawn frames and checks the resulting escape sequences and text, either against exact
 * byte strings or by playing them through a small terminal model. A test draws into a CellFrame,
 * encodes it, and calls frameMarkShown once the bytes count as delivered; the next encoding then
 * holds just the difference from that picture. The fixture keeps one frame and one output string
 * for its tests, while the first tests call the attribute, character table and UTF-8 functions
 * directly. After a resize the frame is cleared before anything is drawn into it.
 */
#include "console/frame_encode.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"

namespace kov {
namespace {

// SGR numbers of the console colours BLACK, BLUE, GREEN, CYAN, RED, MAGENTA,
// BROWN, LIGHTGRAY, DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED,
// LIGHTMAGENTA, YELLOW, WHITE.
constexpr int FOREGROUND_SGR[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// Entries are the foreground numbers plus 10, so the two tables must stay in step. Blue and red
// trade places against the SGR order: console colour 1 is 34 or 44, console colour 4 is 31 or 41.
constexpr int BACKGROUND_SGR[16] = {40, 44, 42, 46, 41, 45, 43, 47, 100, 104, 102, 106, 101, 105, 103, 107};

TEST(Sgr, EveryAttributeMapsThroughTheConsoleColourOrder) {
    for (int background = 0; background < 16; ++background) {
        for (int foreground = 0; foreground < 16; ++foreground) {
            const uint8_t attr = static_cast<uint8_t>(background << 4 | foreground);
            char out[16];
            // The string is built from the returned length, so no terminating zero is needed. The
            // longest sequence, such as "\x1b[97;107m", takes 9 of the 16 bytes.
            const int n = sgrForAttribute(attr, out);
            const std::string expected = "\x1b[" + std::to_string(FOREGROUND_SGR[foreground]) + ";" +
                                         std::to_string(BACKGROUND_SGR[background]) + "m";
            EXPECT_EQ(std::string(out, n), expected) << "attribute " << int(attr);
        }
    }
}

std::string utf8Of(uint16_t unit) {
    char out[4];
    return std::string(out, utf8Encode(unit, out));
}

std::string cp437(uint8_t c) {
    char out[4];
    return std::string(out, cp437ToUtf8(c, out));
}

TEST(CharTable, PlayerScreenCharactersAndSymbols) {
    const struct {
        uint8_t character;
        uint16_t unit;
        const char* utf8;
    } cases[] = {
        {0, 0x0020, " "},           {1, 0x263A, "\u263A"},   {7, 0x2022, "\u2022"},
        {16, 0x25BA, "\u25BA"},     {31, 0x25BC, "\u25BC"},  {'A', 'A', "A"},
        {127, 0x2302, "\u2302"},    {128, 0x00C7, "\u00C7"}, {130, 0x00E9, "\u00E9"},
        {175, 0x00BB, "\u00BB"},    {179, 0x2502, "\u2502"}, {196, 0x2500, "\u2500"},
        {221, 0x258C, "\u258C"},    {222, 0x2590, "\u2590"}, {254, 0x25A0, "\u25A0"},
        {255, 0x00A0, "\u00A0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(charTable[c.character], c.unit) << int(c.character);
        EXPECT_EQ(cp437(c.character), c.utf8) << int(c.character);
    }
}

TEST(CharTable, NoControlCharactersAndOnlyZeroSharesTheBlank) {
    // Entry 0 stays out of the set because it maps to the same blank as entry 32. The other 255
    // must differ, or two characters would look alike on the screen.
    std::set<uint16_t> seen;
    for (int c = 0; c < 256; ++c) {
        const uint16_t unit = charTable[c];
        EXPECT_FALSE(unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) << c;
        if (c != 0) {
            EXPECT_TRUE(seen.insert(unit).second) << "duplicate at " << c;
        }
    }
    EXPECT_EQ(charTable[0], charTable[32]);
}

// The values lie on both sides of the points where the length changes: 0x7F takes one byte, 0x80
// and 0x7FF two, 0x800 three. Surrogates have no UTF-8 form, so both ends of their range become
// U+FFFD, which is EF BF BD.
TEST(Utf8, EncodesTheBasicPlaneAndReplacesSurrogates) {
    EXPECT_EQ(utf8Of(0x41), "A");
    EXPECT_EQ(utf8Of(0x7F), "\x7f");
    EXPECT_EQ(utf8Of(0x80), "\xc2\x80");
    EXPECT_EQ(utf8Of(0x7FF), "\xdf\xbf");
    EXPECT_EQ(utf8Of(0x800), "\xe0\xa0\x80");
    EXPECT_EQ(utf8Of(0xFFFF), "\xef\xbf\xbf");
    EXPECT_EQ(utf8Of(0xD800), "\xef\xbf\xbd");
    EXPECT_EQ(utf8Of(0xDFFF), "\xef\xbf\xbd");
}

// A small terminal that understands what the encoder sends: cursor
// positioning, SGR colours, clearing, and UTF-8 text with auto-wrap off.
struct ModelCell {
    std::string text = " ";
    int fg = -1;  // -1: the terminal's own colour
    int bg = -1;
    bool operator==(const ModelCell&) const = default;
};

struct TerminalModel {
    int width;
    int height;
    std::vector<ModelCell> cells;
    // The cursor counts from 0 here, while the sequences count from 1. The colours are the current
    // pen, copied into a cell when it is written.
    int row = 0, column = 0, fg = -1, bg = -1;

    TerminalModel(int w, int h) : width(w), height(h), cells(static_cast<size_t>(w * h)) {}

    // A failed ASSERT returns from this function alone, so a caller that must stop has to ask
    // HasFatalFailure afterwards.
    void feed(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            if (bytes[i] == '\x1b') {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                // The parameters run up to the first byte in 0x40..0x7E, which names the command.
                // For "\x1b[2;3H" that hands "2;3" and 'H' to command.
                size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
                ASSERT_LT(end, bytes.size());
                command(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
                continue;
            }
            const unsigned char lead = static_cast<unsigned char>(bytes[i]);
            ASSERT_GE(lead, 0x20) << "control byte sent to the terminal";
            // The lead byte decides how many bytes form one cell: 0xE2 is below 0xF0 but not below
            // 0xE0, so three bytes are taken.
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            ModelCell& cell = cells[static_cast<size_t>(row * width + column)];
            cell = ModelCell{bytes.substr(i, length), fg, bg};
            if (column < width - 1) ++column;  // auto-wrap off: the last column is overwritten
            i += length;
        }
    }

    void command(const std::string& parameters, char final) {
        std::vector<int> numbers;
        size_t start = 0;
        while (start <= parameters.size()) {
            const size_t semicolon = parameters.find(';', start);
            // After the last semicolon the count becomes very large and substr stops at the end of
            // the string. "2;3" yields "2", then "3", and the npos test ends the loop.
            const std::string number = parameters.substr(start, semicolon - start);
            numbers.push_back(number.empty() ? 0 : std::stoi(number));
            if (semicolon == std::string::npos) break;
            start = semicolon + 1;
        }
        if (final == 'H') {
            ASSERT_EQ(numbers.size(), 2u);
            // A position past the edge lands on the edge before it is made zero-based: column 99
            // on a model 80 wide becomes 79.
            row = std::min(numbers[0], height) - 1;
            column = std::min(numbers[1], width) - 1;
        } else if (final == 'm') {
            // The numbers fold back to 0..15 in SGR order, not in console order: 97 gives 15 and
            // 44 gives 4.
            for (int n : numbers) {
                if (n == 0) fg = bg = -1;
                else if (n >= 30 && n <= 37) fg = n - 30;
                else if (n >= 90 && n <= 97) fg = n - 90 + 8;
                else if (n >= 40 && n <= 47) bg = n - 40;
                else if (n >= 100 && n <= 107) bg = n - 100 + 8;
                else ADD_FAILURE() << "unexpected SGR " << n;
            }
        } else if (final == 'J') {
            ASSERT_EQ(numbers, std::vector<int>{2});
            // Cleared cells take the current colours, so the "\x1b[0m" that the encoder puts
            // before "\x1b[2J" decides how the empty screen looks.
            for (ModelCell& cell : cells) cell = ModelCell{" ", fg, bg};
        } else {
            ADD_FAILURE() << "unexpected sequence ending in " << final;
        }
    }
};

// What the model must show for a frame: the cell's UTF-8 and its colours.
void expectShows(const TerminalModel& model, const CellFrame& frame) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Cell& cell = frame.cells[y * frame.width + x];
            // ansiColor brings the console's colour index into the SGR order that the model
            // stores: attribute 0x1F expects foreground 15 and background 4.
            const ModelCell expected{utf8Of(cell.ch), ansiColor(cell.attr & 15), ansiColor(cell.attr >> 4)};
            ASSERT_EQ(model.cells[static_cast<size_t>(y * model.width + x)], expected) << x << "," << y;
        }
    }
}

struct FrameFixture : testing::Test {
    CellFrame frame;
    std::string out;
    ~FrameFixture() override { frameRelease(&frame); }

    // Returns the difference since the last frameMarkShown but marks nothing itself, so a second
    // call repeats the same cells. Zero for both sizes sends the whole frame.
    std::string encode(int visibleColumns = 0, int visibleRows = 0) {
        out.clear();
        frameEncode(frame, visibleColumns, visibleRows, &out);
        return out;
    }
};

TEST_F(FrameFixture, FirstFrameClearsAndSendsEveryRowWithColourChangesOnly) {
    ASSERT_TRUE(frameResize(&frame, 4, 2));
    frameClear(&frame);
    putText(&frame, 0, 0, "ab", 0x1F);
    putCell(&frame, 3, 1, 196, 0x4E);
    // Colours are sent when they change, also across rows: after "ab" in 0x1F come two blanks in
    // 7, the three blanks of the next row reuse that colour, and the line cell in 0x4E brings
    // 93;41 just before it.
    EXPECT_EQ(encode(),
              "\x1b[0m\x1b[2J"
              "\x1b[1;1H\x1b[97;44mab\x1b[37;40m  "
              "\x1b[2;1H   \x1b[93;41m\u2500");
}

// A terminal whose character set is not UTF-8 gets one ASCII byte a cell:
// the player screen's boxes, blocks and pointers keep their shapes.
TEST_F(FrameFixture, WithoutUtf8EveryCellIsOneAsciiCharacterOfTheSameShape) {
    const struct {
        uint8_t character;
        char standIn;
    } cases[] = {
        {196, '-'}, {205, '='}, {179, '|'}, {186, '|'}, {218, '+'}, {206, '+'}, {176, '.'},
        {177, ':'}, {219, '#'}, {254, '#'}, {221, '|'}, {222, '|'}, {175, '>'}, {16, '>'},
        {17, '<'},  {30, '^'},  {31, 'v'},  {130, '?'}, {'A', 'A'}, {255, ' '},
    };
    ASSERT_TRUE(frameResize(&frame, int(std::size(cases)), 1));
    frameClear(&frame);
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        putCell(&frame, int(i), 0, cases[i].character, 7);
        expected += cases[i].standIn;
    }
    out.clear();
    frameEncode(frame, 0, 0, &out, false);
    EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[37;40m" + expected);
}

TEST_F(FrameFixture, UnchangedFrameSendsNothing) {
    ASSERT_TRUE(frameResize(&frame, 80, 50));
    frameClear(&frame);
    putText(&frame, 5, 5, "unchanged", 0x2A);
    // The frame has 80 * 50 = 4000 cells, and each takes at least one byte besides the control
    // sequences.
    EXPECT_GT(encode().size(), 4000u);
    frameMarkShown(&frame);
    EXPECT_EQ(encode(), "");
}

TEST_F(FrameFixture, ChangedCellsSendOnlyTheirSpanOfTheRow) {
    ASSERT_TRUE(frameResize(&frame, 20, 3));
    frameClear(&frame);
    frameMarkShown(&frame);
    putText(&frame, 2, 1, "x", 0x07);
    EXPECT_EQ(encode(), "\x1b[2;3H\x1b[37;40mx");
    putText(&frame, 9, 1, "y", 0x0C);
    // The x has not been marked as shown, so the span runs from column 2 to column 9 and includes
    // the six unchanged blanks between them.
    EXPECT_EQ(encode(), "\x1b[2;3H\x1b[37;40mx      \x1b[91;40my");
    frameMarkShown(&frame);
    putCell(&frame, 19, 2, 'z', 0x70);
    EXPECT_EQ(encode(), "\x1b[3;20H\x1b[30;47mz");
}

// A wide character moves the terminal's cursor two columns: its right half is
// never sent, a half without its other half goes out as a blank, and a change
// of either half sends both.
TEST_F(FrameFixture, WideCharactersKeepTheRowInPlace) {
    ASSERT_TRUE(frameResize(&frame, 5, 1));
    frameClear(&frame);
    fillCells(&frame, 0, 0, 1, 1, 0x66F2, 7);
    fillCells(&frame, 1, 0, 1, 1, CELL_WIDE_TAIL, 7);
    fillCells(&frame, 2, 0, 1, 1, 'x', 7);
    fillCells(&frame, 3, 0, 1, 1, CELL_WIDE_TAIL, 7);  // no wide character to its left
    fillCells(&frame, 4, 0, 1, 1, 0x66F2, 7);           // no room for its right half
    // The wide character fills columns 0 and 1, x stands in column 2, and the stray halves in
    // columns 3 and 4 become blanks, so the text still covers exactly five columns.
    EXPECT_EQ(encode(), "\x1b[0m\x1b[2J\x1b[1;1H\x1b[37;40m\u66f2x  ");
    frameMarkShown(&frame);

    fillCells(&frame, 1, 0, 1, 1, 'y', 7);  // the right half replaced
    // The cell in column 0 did not change, but without its right half it has to be sent again, as
    // a blank.
    EXPECT_EQ(encode(), "\x1b[1;1H\x1b[37;40m y");
    frameMarkShown(&frame);
    fillCells(&frame, 0, 0, 1, 1, 0x66F2, 0x1F);
    fillCells(&frame, 1, 0, 1, 1, CELL_WIDE_TAIL, 0x1F);
    EXPECT_EQ(encode(), "\x1b[1;1H\x1b[97;44m\u66f2");
}

TEST_F(FrameFixture, SizeChangeOrForgottenScreenSendsEverything) {
    ASSERT_TRUE(frameResize(&frame, 10, 4));
    frameClear(&frame);
    frameMarkShown(&frame);
    EXPECT_EQ(encode(), "");
    frameForgetShown(&frame);
    const std::string afterForget = encode();
    // With position 0, rfind can match only at the start, so this asks whether the bytes begin
    // with the reset and the clearing.
    EXPECT_EQ(afterForget.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_NE(afterForget.find("\x1b[4;1H"), std::string::npos);
    frameMarkShown(&frame);
    ASSERT_TRUE(frameResize(&frame, 11, 4));
    frameClear(&frame);
    const std::string afterResize = encode();
    EXPECT_EQ(afterResize.rfind("\x1b[0m\x1b[2J", 0), 0u);
    TerminalModel model(11, 4);
    model.feed(afterResize);
    expectShows(model, frame);
}

TEST_F(FrameFixture, CellsBeyondTheRealTerminalAreNotSent) {
    ASSERT_TRUE(frameResize(&frame, 20, 10));
    frameClear(&frame);
    putCell(&frame, 19, 9, '#', 0x70);
    putCell(&frame, 14, 0, '*', 0x70);
    putCell(&frame, 15, 0, '!', 0x70);
    // With 15 columns and 8 rows visible, column 14 is the last one sent and column 15 the first
    // left out. Row 8 of the frame is also beyond the edge; it would be addressed as "9;" in the
    // terminal's count.
    const std::string bytes = encode(15, 8);
    EXPECT_EQ(bytes.find("\x1b[9;"), std::string::npos);
    EXPECT_EQ(bytes.find('#'), std::string::npos);
    EXPECT_EQ(bytes.find('!'), std::string::npos);
    EXPECT_NE(bytes.find('*'), std::string::npos);
}

TEST_F(FrameFixture, ControlCodeUnitsNeverReachTheTerminal) {
    ASSERT_TRUE(frameResize(&frame, 6, 1));
    frameClear(&frame);
    fillCells(&frame, 0, 0, 1, 1, 0x1B, 7);
    fillCells(&frame, 1, 0, 1, 1, 0x07, 7);
    fillCells(&frame, 2, 0, 1, 1, 0x9B, 7);
    fillCells(&frame, 3, 0, 1, 1, 0x7F, 7);
    fillCells(&frame, 4, 0, 1, 1, 0xD801, 7);
    fillCells(&frame, 5, 0, 1, 1, 0x2588, 7);
    EXPECT_EQ(encode(), "\x1b[0m\x1b[2J\x1b[1;1H\x1b[37;40m    \ufffd\u2588");
}

// Random drawing over many frames: after every flush the modelled terminal
// shows exactly the frame, whatever the diff left out.
TEST_F(FrameFixture, DiffsKeepTheTerminalEqualToTheFrame) {
    std::mt19937 random(7);
    TerminalModel model(80, 50);
    ASSERT_TRUE(frameResize(&frame, 80, 50));
    frameClear(&frame);
    for (int round = 0; round < 60; ++round) {
        const int changes = static_cast<int>(random() % 12);
        for (int i = 0; i < changes; ++i) {
            // x runs from -5 to 84 and y from -3 to 52, beyond all four edges of the 80x50 frame,
            // so clipping takes part as well.
            const int x = static_cast<int>(random() % 90) - 5;
            const int y = static_cast<int>(random() % 56) - 3;
            const uint8_t attr = static_cast<uint8_t>(random());
            if (random() % 2)
                fillCells(&frame, x, y, static_cast<int>(random() % 30), static_cast<int>(random() % 4),
                          charTable[random() % 256], attr);
            else
                putText(&frame, x, y, "\xc4\xb3text\xfe\x07", attr);
        }
        model.feed(encode());
        if (HasFatalFailure()) return;
        // Marking comes after feeding: what the frame takes as shown must be what the terminal has
        // received, or the next difference would start from a wrong picture.
        frameMarkShown(&frame);
        expectShows(model, frame);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace kov
