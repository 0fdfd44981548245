// Reading the module's .cur resources for the headless LoadCursorA.
#include "platform/headless/cursor_resources.h"

#include <stdint.h>

namespace headless {

namespace {
uint32_t read16(const unsigned char* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t read32(const unsigned char* p) { return read16(p) | read16(p + 2) << 16; }

constexpr int kSize = 32;
// A mask row is 32 / 8 = 4 bytes, so each mask takes 128 bytes and the smallest accepted image is
// 40 + 8 + 2 * 128 = 304 bytes.
constexpr uint32_t kDirBytes = 6 + 16, kInfoBytes = 40, kPaletteBytes = 8, kMaskBytes = kSize / 8 * kSize;
}  // namespace

// Every check comes before the first write to out, so a false return leaves out as it was.
bool decode_cur(const unsigned char* bytes, size_t size, decoded_cursor* out) {
    if (!bytes || size < kDirBytes) return false;
    if (read16(bytes) != 0 || read16(bytes + 2) != 2 || read16(bytes + 4) < 1) return false;
    const unsigned char* entry = bytes + 6;
    if (entry[0] != kSize || entry[1] != kSize) return false;
    uint32_t image_bytes = read32(entry + 8), offset = read32(entry + 12);
    // The offset is tested first, so size - offset cannot wrap below zero.
    if (offset > size || image_bytes > size - offset) return false;
    if (image_bytes < kInfoBytes + kPaletteBytes + 2 * kMaskBytes) return false;
    const unsigned char* info = bytes + offset;
    // The header's height is 64 for a 32-row cursor because it counts both masks, stacked one
    // after the other.
    if (read32(info) != kInfoBytes || read32(info + 4) != (uint32_t)kSize || read32(info + 8) != 2u * kSize ||
        read16(info + 12) != 1 || read16(info + 14) != 1 || read32(info + 16) != 0)
        return false;
    uint32_t colours = read32(info + 32);
    if (colours != 0 && colours != 2) return false;
    const unsigned char* palette = info + kInfoBytes;
    const unsigned char* xor_mask = palette + kPaletteBytes;
    const unsigned char* and_mask = xor_mask + kMaskBytes;
    // Only exact white counts as white; any other palette colour ends up as black.
    auto is_white = [&](int index) {
        const unsigned char* c = palette + 4 * index;
        return c[0] == 255 && c[1] == 255 && c[2] == 255;
    };

    out->hot_x = (int)read16(entry + 4);
    out->hot_y = (int)read16(entry + 6);
    for (int y = 0; y < kSize; ++y) {
        int row = (kSize - 1 - y) * (kSize / 8);  // rows are stored bottom up
        for (int x = 0; x < kSize; ++x) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row with bit 0x20.
            int bit = 0x80 >> (x & 7);
            bool xor_on = (xor_mask[row + x / 8] & bit) != 0, and_on = (and_mask[row + x / 8] & bit) != 0;
            unsigned char p;
            // A set AND bit keeps the screen, which the XOR bit then inverts; a clear one paints
            // the palette colour the XOR bit selects.
            if (and_on)
                p = xor_on ? 3 : 0;
            else
                p = is_white(xor_on ? 1 : 0) ? 1 : 2;
            out->pixels[y * kSize + x] = p;
        }
    }
    return true;
}

bool load_cursor_resource(int id, decoded_cursor* out) {
    // Id 0 ends the table, so asking for id 0 finds nothing.
    for (const cursor_resource* r = cursor_resources; r->id != 0; ++r)
        if (r->id == id) return decode_cur(r->bytes, r->size, out);
    return false;
}

}  // namespace headless
