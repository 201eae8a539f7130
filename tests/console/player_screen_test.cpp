// The player screen drawn into frames of several sizes, no terminal needed.
// Every colour index gets its own attribute, so a cell's attribute tells which
// screen element drew it.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/version.h"
#include "console/console_state.h"
#include "console/frame_encode.h"
#include "console/player_screen.h"

namespace kov {
namespace {

// The sum has to fit in a byte, which leaves room for 128 colours. The values begin at 0x80 and so
// never equal 7, the attribute of a cell that was merely cleared.
uint8_t colorOf(int index) { return uint8_t(0x80 + index); }

// A line of texts placed at their columns, cut at width, trailing blanks removed.
std::string placed(std::initializer_list<std::pair<int, const char*>> parts, int width = 80) {
    // One byte stands for one column here, so the parts have to be plain ASCII.
    std::string line(size_t(width), ' ');
    for (const auto& [column, text] : parts)
        for (size_t i = 0; text[i] && column + int(i) < width; ++i) line[size_t(column) + i] = text[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blanks at the end go because text() drops them too; otherwise no comparison could succeed.
    return line;
}

// Takes a string rather than a character because the symbols are several UTF-8 bytes long.
std::string repeated(const char* text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Holds everything the screen is drawn from, with state pointing at the other members. A test can
// therefore change settings, module or snapshot after SetUp and the next draw sees it.
class PlayerScreen : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < COLOR_COUNT; ++i) settings.colors[i] = colorOf(i);
        // 32 characters, one for each channel of the largest module tested: channel 0 is marked
        // with '1', channel 31 with 'W'.
        settings.channelId.set("123456789ABCDEFGHIJKLMNOPQRSTUVW");
        module->name.set("Screen check");
        // Sizes are shown in whole kilobytes, rounded down: 12672 / 1024 is 12.4 and appears as
        // 12K, while the 5000 below gives 4.9 and appears as 4K.
        module->fileSize = 12672;
        module->memoryUsed = 5000;
        // The screen shows the number of the last order, not the count, so 6 orders at index 2
        // read "2/5".
        module->orderCount = 6;
        // The initial speed and tempo appear when there is no snapshot. They differ from the
        // snapshot's 3 and 140, so a test can tell which source was used.
        module->initialSpeed = 6;
        module->initialTempo = 125;
        setChannels(4);
        setInstruments(31);
        state.masterVolume = 48;
        snapshot.orderIndex = 2;
        snapshot.row = 0x1A;
        snapshot.speed = 3;
        snapshot.tempo = 140;
        // 83500 ms are 83 whole seconds, shown as 1:23.
        snapshot.timeMs = 83500;
        state.settings = &settings;
        state.module = module.get();
        state.snapshot = &snapshot;
        state.deviceName.set("No sound");
        state.sampleRate = 44100;
        state.fileName.set("check.mod");
    }
    void TearDown() override { frameRelease(&frame); }

    void setChannels(int count) {
        module->channelCount = count;
        // All channels are reset, not just the first count, so nothing an earlier play() set
        // survives. A test has to call this before play().
        for (int c = 0; c < MAX_CHANNELS; ++c) {
            snapshot.channels[c] = SnapshotChannel{};
            // -1 means no note; 0 would be a real one, C-0.
            snapshot.channels[c].note = -1;
            // Even channels lean left and odd ones right, which appears as "L 32" and "R 32".
            snapshot.channels[c].pan = c % 2 ? 32 : -32;
        }
    }
    void setInstruments(int count) {
        module->sampleCount = count;
        // Instruments count from 1, so samples[0] is not set here. Names beyond count stay as they
        // were.
        for (int s = 1; s <= count; ++s) {
            module->samples[s].name.format("instrument %d", s);
            // Odd instruments have data and even ones do not, which decides whether the list puts
            // a bullet before the name.
            module->samples[s].hasData = s % 2;
        }
    }
    // Channel c plays instrument s, note n, volume v, effect e.
    void play(int c, int s, int n, int v, int e = 0) {
        // The fields muted, peak, pan and surround are left alone, so a test may set them before
        // or after this call.
        SnapshotChannel& entry = snapshot.channels[c];
        entry.instrument = s;
        entry.note = n;
        entry.volume = v;
        entry.effect = e;
        entry.playing = 1;
    }

    void draw(int width, int height) {
        // Resizing and clearing on each draw removes what the previous one left, so several
        // pictures can be checked in one test. Drawing may also write to state: it corrects the
        // two scroll positions.
        ASSERT_TRUE(frameResize(&frame, width, height));
        frameClear(&frame);
        drawPlayerScreen(&frame, &state);
    }

