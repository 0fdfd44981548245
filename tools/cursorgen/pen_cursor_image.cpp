/*
 * Turns a pen's cells into a 32 x 32 picture and packs that picture into the bytes of a cursor
 * file. draw_pen_cursor paints white blocks, outlines them in black and sets the hotspot;
 * encode_cur then splits the three pixel values over two one-bit masks behind the headers.
 */
#include "tools/cursorgen/pen_cursor_image.h"

#include <algorithm>

#include "core/pens.h"

namespace cursorgen {

CursorImage draw_pen_cursor(int pen, int scale) {
    pen_cell cells[PEN_MAX_CELLS];
    int count = pen_cells(pen, cells);
    CursorImage image;
    // A pen without cells gives a wholly transparent picture with its hotspot at (0, 0), and
    // cells[0] is not read.
    if (count == 0) return image;
    int min_dx = cells[0].dx, min_dy = cells[0].dy;
    for (int i = 0; i < count; ++i) {
        min_dx = std::min(min_dx, cells[i].dx);
        min_dy = std::min(min_dy, cells[i].dy);
    }
    // Cell (dx, dy) covers the block whose top-left pixel is at (left(dx), top(dy)).
    auto left = [&](int dx) { return 1 + (dx - min_dx) * scale; };
    // The leading 1 leaves room for the outline. With min_dy -1 and scale 2, dy -1 starts at row 1
    // and dy 0 at row 3.
    auto top = [&](int dy) { return 1 + (dy - min_dy) * scale; };
    // There is no bounds check here, so the scaled footprint has to fit the picture.
    auto at = [&](int x, int y) -> unsigned char& { return image.pixels[y * kCursorSize + x]; };

    for (int i = 0; i < count; ++i)
        for (int y = 0; y < scale; ++y)
            for (int x = 0; x < scale; ++x) at(left(cells[i].dx) + x, top(cells[i].dy) + y) = kWhite;

    // Neighbours beyond the edge count as not white. Only white is looked for, so pixels just
    // turned black do not spread the outline further.
    auto white = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kCursorSize && y < kCursorSize && at(x, y) == kWhite;
    };
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x)
            if (!white(x, y) && (white(x - 1, y) || white(x + 1, y) || white(x, y - 1) || white(x, y + 1)))
                at(x, y) = kBlack;

    image.hot_x = left(0);
    image.hot_y = top(0);
    return image;
}

namespace {
// Low byte first, as the format wants, whatever the byte order of the machine.
void put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back((unsigned char)(v & 0xff));
    out.push_back((unsigned char)((v >> 8) & 0xff));
}
void put32(std::vector<unsigned char>& out, unsigned v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
constexpr unsigned kRowBytes = kCursorSize / 8;  // 32 bits: already a multiple of four bytes
constexpr unsigned kMaskBytes = kRowBytes * kCursorSize;
constexpr unsigned kInfoHeaderBytes = 40, kPaletteBytes = 8;
// 40 + 8 + 2 * 128 = 304 bytes; encode_cur has to write exactly this many after the directory.
constexpr unsigned kImageBytes = kInfoHeaderBytes + kPaletteBytes + 2 * kMaskBytes;
// Doubles as the offset of the image, which follows its only directory entry directly.
constexpr unsigned kDirBytes = 6 + 16;
}  // namespace

std::vector<unsigned char> encode_cur(const CursorImage& image) {
    std::vector<unsigned char> out;
    // directory: reserved, type 2 (cursor), one entry
    put16(out, 0);
    put16(out, 2);
    put16(out, 1);
    out.push_back(kCursorSize);
    out.push_back(kCursorSize);
    out.push_back(2);  // colours
    out.push_back(0);
    put16(out, image.hot_x);
    put16(out, image.hot_y);
    put32(out, kImageBytes);
    put32(out, kDirBytes);
    // BITMAPINFOHEADER; the height counts both masks
    put32(out, kInfoHeaderBytes);
    put32(out, kCursorSize);
    put32(out, 2 * kCursorSize);
    put16(out, 1);  // planes
    put16(out, 1);  // bits per pixel
    put32(out, 0);  // no compression
    put32(out, 2 * kMaskBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 2);  // palette entries
    put32(out, 0);
    // palette: index 0 black, 1 white (blue, green, red, reserved)
    put32(out, 0x00000000);
    put32(out, 0x00ffffff);
    // XOR mask: the palette index of opaque pixels; AND mask: 1 where transparent
    for (int mask = 0; mask < 2; ++mask)
        for (int y = kCursorSize - 1; y >= 0; --y)
            for (unsigned byte = 0; byte < kRowBytes; ++byte) {
                // The leftmost pixel takes the highest bit. As XOR and AND bits, white is 1 and 0,
                // black 0 and 0, and transparent 0 and 1, which leaves the screen unchanged.
                unsigned char bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    unsigned char p = image.pixels[y * kCursorSize + byte * 8 + bit];
                    bool on = mask == 0 ? p == kWhite : p == kTransparent;
                    if (on) bits |= (unsigned char)(0x80 >> bit);
                }
                out.push_back(bits);
            }
    return out;
}

std::string cursor_file_name(int pen, int scale) {
    return "pen" + std::to_string(pen) + "_zoom" + std::to_string(scale) + ".cur";
}

}  // namespace cursorgen
