// What the player screen lays over its picture on request: the key help and
// the digital-effect selector, with the selector's own keys.
#include <algorithm>

#include "base/text.h"
#include "console/player_screen.h"

namespace kov {

namespace {

struct KeyHelpLine {
    const char* keys;
    const char* description;
};

const KeyHelpLine KEY_HELP[] = {
    {"P", "Pause/resume module"},
    {"1-9,0", "Turn track on/off"},
    {"S", "Solo/unsolo track"},
    {"N,B", "Next/previous module"},
    {"F1-F10,+,-", "Set volume"},
    {"Left/Right", "Go to next/prev pattern"},
    {"F", "Filter on/off"},
    {"[,],{,}", "Adjust speed/tempo"},
    {", .", "Panning left/right"},
    {"L,M,R,U", "Left/mid/right/surround"},
    {"Up/down", "Select next/prev channel"},
    {"PgUp/PgDn", "Scroll instrument list"},
    {"V", "Real/fake volume bars"},
    {"H", "This help screen"},
    {"Z", "Screen size (25/50)"},
    {"E", "Select Digital Effect"},
    {"D", "Shell to command prompt"},
    {"ESC", "Exit"},
};

constexpr int HELP_COUNT = int(sizeof KEY_HELP / sizeof KEY_HELP[0]);
constexpr int HELP_COLUMN = 12;
constexpr int HELP_DESCRIPTION_OFFSET = 12;  // from the keys to the description
constexpr int HELP_ENTRY_WIDTH = 38;         // keys, description and a gap
constexpr int HELP_RULE_LENGTH = 45;
constexpr int HELP_ROWS = 20;  // rows 1..20, the title and the rule included
constexpr uint8_t CHAR_RULE = 196;  // ─

constexpr int SELECTOR_LEFT = 20;
constexpr int SELECTOR_WIDTH = 40;
constexpr int SELECTOR_TITLE_ROW = 5;  // on a screen tall enough
constexpr int SELECTOR_TITLE_OFFSET = 6;
constexpr int SELECTOR_TEXT_OFFSET = 5;
constexpr int SELECTOR_TEXT_CHARACTERS = 33;

uint8_t color(const ScreenState& state, int index) { return state.settings->colors[index]; }

bool effectDefined(const ScreenState& state, int number) {
    return number >= 1 && number < EFFECT_SLOTS && state.settings->effects[number].kind != 0;
}

// The highest defined effect number, 0 when none is.
int lastDefinedEffect(const ScreenState& state) {
    for (int number = EFFECT_SLOTS - 1; number >= 1; --number)
        if (effectDefined(state, number)) return number;
    return 0;
}

}  // namespace

// On a screen shorter than the help, its entries go into two columns when
// the width allows, and the title goes when even then they would not fit;
// what still does not fit is cut at the bottom. Narrow screens move the help
// to the left so that the descriptions stay whole.
void drawKeyHelp(CellFrame* frame, const ScreenState& state) {
    const uint8_t help1 = color(state, COLOR_HELP1);
    const uint8_t help2 = color(state, COLOR_HELP2);
    const bool tall = frame->height > HELP_ROWS;
    const int columns = !tall && frame->width >= 2 * HELP_ENTRY_WIDTH ? 2 : 1;
    const int perColumn = (HELP_COUNT + columns - 1) / columns;
    const bool titled = tall || perColumn + 3 <= frame->height;
    const int left = columns == 2 ? (frame->width - 2 * HELP_ENTRY_WIDTH) / 2
                                  : clampValue((frame->width - HELP_ENTRY_WIDTH) / 2, 0, HELP_COLUMN);
    fillCells(frame, 0, 1, frame->width, tall ? HELP_ROWS : frame->height - 1, ' ', help1);
    int row = 1;
    if (titled) {
        putText(frame, left, 1, "Keys :", help2);
        const int rule = columns == 2 ? 2 * HELP_ENTRY_WIDTH - 2 : HELP_RULE_LENGTH;
        for (int column = left; column < left + rule; ++column) putCell(frame, column, 2, CHAR_RULE, help2);
        row = 3;
    }
    for (int i = 0; i < HELP_COUNT; ++i) {
        const int x = left + i / perColumn * HELP_ENTRY_WIDTH;
        const int y = row + i % perColumn;
        putText(frame, x, y, KEY_HELP[i].keys, help2);
        putText(frame, x + HELP_DESCRIPTION_OFFSET, y, KEY_HELP[i].description, help1);
    }
}

// Centred on narrow screens; on short ones it moves up, and when its entries
// still do not fit they scroll so that the highlighted one shows.
void drawEffectSelector(CellFrame* frame, const ScreenState& state) {
    const int last = lastDefinedEffect(state);
    const uint8_t header = color(state, COLOR_HEADER);
    const uint8_t help1 = color(state, COLOR_HELP1);
    const uint8_t help2 = color(state, COLOR_HELP2);
    const int entries = last + 1;
    const int left = clampValue((frame->width - SELECTOR_WIDTH) / 2, 0, SELECTOR_LEFT);
    const int titleRow = clampValue(frame->height - entries - 1, 0, SELECTOR_TITLE_ROW);
    const int shown = std::max(std::min(entries, frame->height - titleRow - 1), 1);
    const int first = clampValue(state.selectorPos - shown + 1, 0, entries - shown);
    fillCells(frame, left, titleRow, SELECTOR_WIDTH, 1, ' ', header);
    putText(frame, left + SELECTOR_TITLE_OFFSET, titleRow, "Select Digital Effect to use", header);
    fillCells(frame, left, titleRow + 1, SELECTOR_WIDTH, shown, ' ', help1);
    for (int j = first; j < first + shown; ++j) {
        const int row = titleRow + 1 + j - first;
        char label[8];
        if (j == 0)
            copyText(label, sizeof label, " X.");
        else
            formatText(label, sizeof label, "%2d.", j);
        const char* text = j == 0                     ? "No effect"
                           : effectDefined(state, j) ? state.settings->effects[j].name.c_str()
                                                     : "(not defined)";
        uint8_t labelAttr = help2;
        uint8_t textAttr = help1;
        if (j == state.selectorPos) {
            fillCells(frame, left + 1, row, SELECTOR_WIDTH - 2, 1, ' ', SELECTOR_HIGHLIGHT);
            labelAttr = textAttr = SELECTOR_HIGHLIGHT;
        }
        putText(frame, left + 1, row, label, labelAttr);
        putTextN(frame, left + SELECTOR_TEXT_OFFSET, row, text, SELECTOR_TEXT_CHARACTERS, textAttr);
    }
}

int effectSelectorKey(ScreenState* state, int key) {
    const int last = lastDefinedEffect(*state);
    auto choose = [state](int number) {
        state->selectorPos = number;
        state->selectorOpen = 0;
        return 1;
    };
    switch (key) {
    case KEY_ENTER:
    case ' ':
        // The highlight may rest on an undefined entry: nothing to choose there.
        if (state->selectorPos != 0 && !effectDefined(*state, state->selectorPos)) return 0;
        return choose(state->selectorPos);
    case KEY_ESCAPE: state->selectorOpen = 0; return -1;
    case 'X':
    case 'x': return choose(0);
    case KEY_UP:
        if (state->selectorPos > 0) state->selectorPos -= 1;
        return 0;
    case KEY_DOWN:
        if (state->selectorPos < last) state->selectorPos += 1;
        return 0;
    case KEY_HOME: state->selectorPos = 0; return 0;
    case KEY_END: state->selectorPos = last; return 0;
    default: break;
    }
    if (key >= '0' && key <= '9') {
        const int number = key == '0' ? 10 : key - '0';
        if (number > last || !effectDefined(*state, number)) return 0;
        return choose(number);
    }
    return 0;
}

}  // namespace kov
