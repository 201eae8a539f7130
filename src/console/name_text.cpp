// Text that comes from the system rather than from a module: file names,
// option words, device descriptions and the messages that quote them. On
// Linux such text is UTF-8, so it is drawn as such, while module text keeps
// its 8-bit character set. What a terminal cannot be trusted to show goes out
// as '?': bytes that are not UTF-8, control characters (a name holding an
// escape sequence must not drive the terminal), characters beyond the 16-bit
// cells, and, when the locale's character set is not UTF-8, everything that
// is not ASCII. Pure: the caller says which character set the terminal has.
#include "console/frame_encode.h"

namespace kov {

namespace {

struct Range {
    uint16_t first;
    uint16_t last;
};

// Characters that take two columns: the East Asian wide and full-width blocks
// and the symbols that terminals draw as emoji.
constexpr Range WIDE[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
};

// Characters that take no column of their own: combining marks, joiners,
// direction marks and overrides, variation selectors. A cell cannot hold
// them, and a direction override could reorder what the terminal shows.
constexpr Range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2069},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
};

template <size_t N>
bool inRanges(const Range (&ranges)[N], uint16_t unit) {
    for (const Range& range : ranges)
        if (unit >= range.first && unit <= range.last) return true;
    return false;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

uint16_t nameNextUnit(const char** text, bool utf8) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*text);
    const unsigned char lead = p[0];
    if (lead == 0) return 0;
    if (lead < 0x80) {
        *text += 1;
        return (lead < 0x20 || lead == 0x7F) ? uint16_t('?') : lead;
    }
    // The length and the smallest value of each sequence form; anything else
    // (a stray continuation byte, an overlong or cut sequence) is one byte
    // that is not UTF-8.
    int length = 0;
    uint32_t value = 0;
    uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    }
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i])) {
            length = 0;
            break;
        }
        value = value << 6 | (p[i] & 0x3F);
    }
    if (length == 0 || value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *text += 1;
        return '?';
    }
    *text += length;
    // C1 controls, characters past the 16-bit cells, and the one value that
    // marks the right half of a wide character in a frame.
    if (!utf8 || value < 0xA0 || value > 0xFFFD) return '?';
    return uint16_t(value);
}

namespace {

// A sequence that a fixed-width name field cut short: a lead byte followed
// only by continuation bytes up to the end of the text.
bool cutAtTheEnd(const unsigned char* p) {
    if ((p[0] & 0xC0) != 0xC0) return false;
    for (++p; *p != 0; ++p)
        if (!isContinuation(*p)) return false;
    return true;
}

}  // namespace

bool textIsUtf8(const char* text) {
    bool multiByte = false;
    while (*text != '\0') {
        const char* start = text;
        nameNextUnit(&text, true);
        const auto lead = reinterpret_cast<const unsigned char*>(start);
        if (text - start == 1 && *lead >= 0x80) return multiByte && cutAtTheEnd(lead);
        multiByte = multiByte || text - start > 1;
    }
    return multiByte;
}

void moduleTextToUtf8(const char* text, char* out, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    if (textIsUtf8(text)) {
        // Cut before a lead byte so that no character is cut in half.
        while (text[n] != '\0' && n + 1 < size) ++n;
        while (n > 0 && text[n] != '\0' && isContinuation(static_cast<unsigned char>(text[n]))) --n;
        for (size_t i = 0; i < n; ++i) out[i] = text[i];
    } else {
        char bytes[4];
        for (; *text != '\0'; ++text) {
            const int length = cp437ToUtf8(static_cast<uint8_t>(*text), bytes);
            if (n + static_cast<size_t>(length) + 1 > size) break;
            for (int i = 0; i < length; ++i) out[n++] = bytes[i];
        }
    }
    out[n] = '\0';
}

int unitColumns(uint16_t unit) {
    if (unit < 0x300) return 1;
    if (inRanges(ZERO_WIDTH, unit)) return 0;
    return inRanges(WIDE, unit) ? 2 : 1;
}

}  // namespace kov
