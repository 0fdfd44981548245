// Range mode: the enabled rectangles tinted half-way toward their table colour.
#include "core/buffers.h"
#include "pipeline/pipeline.h"

// Signed division truncates toward zero, as the tint requires.
static inline short halfway(int v, int p) { return (short)((v + p) / 2); }

void show_table_ranges(const frame_run* run) {
    for (int y = 0; y < run->h; ++y) {
        const unsigned char* tables = aux_map + MASK_AT(0, y);
        PIXEL_YC* row = host_row(run, y);
        for (int x = 0; x < run->w; ++x) {
            int t = tables[x];
            if (!t) continue;
            const PIXEL_YC& p = pipeline_state.palette_yc[t & (COLOR_CODE_COUNT - 1)];
            row[x].y = halfway(row[x].y, p.y);
            row[x].cb = halfway(row[x].cb, p.cb);
            row[x].cr = halfway(row[x].cr, p.cr);
        }
    }
}
