// The pen cursors as pictures: drawn by one rule from the pen shapes, and
// written in the Windows .cur format the resource compiler takes.
#ifndef PELSKARI_TOOLS_CURSORGEN_PEN_CURSOR_IMAGE_H
#define PELSKARI_TOOLS_CURSORGEN_PEN_CURSOR_IMAGE_H

#include <string>
#include <vector>

namespace cursorgen {

constexpr int kCursorSize = 32;
enum Pixel : unsigned char { kTransparent = 0, kWhite = 1, kBlack = 2 };

struct CursorImage {
    int hot_x = 0, hot_y = 0;
    unsigned char pixels[kCursorSize * kCursorSize] = {};  // row by row, top row first
};

// Pen `pen` (1..5) at `scale` (1 or 2): every cell an s x s white block, the
// pixels beside the footprint (edge to edge) black, the rest transparent; the
// footprint's bounding box at (1, 1); the hotspot on the pointer's cell.
CursorImage draw_pen_cursor(int pen, int scale);

// A one-image monochrome .cur file: 1 plane, 1 bit per pixel, black and white
// palette, XOR mask then AND mask, rows bottom up.
std::vector<unsigned char> encode_cur(const CursorImage& image);

// The file name of each cursor in resources/, as the resource script lists it.
std::string cursor_file_name(int pen, int scale);

}  // namespace cursorgen

#endif