    const Cell& cell(int column, int row) const { return frame.cells[row * frame.width + column]; }
    uint8_t attr(int column, int row) const { return cell(column, row).attr; }
    // The row as UTF-8, trailing blanks removed.
    std::string text(int row) const { return text(0, row, frame.width); }
    // Takes count cells, not bytes, and stops at the right edge of the frame. An area of blanks
    // gives an empty string, which is how the tests ask whether a place is empty.
    std::string text(int column, int row, int count) const {
        std::string out;
        for (int x = column; x < column + count && x < frame.width; ++x) {
            if (cell(x, row).ch == CELL_WIDE_TAIL) continue;  // the wide character covers it
            char bytes[4];
            out.append(bytes, size_t(utf8Encode(cell(x, row).ch, bytes)));
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    // True when every cell of the row from column on has this attribute.
    bool rowAttr(int row, uint8_t attribute, int from = 0) const {
        for (int x = from; x < frame.width; ++x)
            if (attr(x, row) != attribute) return false;
        return true;
    }

    Settings settings{};
    std::unique_ptr<Module> module = std::make_unique<Module>();
    Snapshot snapshot{};
    ScreenState state{};
    CellFrame frame;
};

TEST_F(PlayerScreen, HeaderRowsShowTheSongAndThePositionHeard) {
    draw(80, 25);
    // The header, like the rows below it, leaves column 0 blank.
    EXPECT_EQ(text(0), std::string(" ") + KOV_BANNER);
    EXPECT_EQ(text(1), placed({{1, "Song:"}, {7, "Screen check"}, {30, "File size:"}, {41, "12K"},
                               {46, "Memory used:"}, {59, "4K"}, {64, "Mode:"}, {70, "No sound"}}));
    EXPECT_EQ(text(2), placed({{1, "Pattern:"}, {10, "2/5"}, {18, "Row:"}, {23, "1A"}, {26, "Time:"},
                               {32, "1:23"}, {39, "Volume:"}, {47, "48"}, {50, "Rate:"}, {56, "44100"},
                               {63, "Tempo:"}, {70, "3/140"}}));
    EXPECT_TRUE(rowAttr(0, colorOf(COLOR_HEADER)));
    EXPECT_EQ(attr(1, 1), colorOf(COLOR_INFO1));
    EXPECT_EQ(attr(7, 1), colorOf(COLOR_INFO2));
    EXPECT_EQ(attr(70, 2), colorOf(COLOR_INFO2));
    // The value colour ends with the value: column 79 is back to the colour of the labels.
    EXPECT_EQ(attr(79, 2), colorOf(COLOR_INFO1));
}

TEST_F(PlayerScreen, WithoutASnapshotShowsZerosAndEveryTrackMuted) {
    state.snapshot = nullptr;
    // With no song name the file name takes its place.
    module->name.clear();
    draw(80, 25);
    // 28 cells from column 1 reach up to column 28, just short of the "File size:" label at 30.
    EXPECT_EQ(text(1, 1, 28), "Song: check.mod");
    EXPECT_EQ(text(2), placed({{1, "Pattern:"}, {10, "0/5"}, {18, "Row:"}, {23, "00"}, {26, "Time:"},
                               {32, "0:00"}, {39, "Volume:"}, {47, "48"}, {50, "Rate:"}, {56, "44100"},
                               {63, "Tempo:"}, {70, "6/125"}}));
    for (int row = 3; row <= 6; ++row) {
        // The bar is 20 cells wide, with " MUTE " in its middle: 7 + 6 + 7.
        EXPECT_EQ(text(53, row, 26), repeated("\u25a0", 7) + " MUTE " + repeated("\u25a0", 7))
            << "row " << row;
        // Column 72 is the last cell of the bar, so its square is all that may be found from there
        // to the edge.
        EXPECT_EQ(text(72, row, 8), "\u25a0") << "no panning on row " << row;
    }
}

TEST_F(PlayerScreen, FourChannelsOnTwentyFiveLines) {
    // Note 48 reads C-4 because 48 is four octaves of 12. Channel c is drawn on row 3 + c.
    play(0, 3, 48, 64, 11);
    play(1, 12, 24, 9);
    draw(80, 25);
    EXPECT_EQ(text(3), "\u00bbinstrument 3          \u2590 C-4 \u2590 64 \u2590Vibrato         \u2590 " +
                           repeated("\u25a0", 20) + "  L 32");
    // Channel 1 is not selected, so a bar takes the place of the selection mark in column 0. A
    // one-digit volume is padded to keep the separators in line.
    EXPECT_EQ(text(0, 4, 35), "\u258cinstrument 12         \u2590 C-2 \u2590  9 \u2590");
    EXPECT_EQ(attr(0, 3), colorOf(COLOR_TRACK));
    EXPECT_EQ(attr(0, 4), colorOf(COLOR_3D1));
    // These are the four separators between name, note, volume, effect and bar.
    for (int column : {23, 29, 34, 51}) EXPECT_EQ(attr(column, 5), colorOf(COLOR_3D2));
    // The instrument area starts right below the last track and leaves two blank rows.
    EXPECT_EQ(attr(39, 6), colorOf(COLOR_TRACK));
    EXPECT_EQ(text(39, 7, 1), "\u2502");
    // Tracks take rows 3 to 6 and two rows at the bottom stay blank, so the list has rows 7 to 22,
    // 16 in all.
    EXPECT_EQ(text(39, 22, 1), "\u2502");
    EXPECT_EQ(text(23), "");
    EXPECT_EQ(text(24), "");
    EXPECT_TRUE(rowAttr(23, colorOf(COLOR_INSTR1)));
    EXPECT_TRUE(rowAttr(24, colorOf(COLOR_INSTR1)));
}

TEST_F(PlayerScreen, VolumeBarsLightTheirCellsInThreeColours) {
    for (int c = 0; c < 4; ++c) play(c, 1, 49, 40);
    // The cell count is (level + 8) / 16, so the maximum of 320 lights all 20 cells and 8 would be
    // the smallest level to light one.
    state.barLevel[0] = BAR_LEVEL_MAX;
    state.barLevel[1] = 100;  // (100 + 8) / 16: 6 cells
    state.barLevel[2] = 7;    // rounds down to none
    draw(80, 25);
    for (int k = 0; k < BAR_CELLS; ++k) {
        // A full bar has 13 cells in the first colour, 4 in the second and the rest in the third.
        // The colour belongs to the cell's place, not to the level, which is why the six cells
        // below all use the first.
        const uint8_t full = k <= 12 ? colorOf(COLOR_VOLUMEBAR1) : k <= 16 ? colorOf(COLOR_VOLUMEBAR2)
                                                                           : colorOf(COLOR_VOLUMEBAR3);
        EXPECT_EQ(attr(53 + k, 3), full) << "cell " << k;
        EXPECT_EQ(attr(53 + k, 4), k < 6 ? colorOf(COLOR_VOLUMEBAR1) : colorOf(COLOR_TRACK)) << "cell " << k;
        EXPECT_EQ(attr(53 + k, 5), colorOf(COLOR_TRACK)) << "cell " << k;
    }
}

TEST_F(PlayerScreen, ThirtyTwoChannelsScrollToTheSelectedTrack) {
    setChannels(32);
    struct Case {
        // scrollBefore is what the state holds on entry; firstShown is what drawing must leave in
        // it.
        int height, selected, scrollBefore;
        int firstShown, lastRow, instrumentTop, instrumentRows;
    };
    const Case cases[] = {
        {25, 0, 0, 0, 20, 21, 2},     // 18 tracks on rows 3..20, two instrument rows
        {25, 20, 0, 3, 20, 21, 2},    // channel 20 becomes the last visible line
        {25, 5, 10, 5, 20, 21, 2},    // selecting above the list scrolls up to it
        {25, 31, 30, 14, 20, 21, 2},  // never scrolled past the last channel
        {50, 20, 7, 0, 34, 35, 13},   // all 32 tracks fit on 50 lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " lines, channel " << c.selected);
        state.selectedChannel = c.selected;
        state.trackScroll = c.scrollBefore;
        draw(80, c.height);
        // With 18 visible rows, channel 20 needs 20 - 18 + 1 = 3 as the first one shown. The limit
        // is 32 - 18 = 14, reached when channel 31 is selected.
        EXPECT_EQ(state.trackScroll, c.firstShown);
        const int selectedRow = 3 + c.selected - c.firstShown;
        EXPECT_EQ(text(0, selectedRow, 1), "\u00bb");
        // The last visible row may itself be the selected one, as with channel 20 on 25 lines, and
        // then carries the selection mark.
        EXPECT_EQ(text(0, c.lastRow, 1), c.lastRow == selectedRow ? "\u00bb" : "\u258c");
        EXPECT_EQ(attr(1, c.instrumentTop), colorOf(COLOR_INSTR1));
        // The separator in column 39 runs along the whole list, so its last row and the blank
        // below it fix the height of the list exactly.
        EXPECT_EQ(text(39, c.instrumentTop + c.instrumentRows - 1, 1), "\u2502");
        EXPECT_EQ(text(39, c.instrumentTop + c.instrumentRows, 1), "");
    }
}

TEST_F(PlayerScreen, InstrumentColumnsAndScrollClamping) {
    struct Case {
        int channels, height, instruments, scroll;
        int clamped, rows;
        int leftFirst, rightFirst;  // instrument numbers on the first instrument row
        int rightLast;              // on the last row; 0 = the place stays empty
    };
    const Case cases[] = {
        {4, 25, 31, 0, 0, 16, 1, 17, 0},     // 1..16 and 17..31: the last right place empty
        {4, 25, 31, 8, 0, 16, 1, 17, 0},     // Page Down is clamped back
        {8, 25, 40, 5, 5, 12, 6, 26, 37},
        {8, 25, 40, 100, 8, 12, 9, 29, 40},  // scrolls at most to 8
        {8, 25, 40, -16, 0, 12, 1, 21, 32},
        {4, 50, 82, 8, 0, 41, 1, 42, 82},    // 41 rows hold 82 instruments without scrolling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.instruments << " instruments, scroll " << c.scroll);
        setChannels(c.channels);
        setInstruments(c.instruments);
        state.instrumentScroll = c.scroll;
        draw(80, c.height);
        // Half the instruments, rounded up, go into the left column, and the scroll limit is that
        // half less the visible rows: 40 instruments on 12 rows give 20 - 12 = 8. A half that fits
        // gives 0.
        EXPECT_EQ(state.instrumentScroll, c.clamped);
        const int top = 3 + c.channels;
        const int last = top + c.rows - 1;
        EXPECT_EQ(text(10, top, 20), "instrument " + std::to_string(c.leftFirst));
        // The right column starts half the list further on, not one page: with 40 instruments and
        // scroll 5 the left begins at 6 and the right at 26.
        EXPECT_EQ(text(50, top, 20), "instrument " + std::to_string(c.rightFirst));
        // With 31 instruments the right column begins at 17, so its 16th place would be number 32,
        // which does not exist and stays blank.
        EXPECT_EQ(text(50, last, 20), c.rightLast ? "instrument " + std::to_string(c.rightLast) : "");
        EXPECT_EQ(text(39, last + 1, 1), "");
    }
}

TEST_F(PlayerScreen, SoundingInstrumentsAreMarkedWithTheLowestChannelsLetter) {
    setChannels(32);
    setInstruments(20);
    play(2, 3, 30, 50);
    // Channel 2 was set first, yet the mark must be the letter of channel 0: the lowest number
    // wins, not the order of the calls.
    play(0, 3, 30, 50);
    play(31, 4, 30, 50);
    play(5, 12, 30, 50);
    snapshot.channels[5].muted = 1;  // a muted channel marks nothing
    play(6, 13, -1, 50);             // nor one without a note
    // The text has 26 letters, too few for channel 31, whose mark falls back to '*'.
    settings.channelId.set("abcdefghijklmnopqrstuvwxyz");  // no letter for channel 31
    draw(80, 50);
    // 32 tracks from row 3 end on row 34.
    const int top = 35;
    EXPECT_EQ(text(7, top + 2, 20), "a \u2022instrument 3");
    // The letter has a colour of its own, and the bullet and name of a sounding instrument share
    // another.
    EXPECT_EQ(attr(7, top + 2), colorOf(COLOR_INSTR3));
    EXPECT_EQ(attr(9, top + 2), colorOf(COLOR_INSTR2));
    EXPECT_EQ(attr(12, top + 2), colorOf(COLOR_INSTR2));
    EXPECT_EQ(text(7, top + 3, 20), "*  instrument 4");
    // 20 instruments put 11 at the top of the right column, so 12 and 13 are on its second and
    // third rows. Both show an empty mark column.
    EXPECT_EQ(text(47, top + 1, 20), "   instrument 12");
    EXPECT_EQ(attr(50, top + 1), colorOf(COLOR_INSTR1));
    EXPECT_EQ(text(47, top + 2, 20), "  \u2022instrument 13");
}

TEST_F(PlayerScreen, InstrumentListMarksSampledAndFmInstruments) {
    setChannels(4);
    setInstruments(3);
    // Instrument 2 has no sample data, so without this kind its place before the name would be
    // blank; the note symbol depends on the kind alone.
    module->samples[2].kind = SAMPLE_ADLIB;
    draw(80, 25);
    EXPECT_EQ(text(7, 7, 16), "  \u2022instrument 1");
    EXPECT_EQ(text(7, 8, 16), "  \u266binstrument 2");
    // Three instruments split into two on the left and one on the right, so number 3 is back on
    // the first row.
    EXPECT_EQ(text(47, 7, 16), "  \u2022instrument 3");
}

TEST_F(PlayerScreen, PanningTexts) {
    struct Case {
        int pan, surround;
        const char* text;
    };
    // From 60 on, either side is shown as a word, below that as a number: -59 is "L 59" and -60 is
    // "LEFT". Surround comes before any panning value.
    const Case cases[] = {{-64, 0, "LEFT"},   {-60, 0, "LEFT"},  {-59, 0, "L 59"}, {-8, 0, "L  8"},
                          {0, 0, "MIDDLE"},   {8, 0, "R  8"},    {59, 0, "R 59"},  {60, 0, "RIGHT"},
                          {0, 1, "SURND"},    {-64, 1, "SURND"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        snapshot.channels[0].pan = c.pan;
        snapshot.channels[0].surround = c.surround;
        draw(80, 25);
        const int length = int(std::string(c.text).size());
        // The text is aligned to the right and ends in column 78, so "L  8" starts at 75 and
        // "MIDDLE" at 73.
        EXPECT_EQ(text(79 - length, 3, length), c.text);
        // For shorter words the columns in front must be blank; for a word of six letters the
        // count is 0 and the check passes trivially.
        EXPECT_EQ(text(73, 3, 6 - length), "");
        EXPECT_EQ(attr(78, 3), colorOf(COLOR_TRACK));
        EXPECT_EQ(text(79, 3, 1), "");
    }
}

TEST_F(PlayerScreen, PausedAndMutedTracksShowNoDetailsButKeepTheirPanning) {
    for (int c = 0; c < 4; ++c) play(c, c + 1, 49, 40, 1);
    // Set after play(), which does not touch the flag.
    snapshot.channels[1].muted = 1;
    state.barLevel[0] = state.barLevel[1] = BAR_LEVEL_MAX;
    draw(80, 25);
    EXPECT_EQ(text(1, 3, 10), "instrument");
    // The name, note, volume and effect are gone, but the separators stay in their columns.
    EXPECT_EQ(text(1, 4, 50), "                      \u2590     \u2590    \u2590");
    EXPECT_EQ(text(60, 4, 6), " MUTE");
    // The level is at its maximum, yet the bar of a muted track shows no lit cell.
    EXPECT_EQ(attr(53, 4), colorOf(COLOR_TRACK));
    EXPECT_EQ(text(75, 4, 4), "R 32");
    EXPECT_EQ(text(7, 7, 3), "1 \u2022");  // instrument 1 sounds on channel 0
    EXPECT_EQ(text(7, 8, 3), "");         // instrument 2 is on the muted channel

    state.paused = 1;
    draw(80, 25);
    EXPECT_EQ(text(26, 2, 12), "Time: PAUSED");
    for (int row = 3; row <= 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(text(1, row, 22), "");
        EXPECT_EQ(text(60, row, 6), " MUTE");
        for (int k = 0; k < BAR_CELLS; ++k) EXPECT_EQ(attr(53 + k, row), colorOf(COLOR_TRACK));
        // Odd rows hold even channels, since row 3 is channel 0, so the sides come out the other
        // way round than in setChannels.
        EXPECT_EQ(text(75, row, 4), row % 2 ? "L 32" : "R 32");
    }
    EXPECT_EQ(text(7, 7, 3), "  \u2022");  // nothing marked while paused
}

TEST_F(PlayerScreen, WideFramesAreColouredAcrossAndTextsStayLeftOfColumnEighty) {
    play(0, 1, 49, 64);
    state.barLevel[0] = BAR_LEVEL_MAX;
    draw(120, 25);
    for (int row = 0; row < 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(text(80, row, 40), "");
        const uint8_t expected = row == 0 ? colorOf(COLOR_HEADER)
                                 : row <= 2 ? colorOf(COLOR_INFO1)
                                 : row <= 6 ? colorOf(COLOR_TRACK)
                                            : colorOf(COLOR_INSTR1);
        // Beyond column 80 there is no text, but each row still carries the background of its area
        // to the edge of the frame.
        EXPECT_TRUE(rowAttr(row, expected, 80));
    }
    state.helpShown = 1;
    draw(120, 25);
    // From column 60 on, past the help texts, the rows of the overlay must be in its colour to the
    // edge, also beyond column 80.
    for (int row = 1; row <= 20; ++row) EXPECT_TRUE(rowAttr(row, colorOf(COLOR_HELP1), 60)) << row;
    EXPECT_EQ(text(80, 21, 40), "");
}

TEST_F(PlayerScreen, NarrowFramesCutEverythingAtTheirEdge) {
    play(0, 1, 49, 64);
    state.barLevel[0] = BAR_LEVEL_MAX;
    draw(60, 25);
    EXPECT_EQ(frame.width, 60);
    // "4K" starts in column 59, the last one of this frame, so just the 4 remains. placed() cuts
    // at the same width.
    EXPECT_EQ(text(1), placed({{1, "Song:"}, {7, "Screen check"}, {30, "File size:"}, {41, "12K"},
                               {46, "Memory used:"}, {59, "4K"}}, 60));
    // Seven of the bar's 20 cells fit, columns 53 to 59.
    EXPECT_EQ(text(53, 3, 7), "\u25a0\u25a0\u25a0\u25a0\u25a0\u25a0\u25a0");
    EXPECT_EQ(attr(59, 3), colorOf(COLOR_VOLUMEBAR1));
    // The right column starts at 47 and has 13 cells left: three for the marks and ten for
    // "instrument", so the number is cut.
    EXPECT_EQ(text(47, 7, 13), "  \u2022instrument");
}

// Short terminals give every row to the tracks and the instruments: no track
// is dropped to keep blank rows at the bottom.
TEST_F(PlayerScreen, SmallTerminalsUseTheRowsThereAre) {
    struct Case {
        int channels, width, height;
        int tracks;         // shown on rows 3..
        int instrumentRows;  // below them, down to the last row
    };
    // Ten lines leave 7 below the header. With 8 channels one of them is kept for the instruments
    // and 6 go to the tracks; with 4 channels the instruments get the other 3.
    const Case cases[] = {
        {4, 40, 10, 4, 3},
        {8, 40, 10, 6, 1},  // more channels than rows: one instrument row stays
        {4, 32, 8, 4, 1},   // the smallest screen still drawn
        {16, 80, 24, 16, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels on " << c.width << "x" << c.height);
        setChannels(c.channels);
        for (int ch = 0; ch < c.channels; ++ch) play(ch, ch + 1, 49, 40);
        draw(c.width, c.height);
        EXPECT_EQ(text(1, 1, 5), "Song:");
        for (int t = 0; t < c.tracks; ++t) {
            EXPECT_EQ(text(1, 3 + t, 13), "instrument " + std::to_string(t + 1)) << t;
            EXPECT_EQ(attr(1, 3 + t), colorOf(COLOR_TRACK)) << t;
        }
        const int top = 3 + c.tracks;
        EXPECT_EQ(top + c.instrumentRows, c.height);
        for (int row = top; row < c.height; ++row) {
            // A frame 32 wide has no column 39, so there is no separator to look for.
            if (c.width > 39) {
                EXPECT_EQ(text(39, row, 1), "\u2502") << row;
            }
            EXPECT_EQ(text(10, row, 12), "instrument " + std::to_string(row - top + 1)) << row;
        }
    }
}

TEST_F(PlayerScreen, TooSmallTerminalsShowOneCentredLineOnly) {
    struct Case {
        int width, height;
        int row;
        std::string line;
    };
    // The text has 18 characters and starts at (width - 18) / 2: 1 for a width of 20, 6 for 31, 31
    // for 80. The row is height / 2, rounded down. At one column wide the first letter remains.
    const Case cases[] = {
        {20, 5, 2, " Terminal too small"},
        {31, 25, 12, "      Terminal too small"},
        {80, 7, 3, std::string(31, ' ') + "Terminal too small"},
        {1, 1, 0, "T"},
    };
    // Both overlays are switched on to show that neither is drawn over the message.
    state.helpShown = 1;
    state.selectorOpen = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        draw(c.width, c.height);
        for (int row = 0; row < c.height; ++row) {
            EXPECT_EQ(text(row), row == c.row ? c.line : "") << row;
            // Rows without the message keep attribute 7 from frameClear, so nothing else was drawn
            // or coloured.
            EXPECT_EQ(attr(0, row), row == c.row ? colorOf(COLOR_HEADER) : 7) << row;
        }
    }
}

TEST_F(PlayerScreen, OverlaysFitSmallTerminals) {
    for (int number = 1; number <= 10; ++number) {
        settings.effects[number].kind = 'F';
        settings.effects[number].name.format("Effect %d", number);
    }
    state.selectorOpen = 1;
    state.selectorPos = 9;
    draw(40, 10);
    // Centred, moved up, and scrolled so that the highlighted entry shows.
    EXPECT_EQ(text(0, 0, 40), "      Select Digital Effect to use");
    // The title takes row 0 and leaves 9 rows for 11 entries. With entry 9 highlighted the list
    // scrolls by one, so that "X" drops out at the top and 9 stands on the last row.
    EXPECT_EQ(text(0, 1, 40), "  1. Effect 1");
    EXPECT_EQ(text(0, 9, 40), "  9. Effect 9");
    EXPECT_EQ(attr(1, 9), SELECTOR_HIGHLIGHT);
    state.selectorPos = 0;
    draw(40, 10);
    // Moving back to entry 0 scrolls the list to its start again.
    EXPECT_EQ(text(0, 1, 40), "  X. No effect");

    state.selectorOpen = 0;
    state.helpShown = 1;
    draw(40, 10);
    // No room for the title; the descriptions stay whole.
    EXPECT_EQ(text(1), " P           Pause/resume module");
    EXPECT_EQ(text(6), " Left/Right  Go to next/prev pattern");
    draw(80, 10);
    // Two columns hold every entry.
    EXPECT_EQ(text(1), placed({{2, "P"}, {14, "Pause/resume module"}, {40, "L,M,R,U"}, {52, "Left/mid/right/surround"}}));
    EXPECT_EQ(text(9), placed({{2, ", ."}, {14, "Panning left/right"}, {40, "ESC"}, {52, "Exit"}}));
}

TEST_F(PlayerScreen, FileNamesAreDrawnAsTheSystemsTextSongNamesThroughThe437Table) {
    // The console state is shared by the whole program, so the test has to reset it at the end. A
    // failed EXPECT does not return, so that last call is still reached.
    consoleState().utf8 = 1;
    module->name.clear();
    state.fileName.set("M\xc3\xbcsik \xe6\x9b\xb2\xff.mod");
    draw(80, 25);
    // The byte 0xFF can be no part of UTF-8 and is replaced by '?', while the rest of the name
    // stays readable.
    EXPECT_EQ(text(1, 1, 28), "Song: M\u00fcsik \u66f2?.mod");
    module->name.set("M\x81sik");
    draw(80, 25);
    EXPECT_EQ(text(1, 1, 28), "Song: M\u00fcsik");
    consoleResetState();
}

// Song and sample names in UTF-8 (as modern trackers store them) are drawn as
// UTF-8; the same bytes read through the 437 table would be three symbols.
TEST_F(PlayerScreen, ModuleNamesStoredAsUtf8AreDrawnAsUtf8) {
    consoleState().utf8 = 1;
    module->name.set("\xe6\x9b\xb2 No. 1");
    module->samples[2].name.set("Fl\xc3\xb6te");
    // 0x94 is o-umlaut in code page 437. Each name is judged by itself, so this one and the UTF-8
    // name above come out the same on the screen.
    module->samples[3].name.set("Fl\x94te");
    play(0, 2, 48, 64);
    play(1, 3, 48, 64);
    draw(80, 25);
    EXPECT_EQ(text(1, 1, 28), "Song: \u66f2 No. 1");
    EXPECT_EQ(text(1, 3, 22), "Fl\u00f6te");
    EXPECT_EQ(text(1, 4, 22), "Fl\u00f6te");
    EXPECT_EQ(text(10, 8, 28), "Fl\u00f6te");
    module->name.set("\xe6\x9b\xb2\x94");  // one byte that is not UTF-8 makes it all 437
    draw(80, 25);
    // The first three bytes are the same as before, but now each is looked up in the table and
    // gives a symbol of its own.
    EXPECT_EQ(text(1, 1, 28), "Song: \u00b5\u00a2\u2593\u00f6");
    consoleResetState();
}

TEST_F(PlayerScreen, RowZeroShowsThePlaylistPlaceAndTheFileName) {
    consoleState().utf8 = 1;
    state.playlistPlace = 12;
    state.playlistCount = 553;
    state.fileName.set("a very long file name of a song \xc3\xbc.mod");
    draw(80, 25);
    const std::string banner = KOV_BANNER;
    EXPECT_EQ(text(1, 0, int(banner.size())), banner);
    // The text starts at column 50, or two blanks after the banner if that reaches further.
    const int column = std::max(50, 3 + int(banner.size()));
    // Cut at column 78, the last text column; the header colour runs on.
    EXPECT_EQ(text(column, 0, 79 - column), std::string("12/553 a very long file name of a song \u00fc.mod").substr(0, size_t(79 - column)));
    EXPECT_EQ(cell(79, 0).ch, ' ');
    EXPECT_TRUE(rowAttr(0, colorOf(COLOR_HEADER)));
    // Every field of rows 1 and 2 stays where it was.
    EXPECT_EQ(text(1), placed({{1, "Song:"}, {7, "Screen check"}, {30, "File size:"}, {41, "12K"},
                               {46, "Memory used:"}, {59, "4K"}, {64, "Mode:"}, {70, "No sound"}}));
    state.playlistCount = 0;  // outside a playlist nothing is shown
    draw(80, 25);
    EXPECT_EQ(text(0), placed({{1, KOV_BANNER}}));
    // The reset must come last, since both drawings are meant to run with UTF-8 on.
    consoleResetState();
}

// Two conditions together: at least one whole multi-byte character, and no invalid byte except in
// a character cut off by the end. Plain ASCII gives false, which changes nothing, because both
// readings agree on it.
TEST(ModuleText, IsUtf8WhenValidWithAMultiByteSequence) {
    struct Case {
        const char* text;
        bool utf8;
    };
    const Case cases[] = {
        {"", false},
        {"plain ASCII", false},
        {"M\xc3\xbcsik", true},
        {"\xe6\x9b\xb2 \xf0\x9f\x8e\xb5", true},
        {"M\x81sik", false},                    // 437's u-umlaut
        {"\xc3\xbc and \x81", false},         // one stray byte spoils the rest
        {"\xc0\xaf", false},                   // overlong
        {"\xed\xa0\x80", false},              // a surrogate
        {"\xb3\xb3\xb3", false},              // box lines of 437: continuation bytes
        {"Caf\xc3\xa9 \xe6\x9b", true},      // the name field cut the last character
        {"Caf\xe6\x9b", false},                // nothing whole before the cut
    };
    for (const Case& c : cases) EXPECT_EQ(textIsUtf8(c.text), c.utf8) << c.text;
}

TEST(ModuleText, ConvertsTo437OrKeepsUtf8CutAtACharacter) {
    char out[8];
    moduleTextToUtf8("M\x81s", out, sizeof out);
    EXPECT_STREQ(out, "M\xc3\xbcs");
    moduleTextToUtf8("\xe6\x9b\xb2\xe6\x9b\xb2", out, sizeof out);  // 6 bytes fit in 8
    EXPECT_STREQ(out, "\xe6\x9b\xb2\xe6\x9b\xb2");
    // One of the 8 bytes is for the terminating zero. "ab" and the first character take 5, the
    // second would bring it to 8, so it is left out whole rather than split.
    moduleTextToUtf8("ab\xe6\x9b\xb2\xe6\x9b\xb2", out, sizeof out);  // the second is cut whole
    EXPECT_STREQ(out, "ab\xe6\x9b\xb2");
}

TEST_F(PlayerScreen, KeyHelpOverlay) {
    state.helpShown = 1;
    draw(80, 25);
    EXPECT_EQ(text(1), "            Keys :");
    EXPECT_EQ(attr(12, 1), colorOf(COLOR_HELP2));
    // The line is 45 cells wide, columns 12 to 56, and the check of column 57 makes sure that it
    // ends there.
    EXPECT_EQ(text(12, 2, 45), repeated("\u2500", 45));
    EXPECT_EQ(text(57, 2, 1), "");
    EXPECT_EQ(text(3), "            P           Pause/resume module");
    EXPECT_EQ(text(7), "            F1-F10,+,-  Set volume");
    EXPECT_EQ(text(13), "            Up/down     Select next/prev channel");
    EXPECT_EQ(text(14), "            PgUp/PgDn   Scroll instrument list");
    // Keys and descriptions have different colours, with the descriptions starting in column 24.
    EXPECT_EQ(attr(12, 14), colorOf(COLOR_HELP2));
    EXPECT_EQ(attr(24, 14), colorOf(COLOR_HELP1));
    EXPECT_EQ(text(20), "            ESC         Exit");
    EXPECT_TRUE(rowAttr(20, colorOf(COLOR_HELP1), 30));
    EXPECT_FALSE(rowAttr(21, colorOf(COLOR_HELP1)));
}

// Adds an open selector to the player screen, with effects 1, 2 and 5 defined. The gap at 3 and 4
// lets the tests tell an undefined entry inside the list from one past its end.
class EffectSelector : public PlayerScreen {
protected:
    void SetUp() override {
        PlayerScreen::SetUp();
        for (int number : {1, 2, 5}) {
            settings.effects[number].kind = 'R';
            settings.effects[number].name.format("Effect number %d", number);
        }
        state.selectorOpen = 1;
        state.selectorPos = 2;
    }
};

TEST_F(EffectSelector, ListsEveryNumberUpToTheLastDefinedEffect) {
    draw(80, 25);
    EXPECT_EQ(text(20, 5, 40), "      Select Digital Effect to use");
    EXPECT_EQ(attr(20, 5), colorOf(COLOR_HEADER));
    const std::vector<std::string> lines = {"  X. No effect",     "  1. Effect number 1", "  2. Effect number 2",
                                            "  3. (not defined)", "  4. (not defined)",   "  5. Effect number 5"};
    // Entry j stands on row 6 + j, under the title, and entry 0 is "no effect".
    for (size_t j = 0; j < lines.size(); ++j) EXPECT_EQ(text(20, 6 + int(j), 40), lines[j]) << j;
    EXPECT_EQ(attr(21, 6), colorOf(COLOR_HELP2));
    EXPECT_EQ(attr(25, 6), colorOf(COLOR_HELP1));
    EXPECT_EQ(attr(20, 8), colorOf(COLOR_HELP1));
    // Position 2 is on row 8. The highlight covers columns 21 to 58 and leaves one cell at each
    // side in the normal colour.
    for (int x = 21; x <= 58; ++x) EXPECT_EQ(attr(x, 8), SELECTOR_HIGHLIGHT) << x;
    EXPECT_EQ(attr(59, 8), colorOf(COLOR_HELP1));
    EXPECT_NE(attr(20, 12), colorOf(COLOR_HELP1));  // nothing below entry 5
}

TEST_F(EffectSelector, Keys) {
    struct Case {
        const char* name;
        int startPos, key;
        // The result is 1 for a choice, -1 for giving up and 0 while the selector stays open. A
        // refused key leaves the position unchanged.
        int result, pos, open;
    };
    const Case cases[] = {
        {"digit of an undefined effect", 2, '4', 0, 2, 1},
        {"digit above the last defined", 2, '9', 0, 2, 1},
        {"0 is effect 10, undefined", 2, '0', 0, 2, 1},
        {"digit of a defined effect", 2, '5', 1, 5, 0},
        {"X chooses no effect", 2, 'x', 1, 0, 0},
        {"Enter on a defined entry", 1, KEY_ENTER, 1, 1, 0},
        {"space on no effect", 0, ' ', 1, 0, 0},
        {"Enter on an undefined entry", 3, KEY_ENTER, 0, 3, 1},
        {"Escape", 2, KEY_ESCAPE, -1, 2, 0},
        {"Up", 2, KEY_UP, 0, 1, 1},
        {"Up at the top", 0, KEY_UP, 0, 0, 1},
        {"Down onto an undefined entry", 2, KEY_DOWN, 0, 3, 1},
        {"Down at the last", 5, KEY_DOWN, 0, 5, 1},
        {"Home", 4, KEY_HOME, 0, 0, 1},
        {"End", 1, KEY_END, 0, 5, 1},
        {"other key", 2, 'q', 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case because a choice or Escape closes the selector.
        state.selectorOpen = 1;
        state.selectorPos = c.startPos;
        EXPECT_EQ(effectSelectorKey(&state, c.key), c.result);
        EXPECT_EQ(state.selectorPos, c.pos);
        EXPECT_EQ(state.selectorOpen, c.open);
    }
}

TEST_F(EffectSelector, WithNoEffectDefinedOnlyNoEffectIsListed) {
    // The names remain in place, so the kind alone decides whether an effect counts as defined.
    for (DigitalEffect& effect : settings.effects) effect.kind = 0;
    state.selectorPos = 0;
    draw(80, 25);
    EXPECT_EQ(text(20, 6, 40), "  X. No effect");
    EXPECT_NE(attr(20, 7), colorOf(COLOR_HELP1));
    // End goes to the last entry, which is now entry 0, so the position stays there.
    EXPECT_EQ(effectSelectorKey(&state, KEY_END), 0);
    EXPECT_EQ(state.selectorPos, 0);
}

TEST(NoteName, NamesTheNoteAndClampsTheOctave) {
    struct Case {
        int note, offset;
        const char* name;
    };
    // The offset lowers the note by whole octaves: 46 with offset 1 is 34, two octaves and 10
    // semitones, so A#2. Note 12 with offset 2 would fall below octave 0 and stays at C-0; 130
    // would be octave 10 and stays at 9. Negative notes give three blanks.
    const Case cases[] = {{0, 0, "C-0"},  {13, 0, "C#1"}, {49, 0, "C#4"}, {59, 0, "B-4"},  {46, 1, "A#2"},
                          {12, 2, "C-0"},  {130, 0, "A#9"}, {-1, 0, "   "}, {-12, 0, "   "}};
    for (const Case& c : cases) {
        // Three characters and the terminating zero.
        char text[4];
        noteName(c.note, c.offset, text);
        EXPECT_STREQ(text, c.name) << c.note << " " << c.offset;
    }
}

class VolumeBars : public PlayerScreen {};

TEST_F(VolumeBars, RiseAtOnceAndFallOverSeveralFrames) {
    struct Case {
        const char* name;
        int fake, volume, peak;
        std::vector<int> levels;  // after each of the frames, starting from 0
    };
    // Fake bars take their target from the volume, 5 for each unit, and ignore the peak, which is
    // 0 in those cases. A bar on its target drops by 8 and then jumps back up, so a steady volume
    // of 10 gives 50, 42, 50.
    const Case cases[] = {
        {"real: full peak", 0, 64, 32767, {320, 320}},
        {"real: half peak", 0, 64, 16384, {224, 224}},
        {"fake: steady volume alternates", 1, 64, 0, {320, 312, 320, 312}},
        {"fake: volume 10", 1, 10, 0, {50, 42, 50}},
        {"fake: silent", 1, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.barLevel[0] = 0;
        state.fakeBars = c.fake;
        play(0, 1, 49, c.volume);
        snapshot.channels[0].peak = c.peak;
        for (int level : c.levels) {
            // One call is one frame: the new level depends on the level that the previous call
            // left in the state.
            updateVolumeBars(&state);
            EXPECT_EQ(state.barLevel[0], level);
        }
    }
}

TEST_F(VolumeBars, FallTowardsTheNewTarget) {
    struct Case {
        const char* name;
        int fake, paused, muted, playing, volume, peak;
        std::vector<int> levels;  // from 320
    };
    // decay(old, t) = max(0, old - (((old - t + 3) >> 2) + 4))
    const Case cases[] = {
        {"real: silence", 0, 0, 0, 1, 64, 0, {236, 173, 125, 89, 62, 42, 27, 16, 8, 2, 0, 0}},
        // ...undershooting by one on the way, then back on the target
        {"real: a quieter peak", 0, 0, 0, 1, 64, 8192, {264, 222, 190, 166, 148, 135, 125, 117, 111, 112}},
        {"paused", 0, 1, 0, 1, 64, 32767, {236, 173}},
        {"muted", 1, 0, 1, 1, 64, 0, {236, 173}},
        {"not playing", 1, 0, 0, 0, 64, 0, {236, 173}},
        {"fake: lower volume", 1, 0, 0, 1, 20, 0, {312, 304}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the top makes each case a fall. Paused, muted and silent channels head for
        // 0, whatever their volume or peak, and do so at the real bars' pace even when the bars
        // are fake.
        state.barLevel[0] = BAR_LEVEL_MAX;
        state.fakeBars = c.fake;
        state.paused = c.paused;
        play(0, 1, 49, c.volume);
        snapshot.channels[0].peak = c.peak;
        snapshot.channels[0].muted = c.muted;
        snapshot.channels[0].playing = c.playing;
        for (int level : c.levels) {
            updateVolumeBars(&state);
            EXPECT_EQ(state.barLevel[0], level);
        }
    }
}

TEST_F(VolumeBars, OnlyTheModulesChannelsMoveAndNothingWithoutASnapshot) {
    // All channels are made to play at full peak, so that the module's count of 4 is the one thing
    // that can hold back those from 4 on.
    for (int c = 0; c < MAX_CHANNELS; ++c) {
        play(c, 1, 49, 64);
        snapshot.channels[c].peak = 32767;
    }
    state.snapshot = nullptr;
    updateVolumeBars(&state);
    // Without a snapshot there is nothing to follow, and the bar keeps the 0 it started with.
    EXPECT_EQ(state.barLevel[0], 0);
    state.snapshot = &snapshot;
    updateVolumeBars(&state);
    EXPECT_EQ(state.barLevel[3], BAR_LEVEL_MAX);
    EXPECT_EQ(state.barLevel[4], 0);
}

}  // namespace
}  // namespace kov
