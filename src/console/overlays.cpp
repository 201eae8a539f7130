// What the player screen lays over its picture on request: the key help and
// the digital-effect selector, with the selector's own keys.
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
    {"N", "Next module"},
    {"F1-F10,+,-", "Set volume"},
    {"Left/Right", "Go to next/prev pattern"},
    {"F", "Filter on/off"},
    {"[,],{,}", "Adjust speed/tempo"},
    {", .", "Panning left/right"},
    {"L,M,R,U", "Left/mid/right/surround"},
    {"Up/down", "Select next/prev channel"},
    {"V", "Real/fake volume bars"},
    {"H", "This help screen"},
    {"Z", "Screen size (25/50)"},
    {"E", "Select Digital Effect"},
    {"D", "Shell to command prompt"},
    {"ESC", "Exit"},
};

constexpr int HELP_COLUMN = 12;
constexpr int HELP_DESCRIPTION_COLUMN = 24;
constexpr uint8_t CHAR_RULE = 196;  // ─

constexpr int SELECTOR_LEFT = 20;
constexpr int SELECTOR_WIDTH = 40;
constexpr int SELECTOR_TITLE_ROW = 5;
constexpr int SELECTOR_FIRST_ROW = 6;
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

void drawKeyHelp(CellFrame* frame, const ScreenState& state) {
    const uint8_t help1 = color(state, COLOR_HELP1);
    const uint8_t help2 = color(state, COLOR_HELP2);
    fillCells(frame, 0, 1, frame->width, 20, ' ', help1);
    putText(frame, HELP_COLUMN, 1, "Keys :", help2);
    for (int column = HELP_COLUMN; column <= 56; ++column) putCell(frame, column, 2, CHAR_RULE, help2);
    int row = 3;
    for (const KeyHelpLine& line : KEY_HELP) {
        putText(frame, HELP_COLUMN, row, line.keys, help2);
        putText(frame, HELP_DESCRIPTION_COLUMN, row, line.description, help1);
        ++row;
    }
}

void drawEffectSelector(CellFrame* frame, const ScreenState& state) {
    const int last = lastDefinedEffect(state);
    const uint8_t header = color(state, COLOR_HEADER);
    const uint8_t help1 = color(state, COLOR_HELP1);
    const uint8_t help2 = color(state, COLOR_HELP2);
    fillCells(frame, SELECTOR_LEFT, SELECTOR_TITLE_ROW, SELECTOR_WIDTH, 1, ' ', header);
    putText(frame, 26, SELECTOR_TITLE_ROW, "Select Digital Effect to use", header);
    fillCells(frame, SELECTOR_LEFT, SELECTOR_FIRST_ROW, SELECTOR_WIDTH, last + 1, ' ', help1);
    for (int j = 0; j <= last; ++j) {
        const int row = SELECTOR_FIRST_ROW + j;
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
            fillCells(frame, SELECTOR_LEFT + 1, row, SELECTOR_WIDTH - 2, 1, ' ', SELECTOR_HIGHLIGHT);
            labelAttr = textAttr = SELECTOR_HIGHLIGHT;
        }
        putText(frame, SELECTOR_LEFT + 1, row, label, labelAttr);
        putTextN(frame, 25, row, text, SELECTOR_TEXT_CHARACTERS, textAttr);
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
