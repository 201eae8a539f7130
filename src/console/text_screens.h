// The text screens on the user's own screen: banner, usage, option help and
// closing text. Each line is a band in its own background colour on a
// terminal, plain text when redirected.
#pragma once

#include <cstdint>

#include "config/settings.h"

namespace kov {

constexpr int STYLED_LINE_CAPACITY = 256;
constexpr int MAX_LISTED_DEVICES = 16;

struct StyledLine {
    uint16_t text[STYLED_LINE_CAPACITY];  // what the terminal shows, as in a frame's cells
    uint8_t attr[STYLED_LINE_CAPACITY];
    int length;  // one past the highest column written
};

// All blanks in the fill attribute, length 0.
void styledLineInit(StyledLine* line, uint8_t fillAttr);
// Places text from column on; nothing reaches column 255.
void styledLinePut(StyledLine* line, int column, const char* text, uint8_t attr);
// The same for text from the system (UTF-8), shown as putName shows it.
void styledLinePutName(StyledLine* line, int column, const char* text, uint8_t attr);

void printStyledLine(const StyledLine& line, uint8_t fillAttr);
void printBanner(const Settings& settings);
void printUsage(const Settings& settings);
// The option help's line on AdLib instruments: whether this build plays them.
const char* adlibHelpText();

void printOptionHelp(const Settings& settings);
void printClosingText(const Settings& settings);

// The sound devices the option help lists: the system default (-c0) first,
// then the first 16 of the output layer's list; a device whose description
// cannot be read gets no line. Names and descriptions are the system's text.
struct HelpDevice {
    int number;  // the -c value that picks it
    char name[64];
    char description[256];
};
struct HelpDeviceList {
    int count;  // 0: no sound card support at all
    HelpDevice devices[MAX_LISTED_DEVICES + 1];
};
void helpDevicesFromOutput(HelpDeviceList* list);
// printOptionHelp with a given device list.
void printOptionHelpWithDevices(const Settings& settings, const HelpDeviceList& devices);

}  // namespace kov
