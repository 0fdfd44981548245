// The key mask: one table read per pixel, keyed when the bit of the pixel's
// governing table is set. Bytes right of the frame in each row are zeroed, so
// the rows end up as if cleared first and then keyed.
#include <string.h>

#include "pipeline/pipeline.h"
#include "plugin/buffers.h"
#include "tables/tables.h"

static inline unsigned color_index(const unsigned char* p) { return ((unsigned)p[0] << 16) | ((unsigned)p[1] << 8) | p[2]; }

void build_key_mask(int w, int h) {
    int any_table = 0;
    for (int t = 1; t <= 7; ++t) any_table |= table_enabled(t);
    for (int y = 0; y < h; ++y) {
        const unsigned char* rgb = rgb_frame + RGB_AT(0, y);
        const unsigned char* tables = aux_map + MASK_AT(0, y);
        unsigned char* mask = key_mask + MASK_AT(0, y);
        if (any_table) {
            for (int x = 0; x < w; ++x) mask[x] = (color_table[color_index(rgb + 3 * x)] >> tables[x]) & 1;
        } else {
            for (int x = 0; x < w; ++x) mask[x] = color_table[color_index(rgb + 3 * x)] & 1;
        }
        memset(mask + w, 0, (size_t)(MASK_ROW_BYTES - w));
    }
}
