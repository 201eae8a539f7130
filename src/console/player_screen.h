// The player screen: header, one line per track, the instrument list and the
// overlays, drawn whole into the frame on every pass from the main loop's copy
// of the snapshot for the sound being heard.
#pragma once

#include "base/fixed_text.h"
#include "config/settings.h"
#include "console/console.h"
#include "engine/player.h"

namespace kov {

constexpr int BAR_CELLS = 20;
// Below this size the player screen says so instead of drawing itself.
constexpr int SCREEN_MIN_COLUMNS = 32;
constexpr int SCREEN_MIN_ROWS = 8;
// From this height on the screen has its full layout: room kept below the
// tracks and two blank rows at the bottom. Shorter screens give every row
// to tracks and instruments.
constexpr int SCREEN_FULL_ROWS = 25;
constexpr int BAR_LEVEL_MAX = 320;  // one lit cell per 16
// The attribute of the highlighted selector entry, whatever the colours are.
constexpr uint8_t SELECTOR_HIGHLIGHT = 0x17;

// One per module: zero-filled when the module starts, filled by the main loop,
// changed by its keys and by the screen (scroll clamping).
struct ScreenState {
    const Settings* settings;
    const Module* module;
    int masterVolume;          // the mixer's, copied with the snapshot
    const Snapshot* snapshot;  // the main loop's own copy; null until one was found
    FixedText<32> deviceName;
    int sampleRate;
    int selectedChannel;
    int paused;
    int fakeBars;
    int helpShown;
    int selectorOpen;
    int selectorPos;  // 0 = no effect
    int barLevel[MAX_CHANNELS];
    int instrumentScroll;
    int trackScroll;
    FixedText<260> fileName;
    // The entry's place in the playlist, counted from 1; nothing is shown
    // while playlistCount is 0.
    int playlistPlace;
    int playlistCount;
    int songNumber;  // 1-based; shown beside the title when songCount > 1
    int songCount;
};

// Advances every bar by one frame: up at once, down over several frames.
void updateVolumeBars(ScreenState* state);
// May change state->trackScroll and state->instrumentScroll (clamping).
void drawPlayerScreen(CellFrame* frame, ScreenState* state);
void drawInstrumentList(CellFrame* frame, ScreenState* state, int topRow);
void drawKeyHelp(CellFrame* frame, const ScreenState& state);
void drawEffectSelector(CellFrame* frame, const ScreenState& state);

// 1: an entry was chosen (selectorPos is the effect, 0 = none) and the
// selector closed; -1: Esc closed it; 0: the key moved the highlight or did nothing.
int effectSelectorKey(ScreenState* state, int key);

// "C-4" style: three characters and a terminator; three blanks for a negative note.
void noteName(int note, int octaveOffset, char text[4]);

}  // namespace kov
