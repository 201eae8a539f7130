// The header rows and the track lines of the player screen, and the volume
// bars they show. Texts are laid out for 80 columns; backgrounds span the
// frame's real width, and whatever lies past its right edge is cut.
#include "console/player_screen.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "base/version.h"
#include "module/module.h"

namespace kov {

namespace {

constexpr int HEADER_ROWS = 3;
// Rows below the tracks that the instrument area keeps at least, on a full
// screen and on a short one.
constexpr int ROWS_BELOW_TRACKS = 4;
constexpr int ROWS_BELOW_TRACKS_SHORT = 1;
constexpr int BAR_COLUMN = 53;
constexpr int MUTE_COLUMN = 60;
constexpr int PAN_LAST_COLUMN = 78;
// The playlist place and the file name share row 0 with the banner, from this
// column on (or two past the banner's end) up to the last text column.
constexpr int PLACE_COLUMN = 50;
constexpr int TEXT_COLUMNS = 79;
const int SEPARATOR_COLUMNS[] = {23, 29, 34, 51};

constexpr uint8_t CHAR_SELECTED = 175;  // »
constexpr uint8_t CHAR_LEFT_EDGE = 221;  // ▌
constexpr uint8_t CHAR_SEPARATOR = 222;  // ▐
constexpr uint8_t CHAR_BAR = 254;        // ■

uint8_t color(const ScreenState& state, int index) { return state.settings->colors[index]; }

// Which entry of the playlist plays ("12/553") and its file name, cut to the
// columns left; the name is the system's text.
void drawPlace(CellFrame* frame, const ScreenState& state, int column) {
    if (state.playlistCount <= 0) return;
    char place[32];
    formatText(place, sizeof place, "%d/%d", state.playlistPlace, state.playlistCount);
    const uint8_t attr = color(state, COLOR_HEADER);
    column += putText(frame, column, 0, place, attr) + 1;
    putName(frame, column, 0, state.fileName.c_str(), TEXT_COLUMNS - column, attr);
}

void drawHeader(CellFrame* frame, const ScreenState& state) {
    const Module& module = *state.module;
    const Snapshot* s = state.snapshot;
    const uint8_t info1 = color(state, COLOR_INFO1);
    const uint8_t info2 = color(state, COLOR_INFO2);
    char text[48];

    fillCells(frame, 0, 0, frame->width, 1, ' ', color(state, COLOR_HEADER));
    putText(frame, 1, 0, KOV_BANNER, color(state, COLOR_HEADER));
    drawPlace(frame, state, std::max(PLACE_COLUMN, 3 + int(std::strlen(KOV_BANNER))));
    fillCells(frame, 0, 1, frame->width, 2, ' ', info1);

    putText(frame, 1, 1, "Song:", info1);
    // A file with several songs shows which one plays ("2/17") at the end
    // of the title's field.
    int titleWidth = 22;
    if (state.songCount > 1) {
        formatText(text, sizeof text, "%d/%d", state.songNumber, state.songCount);
        const int songWidth = int(std::strlen(text));
        titleWidth -= songWidth + 1;
        putText(frame, 7 + 22 - songWidth, 1, text, info2);
    }
    if (module.name.empty())
        putName(frame, 7, 1, state.fileName.c_str(), titleWidth, info2);
    else
        putModuleText(frame, 7, 1, module.name.c_str(), titleWidth, info2);
    putText(frame, 30, 1, "File size:", info1);
    formatText(text, sizeof text, "%ldK", long(module.fileSize / 1024));
    putText(frame, 41, 1, text, info2);
    putText(frame, 46, 1, "Memory used:", info1);
    formatText(text, sizeof text, "%lldK", static_cast<long long>(module.memoryUsed / 1024));
    putText(frame, 59, 1, text, info2);
    putText(frame, 64, 1, "Mode:", info1);
    putTextN(frame, 70, 1, state.deviceName.c_str(), 9, info2);

    putText(frame, 1, 2, "Pattern:", info1);
    formatText(text, sizeof text, "%d/%d", s ? s->orderIndex : 0, module.orderCount - 1);
    putText(frame, 10, 2, text, info2);
    putText(frame, 18, 2, "Row:", info1);
    formatText(text, sizeof text, "%02X", unsigned(s ? s->row : 0));
    putText(frame, 23, 2, text, info2);
    putText(frame, 26, 2, "Time:", info1);
    if (state.paused) {
        putText(frame, 32, 2, "PAUSED", info2);
    } else {
        const unsigned long ms = s ? static_cast<unsigned long>(s->timeMs) : 0;
        formatText(text, sizeof text, "%lu:%02lu", ms / 60000, ms / 1000 % 60);
        putText(frame, 32, 2, text, info2);
    }
    putText(frame, 39, 2, "Volume:", info1);
    formatText(text, sizeof text, "%d", state.masterVolume);
    putText(frame, 47, 2, text, info2);
    putText(frame, 50, 2, "Rate:", info1);
    formatText(text, sizeof text, "%d", state.sampleRate);
    putText(frame, 56, 2, text, info2);
    putText(frame, 63, 2, "Tempo:", info1);
    if (s)
        formatText(text, sizeof text, "%d/%d", s->speed, s->tempo);
    else
        formatText(text, sizeof text, "%d/%d", module.initialSpeed, module.initialTempo);
    putText(frame, 70, 2, text, info2);
}

void panText(const SnapshotChannel& entry, char text[8]) {
    if (entry.surround != 0)
        copyText(text, 8, "SURND");
    else if (entry.pan < -59)
        copyText(text, 8, "LEFT");
    else if (entry.pan > 59)
        copyText(text, 8, "RIGHT");
    else if (entry.pan == 0)
        copyText(text, 8, "MIDDLE");
    else
        formatText(text, 8, "%c %2d", entry.pan < 0 ? 'L' : 'R', entry.pan < 0 ? -entry.pan : entry.pan);
}

uint8_t barCellColor(const ScreenState& state, int cell, int lit) {
    if (cell >= lit) return color(state, COLOR_TRACK);
    if (cell <= 12) return color(state, COLOR_VOLUMEBAR1);
    if (cell <= 16) return color(state, COLOR_VOLUMEBAR2);
    return color(state, COLOR_VOLUMEBAR3);
}

void drawTrack(CellFrame* frame, const ScreenState& state, int row, int channel) {
    const Module& module = *state.module;
    const Snapshot* s = state.snapshot;
    const uint8_t track = color(state, COLOR_TRACK);

    fillCells(frame, 0, row, frame->width, 1, ' ', track);
    if (channel == state.selectedChannel)
        putCell(frame, 0, row, CHAR_SELECTED, track);
    else
        putCell(frame, 0, row, CHAR_LEFT_EDGE, color(state, COLOR_3D1));
    for (int column : SEPARATOR_COLUMNS) putCell(frame, column, row, CHAR_SEPARATOR, color(state, COLOR_3D2));

    const SnapshotChannel* entry = s ? &s->channels[channel] : nullptr;
    const bool shown = entry && !state.paused && entry->muted == 0;
    if (shown && entry->instrument >= 1 && entry->instrument <= module.sampleCount && entry->note >= 0) {
        char text[16];
        putModuleText(frame, 1, row, module.samples[entry->instrument].name.c_str(), 22, track);
        noteName(entry->note, module.octaveOffset, text);
        putText(frame, 25, row, text, track);
        formatText(text, sizeof text, "%2d", entry->volume);
        putText(frame, 31, row, text, track);
        putTextN(frame, 35, row, effectName(entry->effect), 16, track);
    }
    if (shown) {
        const int lit = (state.barLevel[channel] + 8) / 16;
        for (int cell = 0; cell < BAR_CELLS; ++cell)
            putCell(frame, BAR_COLUMN + cell, row, CHAR_BAR, barCellColor(state, cell, lit));
    } else {
        for (int cell = 0; cell < BAR_CELLS; ++cell) putCell(frame, BAR_COLUMN + cell, row, CHAR_BAR, track);
        putText(frame, MUTE_COLUMN, row, " MUTE ", track);
    }
    if (entry) {
        char text[8];
        panText(*entry, text);
        putText(frame, PAN_LAST_COLUMN + 1 - int(std::strlen(text)), row, text, track);
    }
}

// One line in the middle, the start of its text kept when even that does not fit.
void drawTooSmall(CellFrame* frame, const ScreenState& state) {
    static const char TEXT[] = "Terminal too small";
    const int length = int(sizeof TEXT) - 1;
    const int row = (frame->height - 1) / 2;
    const uint8_t attr = color(state, COLOR_HEADER);
    fillCells(frame, 0, row, frame->width, 1, ' ', attr);
    putText(frame, std::max((frame->width - length) / 2, 0), row, TEXT, attr);
}

// The first track shown, moved so that the selected track is visible.
int scrollTracks(ScreenState* state, int visible, int channels) {
    int first = state->trackScroll;
    if (state->selectedChannel < first) first = state->selectedChannel;
    if (state->selectedChannel >= first + visible) first = state->selectedChannel - visible + 1;
    if (first > channels - visible) first = channels - visible;
    if (first < 0) first = 0;
    state->trackScroll = first;
    return first;
}

// The fall of a bar towards target: a quarter of the distance plus a little,
// so that it reaches the target in a few frames.
int decayLevel(int old, int target) { return std::max(0, old - (((old - target + 3) >> 2) + 4)); }

int nextBarLevel(const ScreenState& state, const SnapshotChannel& entry, int old) {
    if (state.paused || entry.muted != 0 || entry.playing == 0) return old <= 0 ? 0 : decayLevel(old, 0);
    if (state.fakeBars) {
        const int target = entry.volume * 5;
        if (target > 0) return target > old ? target : std::max(0, old - 8);
        return old <= target ? std::max(target, 0) : decayLevel(old, target);
    }
    const int target = std::min(int(int64_t(entry.peak) * 448 / 32768), BAR_LEVEL_MAX);
    return old <= target ? std::max(target, 0) : decayLevel(old, target);
}

}  // namespace

void noteName(int note, int octaveOffset, char text[4]) {
    static const char NAMES[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (note < 0) {
        copyText(text, 4, "   ");
        return;
    }
    const int octave = note / 12 - octaveOffset;
    text[0] = NAMES[note % 12 * 2];
    text[1] = NAMES[note % 12 * 2 + 1];
    text[2] = char('0' + clampValue(octave, 0, 9));
    text[3] = '\0';
}

void updateVolumeBars(ScreenState* state) {
    if (!state->snapshot) return;
    const int channels = clampValue(state->module->channelCount, 0, MAX_CHANNELS);
    for (int c = 0; c < channels; ++c)
        state->barLevel[c] = nextBarLevel(*state, state->snapshot->channels[c], state->barLevel[c]);
}

void drawPlayerScreen(CellFrame* frame, ScreenState* state) {
    if (frame->width < SCREEN_MIN_COLUMNS || frame->height < SCREEN_MIN_ROWS) {
        drawTooSmall(frame, *state);
        return;
    }
    drawHeader(frame, *state);
    const int channels = clampValue(state->module->channelCount, 0, MAX_CHANNELS);
    const int below = frame->height >= SCREEN_FULL_ROWS ? ROWS_BELOW_TRACKS : ROWS_BELOW_TRACKS_SHORT;
    const int visible = std::min(std::max(frame->height - HEADER_ROWS - below, 1), channels);
    const int first = scrollTracks(state, visible, channels);
    for (int i = 0; i < visible; ++i) drawTrack(frame, *state, HEADER_ROWS + i, first + i);
    drawInstrumentList(frame, state, HEADER_ROWS + visible);
    if (state->helpShown) drawKeyHelp(frame, *state);
    if (state->selectorOpen) drawEffectSelector(frame, *state);
}

}  // namespace kov
