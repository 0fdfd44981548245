// Which table governs each pixel: the highest enabled table whose rectangle
// covers it, else 0. Rectangles are clipped to the frame before any loop, so a
// rectangle of any size costs no more than one covering the frame.
#include <string.h>

#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "tables/tables.h"

void build_table_map(int w, int h) {
    for (int t = 1; t <= LAST_TABLE; ++t) {
        if (!table_enabled(t)) continue;
        const table_rect* r = table_rect_of(t);
        int top = r->top < 0 ? 0 : r->top;
        int left = r->left < 0 ? 0 : r->left;
        int bottom = r->bottom >= h ? h - 1 : r->bottom;
        int right = r->right >= w ? w - 1 : r->right;
        if (bottom < top || right < left) continue;
        for (int y = top; y <= bottom; ++y) memset(aux_map + MASK_AT(left, y), t, (size_t)(right - left + 1));
    }
}
