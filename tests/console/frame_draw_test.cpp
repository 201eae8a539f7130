#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console/frame_encode.h"

namespace kov {
namespace {

constexpr int WIDTH = 10;
constexpr int HEIGHT = 4;

struct DrawFixture : testing::Test {
    CellFrame frame;
    DrawFixture() {
        frameResize(&frame, WIDTH, HEIGHT);
        fillCells(&frame, 0, 0, WIDTH, HEIGHT, '.', 0);
    }
    ~DrawFixture() override { frameRelease(&frame); }

    // A row as ASCII; characters outside ASCII show as '?'.
    std::string row(int y) const {
        std::string text;
        for (int x = 0; x < WIDTH; ++x) {
            const uint16_t ch = frame.cells[y * WIDTH + x].ch;
            text.push_back(ch < 128 ? static_cast<char>(ch) : '?');
        }
        return text;
    }
    std::string rows() const {
        std::string all;
        for (int y = 0; y < HEIGHT; ++y) all += row(y) + "|";
        return all;
    }
};

struct TextCase {
    const char* name;
    int column;
    int row;
    int maxCount;  // < 0: putText
    int written;
    const char* rows;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }


class PutTextClipping : public DrawFixture, public testing::WithParamInterface<TextCase> {};

TEST_P(PutTextClipping, WritesOnlyInsideTheFrame) {
    const TextCase& c = GetParam();
    const int written = c.maxCount < 0 ? putText(&frame, c.column, c.row, "abcdef", 0x1E)
                                       : putTextN(&frame, c.column, c.row, "abcdef", c.maxCount, 0x1E);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(rows(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PutTextClipping,
    testing::Values(
        TextCase{"Inside", 2, 1, -1, 6, "..........|..abcdef..|..........|..........|"},
        TextCase{"LeftEdgeCut", -3, 0, -1, 3, "def.......|..........|..........|..........|"},
        TextCase{"RightEdgeCut", 7, 3, -1, 3, "..........|..........|..........|.......abc|"},
        TextCase{"FarLeft", -6, 0, -1, 0, "..........|..........|..........|..........|"},
        TextCase{"FarLeftExtreme", INT_MIN, 0, -1, 0, "..........|..........|..........|..........|"},
        TextCase{"AtRightEdge", 10, 0, -1, 0, "..........|..........|..........|..........|"},
        TextCase{"FarRightExtreme", INT_MAX, 0, -1, 0, "..........|..........|..........|..........|"},
        TextCase{"AboveTop", 0, -1, -1, 0, "..........|..........|..........|..........|"},
        TextCase{"BelowBottom", 0, 4, -1, 0, "..........|..........|..........|..........|"},
        TextCase{"CountLimits", 0, 2, 2, 2, "..........|..........|ab........|..........|"},
        TextCase{"CountBeyondText", 0, 2, 50, 6, "..........|..........|abcdef....|..........|"},
        TextCase{"CountZero", 0, 2, 0, 0, "..........|..........|..........|..........|"},
        TextCase{"CountAndLeftCut", -2, 1, 4, 2, "..........|cd........|..........|..........|"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(DrawFixture, PutTextNWithNegativeCountWritesNothing) {
    EXPECT_EQ(putTextN(&frame, 0, 0, "abc", -1, 7), 0);
    EXPECT_EQ(row(0), "..........");
}

TEST_F(DrawFixture, TextGoesThroughCharTableAndKeepsTheAttribute) {
    putText(&frame, 0, 0, "\xc4\x00", 0x4E);
    putCell(&frame, 1, 0, 0, 0x12);
    EXPECT_EQ(frame.cells[0].ch, 0x2500);
    EXPECT_EQ(frame.cells[0].attr, 0x4E);
    EXPECT_EQ(frame.cells[1].ch, 0x20);
    EXPECT_EQ(frame.cells[1].attr, 0x12);
}

struct FillCase {
    const char* name;
    int column, row, width, height;
    const char* rows;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }


class FillClipping : public DrawFixture, public testing::WithParamInterface<FillCase> {};

TEST_P(FillClipping, FillsOnlyInsideTheFrame) {
    const FillCase& c = GetParam();
    fillCells(&frame, c.column, c.row, c.width, c.height, '#', 0x70);
    EXPECT_EQ(rows(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FillClipping,
    testing::Values(
        FillCase{"Inside", 1, 1, 3, 2, "..........|.###......|.###......|..........|"},
        FillCase{"TopLeftCorner", -2, -1, 4, 2, "##........|..........|..........|..........|"},
        FillCase{"BottomRightCorner", 8, 3, 5, 5, "..........|..........|..........|........##|"},
        FillCase{"WholeFrameAndMore", -5, -5, 100, 100, "##########|##########|##########|##########|"},
        FillCase{"HugeSizeDoesNotWrap", 5, 2, INT_MAX, INT_MAX, "..........|..........|.....#####|.....#####|"},
        FillCase{"ZeroWidth", 0, 0, 0, 3, "..........|..........|..........|..........|"},
        FillCase{"NegativeHeight", 0, 0, 3, -1, "..........|..........|..........|..........|"},
        FillCase{"LeftOfFrame", -4, 0, 4, 4, "..........|..........|..........|..........|"},
        FillCase{"BelowFrame", 0, 4, 4, 4, "..........|..........|..........|..........|"}),
    [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST_F(DrawFixture, FillStoresTheCodeUnitUntranslated) {
    fillCells(&frame, 0, 0, 2, 1, 0x2588, 0x1F);
    fillCells(&frame, 2, 0, 1, 1, 0xC4, 0x1F);
    EXPECT_EQ(frame.cells[0].ch, 0x2588);
    EXPECT_EQ(frame.cells[1].ch, 0x2588);
    EXPECT_EQ(frame.cells[2].ch, 0xC4);
}

TEST_F(DrawFixture, PutCellClipsAtEveryEdge) {
    for (const auto& [x, y] : {std::pair{-1, 0}, {WIDTH, 0}, {0, -1}, {0, HEIGHT}, {INT_MIN, INT_MAX}})
        putCell(&frame, x, y, '#', 7);
    putCell(&frame, WIDTH - 1, HEIGHT - 1, '#', 7);
    EXPECT_EQ(rows(), "..........|..........|..........|.........#|");
}

// File names are the system's text: UTF-8 where the locale says so, every
// other character a '?'; module text goes through the 437 table whatever the
// locale. Cells are shown as UTF-8, a wide character's right half as '|'.
struct NameCase {
    const char* label;
    int utf8;
    const char* name;
    int maxColumns;
    const char* shown;
    int used;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class NameDrawing : public testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        consoleResetState();
        ASSERT_TRUE(frameResize(&frame, 8, 1));
        fillCells(&frame, 0, 0, 8, 1, '.', 0);
    }
    void TearDown() override {
        frameRelease(&frame);
        consoleResetState();
    }
    std::string shown() const {
        std::string text;
        for (int x = 0; x < frame.width; ++x) {
            if (frame.cells[x].ch == CELL_WIDE_TAIL) {
                text += '|';
                continue;
            }
            char bytes[4];
            text.append(bytes, size_t(utf8Encode(frame.cells[x].ch, bytes)));
        }
        return text;
    }
    CellFrame frame;
};

TEST_P(NameDrawing, ShowsWhatTheTerminalCanShow) {
    const NameCase& c = GetParam();
    consoleState().utf8 = c.utf8;
    EXPECT_EQ(putName(&frame, 1, 0, c.name, c.maxColumns, 0x1E), c.used);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(frame.cells[1].attr, c.used > 0 ? 0x1E : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameDrawing,
    testing::Values(
        NameCase{"Ascii", 1, "song.mod", 99, ".song.mo", 7},
        NameCase{"Utf8Letters", 1, "caf\xc3\xa9 \xd0\xaf", 99, ".caf\u00e9 \u042f.", 6},
        NameCase{"NotUtf8Locale", 0, "caf\xc3\xa9 \xd0\xaf", 99, ".caf? ?.", 6},
        NameCase{"InvalidBytes", 1, "a\xff\xc3(b", 99, ".a??" "(b..", 5},
        NameCase{"OverlongAndSurrogate", 1, "\xc0\xaf\xed\xa0\x80", 99, ".?????..", 5},
        NameCase{"CutSequenceAtTheEnd", 1, "ab\xe2\x94", 99, ".ab??...", 4},
        NameCase{"ControlCharacters", 1, "a\x1b[2J\x07\xc2\x9b", 99, ".a?[2J??", 7},
        NameCase{"WideTakesTwoCells", 1, "\xe6\x9b\xb2x", 99, ".\u66f2|x....", 3},
        NameCase{"WideDoesNotFitTheLimit", 1, "ab\xe6\x9b\xb2", 3, ".ab.....", 2},
        NameCase{"WideAtTheFrameEdge", 1, "abcdef\xe6\x9b\xb2", 99, ".abcdef ", 8},
        NameCase{"CombiningMarkLeftOut", 1, "e\xcc\x81!", 99, ".e!.....", 2},
        NameCase{"DirectionOverrideLeftOut", 1, "a\xe2\x80\xae" "b", 99, ".ab.....", 2},
        NameCase{"BeyondSixteenBits", 1, "\xf0\x9f\x8e\xb5!", 99, ".?!.....", 2},
        NameCase{"MaxColumnsCut", 1, "abcdef", 2, ".ab.....", 2},
        NameCase{"Empty", 1, "", 99, "........", 0}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST_F(DrawFixture, ModuleTextKeepsThe437TableWhateverTheLocale) {
    for (int utf8 : {0, 1}) {
        consoleResetState();
        consoleState().utf8 = utf8;
        putText(&frame, 0, 0, "\x82\xc4\x01", 7);
        EXPECT_EQ(frame.cells[0].ch, 0x00E9) << utf8;
        EXPECT_EQ(frame.cells[1].ch, 0x2500) << utf8;
        EXPECT_EQ(frame.cells[2].ch, 0x263A) << utf8;
    }
    consoleResetState();
}

TEST(FrameStorage, OnlyGrowsAndAFailedFrameDrawsNothing) {
    CellFrame frame;
    ASSERT_TRUE(frameResize(&frame, 80, 50));
    Cell* storage = frame.cells;
    ASSERT_TRUE(frameResize(&frame, 80, 25));
    EXPECT_EQ(frame.cells, storage);
    EXPECT_EQ(frame.capacity, 4000);
    EXPECT_EQ(frame.height, 25);
    frameRelease(&frame);

    CellFrame empty;
    EXPECT_FALSE(frameResize(&empty, 0, 25));
    fillCells(&empty, 0, 0, 10, 10, '#', 7);
    putCell(&empty, 0, 0, '#', 7);
    EXPECT_EQ(putText(&empty, 0, 0, "abc", 7), 0);
    fillCells(nullptr, 0, 0, 1, 1, '#', 7);
    EXPECT_EQ(putText(nullptr, 0, 0, "abc", 7), 0);
}

TEST(BeginFrame, WithoutATerminalIsEightyByTwentyFiveBlanks) {
    consoleResetState();
    CellFrame* frame = beginFrame();
    ASSERT_EQ(frame->width, 80);
    ASSERT_EQ(frame->height, 25);
    for (int i = 0; i < 80 * 25; ++i) {
        ASSERT_EQ(frame->cells[i].ch, 0x20);
        ASSERT_EQ(frame->cells[i].attr, 7);
    }
    putText(frame, 0, 0, "dirty", 0x4F);
    frame = beginFrame();
    EXPECT_EQ(frame->cells[0].ch, 0x20);
    EXPECT_EQ(frame->cells[0].attr, 7);
    flushFrame();  // not open: writes nothing and must not fail
    EXPECT_FALSE(screenIsActive());
    EXPECT_EQ(readKey(), 0);
    consoleResetState();
}

}  // namespace
}  // namespace kov
