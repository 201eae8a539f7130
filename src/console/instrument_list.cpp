// The instrument area below the tracks: two columns of instrument names, the
// ones sounding now marked with the letter of the channel that plays them.
#include <algorithm>

#include "base/text.h"
#include "console/player_screen.h"

namespace kov {

namespace {

// Columns within the 80-column layout. From each base the channel letter is at +0, the mark at +2
// and the name at +3, so the left names fill columns 10 to 37, short of the divider at 39, and the
// right ones 50 to 77.
constexpr int LEFT_BASE = 7;
constexpr int RIGHT_BASE = 47;
constexpr int DIVIDER_COLUMN = 39;
constexpr int NAME_CHARACTERS = 28;
constexpr int ROWS_LEFT_BLANK = 2;
constexpr uint8_t CHAR_DIVIDER = 179;  // │
constexpr uint8_t CHAR_DATA = 7;       // •
constexpr uint8_t CHAR_FM = 14;        // ♫ an AdLib (FM) instrument
constexpr int NOT_SOUNDING = -1;

uint8_t color(const ScreenState& state, int index) { return state.settings->colors[index]; }

void drawInstrument(CellFrame* frame, const ScreenState& state, int base, int row, int number, int channel) {
    const Sample& sample = state.module->samples[number];
    uint8_t attr = color(state, COLOR_INSTR1);
    if (channel != NOT_SOUNDING) {
        const FixedText<40>& letters = state.settings->channelId;
        // Channels past the end of the configured letters are all marked with an asterisk.
        const uint8_t letter = channel < int(letters.size()) ? uint8_t(letters[size_t(channel)]) : uint8_t('*');
        putCell(frame, base, row, letter, color(state, COLOR_INSTR3));
        attr = color(state, COLOR_INSTR2);
    }
    if (sample.hasData) putCell(frame, base + 2, row, CHAR_DATA, attr);
    // Drawn second on the same cell, so the FM mark replaces the data mark when both apply.
    if (sample.kind == SAMPLE_ADLIB) putCell(frame, base + 2, row, CHAR_FM, attr);
    putModuleText(frame, base + 3, row, sample.name.c_str(), NAME_CHARACTERS, attr);
}

}  // namespace

void drawInstrumentList(CellFrame* frame, ScreenState* state, int top) {
    fillCells(frame, 0, top, frame->width, frame->height - top, ' ', color(*state, COLOR_INSTR1));
    int available = frame->height - top - (frame->height >= SCREEN_FULL_ROWS ? ROWS_LEFT_BLANK : 0);
    // When keeping the bottom rows blank would leave no room at all, the list takes every row
    // below top instead.
    if (available <= 0) available = frame->height - top;
    const int count = clampValue(state->module->sampleCount, 0, MAX_SAMPLES);
    if (available <= 0 || count <= 0) return;

    // Walking the channels downwards lets the lowest channel win when several
    // play the same instrument.
    int sounding[MAX_SAMPLES + 1];
    std::fill(sounding, sounding + MAX_SAMPLES + 1, NOT_SOUNDING);
    const Snapshot* s = state->snapshot;
    if (s && !state->paused) {
        for (int c = clampValue(state->module->channelCount, 0, MAX_CHANNELS) - 1; c >= 0; --c) {
            const SnapshotChannel& entry = s->channels[c];
            if (entry.note >= 0 && entry.muted == 0 && entry.instrument >= 1 && entry.instrument <= count)
                sounding[entry.instrument] = c;
        }
    }

    // Rounded up, so the left column gets the extra name: 5 instruments give 3 on the left and 2
    // on the right.
    const int half = (count + 1) / 2;
    const int rows = std::min(available, half);
    // The clamped value is written back to the state, so scrolling past the end does not pile up.
    // rows is never more than half, so the upper limit is not negative.
    if (state->instrumentScroll > half - rows) state->instrumentScroll = half - rows;
    if (state->instrumentScroll < 0) state->instrumentScroll = 0;
    const int scroll = state->instrumentScroll;

    for (int j = 0; j < rows; ++j) {
        const int row = top + j;
        putCell(frame, DIVIDER_COLUMN, row, CHAR_DIVIDER, color(*state, COLOR_INSTR1));
        const int left = scroll + 1 + j;
        // Both columns scroll together. With 31 instruments, 10 rows and scroll 6, half is 16: the
        // left shows 7 to 16, the right 23 to 31, and number 32 is skipped by the check against
        // count.
        const int right = half + scroll + 1 + j;
        if (left <= count) drawInstrument(frame, *state, LEFT_BASE, row, left, sounding[left]);
        if (right <= count) drawInstrument(frame, *state, RIGHT_BASE, row, right, sounding[right]);
    }
}

}  // namespace kov
