// The picture the console probe draws, shared with the test that checks what
// the terminal shows: every colour as foreground and background, the box and
// bar characters of the player screen, the keys read so far and a mark in
// the last cell, whatever the frame's size.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"

namespace kov {

inline void drawProbeFrame(CellFrame* frame, const std::vector<int>& keys) {
    fillCells(frame, 0, 0, frame->width, frame->height, 0x20, 0x17);
    fillCells(frame, 0, 0, frame->width, 1, 0x20, 0x1F);
    putText(frame, 1, 0, "KOV probe", 0x1E);
    char size[32];
    std::snprintf(size, sizeof size, "size %dx%d", frame->width, frame->height);
    putText(frame, 0, 1, size, 0x07);
    for (int color = 0; color < 16; ++color)
        putText(frame, color * 4, 2, "Ab", static_cast<uint8_t>(color << 4 | (15 - color)));
    const uint8_t boxes[] = {196, 196, 179, 175, 221, 222, 254, 7, 0, 127, 130};
    for (int i = 0; i < static_cast<int>(sizeof boxes); ++i) putCell(frame, 1 + i, 3, boxes[i], 0x4E);
    std::string line = "keys:";
    for (int key : keys) line += " " + std::to_string(key);
    putText(frame, 0, 4, line.c_str(), 0x0A);
    putText(frame, frame->width - 4, frame->height - 1, "END", 0x5F);
    putCell(frame, frame->width - 1, frame->height - 1, '#', 0x70);
}

}  // namespace kov
