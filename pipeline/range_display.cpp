// Range mode: the enabled rectangles tinted half-way toward their table colour.
#include "pipeline/pipeline.h"
#include "plugin/buffers.h"

// Signed division truncates toward zero, as the tint requires.
static inline short halfway(int v, int p) { return (short)((v + p) / 2); }

void show_table_ranges(FILTER_PROC_INFO* fpip, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const unsigned char* tables = aux_map + MASK_AT(0, y);
        PIXEL_YC* row = fpip->ycp_edit + (size_t)fpip->max_w * y;
        for (int x = 0; x < w; ++x) {
            int t = tables[x];
            if (!t) continue;
            const PIXEL_YC& p = palette_yc[t & 7];
            row[x].y = halfway(row[x].y, p.y);
            row[x].cb = halfway(row[x].cb, p.cb);
            row[x].cr = halfway(row[x].cr, p.cr);
        }
    }
}
