// The colour picking walk written out literally: every pen pixel on its own,
// every entry of its box visited, the box folded onto the cube's faces by
// clamping. The tests and the benchmark compare the module's picking with it.
#ifndef PELSKARI_TESTS_TABLES_REFERENCE_H
#define PELSKARI_TESTS_TABLES_REFERENCE_H

#include <stdint.h>

#include "core/buffers.h"
#include "core/pens.h"
#include "pipeline/pipeline.h"
#include "tables/tables.h"

namespace reference {

inline int governing_table(int x, int y) {
    int t = 0;
    for (int u = 1; u <= 7; ++u) {
        const table_rect& r = tables_state.table_header.rects[u - 1];
        if (tables_state.table_settings[u] != 0 && r.top <= y && y <= r.bottom && r.left <= x && x <= r.right) t = u;
    }
    return t;
}

inline int clamp_channel(int v) { return v < 0 ? 0 : v >= 256 ? 255 : v; }

// The walk over `table` (a copy of color_table, or color_table itself).
inline void mark_color_box(unsigned char* table, int x, int y, int set, int width_percent, int aux_width) {
    if (x < 0 || y < 0 || x >= core_state.frame_w || y >= core_state.frame_h) return;
    int t = governing_table(x, y);
    const unsigned char* p = rgb_frame + RGB_AT(x, y);
    int b = p[0], g = p[1], r = p[2];
    int hb = ((b + aux_width) * width_percent) / 200;
    int hg = ((g + aux_width) * width_percent) / 200;
    int hr = ((r + aux_width) * width_percent) / 200;
    for (int db = -hb; db <= hb; ++db)
        for (int dg = -hg; dg <= hg; ++dg)
            for (int dr = -hr; dr <= hr; ++dr) {
                int i = clamp_channel(b + db) * 65536 + clamp_channel(g + dg) * 256 + clamp_channel(r + dr);
                if (set)
                    table[i] |= (unsigned char)(1u << t);
                else
                    table[i] &= (unsigned char)~(1u << t);
            }
}

// What one pick message does to `table` once its guards have passed.
inline void pick_colors(unsigned char* table, int x, int y, int ctrl, int pen, int width_percent, int aux_width) {
    static const struct {
        int count;
        int rows[7][3];  // dy, first dx, last dx
    } pens[6] = {
        {0, {}},
        {1, {{0, 0, 0}}},
        {2, {{0, 0, 1}, {1, 0, 1}}},
        {3, {{-1, -1, 1}, {0, -1, 1}, {1, -1, 1}}},
        {5, {{-2, -1, 1}, {-1, -2, 2}, {0, -2, 2}, {1, -2, 2}, {2, -1, 1}}},
        {7, {{-3, -1, 1}, {-2, -2, 2}, {-1, -3, 3}, {0, -3, 3}, {1, -3, 3}, {2, -2, 2}, {3, -1, 1}}},
    };
    if (pen < 1 || pen > 5) return;
    for (int i = 0; i < pens[pen].count; ++i)
        for (int dx = pens[pen].rows[i][1]; dx <= pens[pen].rows[i][2]; ++dx)
            mark_color_box(table, x + dx, y + pens[pen].rows[i][0], !ctrl, width_percent, aux_width);
}

}  // namespace reference

#endif
