// Which table governs each pixel: the highest enabled table whose rectangle
// covers it, else 0. Rectangles are clipped to the frame before any loop, so a
// rectangle of any size costs no more than one covering the frame.
// Each band writes its own rows, the tables in the same order as one pass.
#include <string.h>

#include "core/bands.h"
#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "tables/tables.h"

struct table_map_job {
    int n;
    int table[LAST_TABLE];
    table_rect clipped[LAST_TABLE];
};

static void map_rows(int from, int to, void* arg) {
    const table_map_job* job = (const table_map_job*)arg;
    for (int i = 0; i < job->n; ++i) {
        const table_rect& r = job->clipped[i];
        int top = r.top > from ? r.top : from, bottom = r.bottom < to - 1 ? r.bottom : to - 1;
        for (int y = top; y <= bottom; ++y)
            memset(aux_map + MASK_AT(r.left, y), job->table[i], (size_t)(r.right - r.left + 1));
    }
}

int clip_enabled_rects(int w, int h, int table[LAST_TABLE], table_rect clipped[LAST_TABLE]) {
    int n = 0;
    for (int t = 1; t <= LAST_TABLE; ++t) {
        if (!table_enabled(t)) continue;
        const table_rect* r = table_rect_of(t);
        table_rect c = {r->top < 0 ? 0 : r->top, r->bottom >= h ? h - 1 : r->bottom, r->left < 0 ? 0 : r->left,
                        r->right >= w ? w - 1 : r->right};
        if (c.bottom < c.top || c.right < c.left) continue;
        table[n] = t;
        clipped[n++] = c;
    }
    return n;
}

void build_table_map(int w, int h) {
    table_map_job job;
    job.n = clip_enabled_rects(w, h, job.table, job.clipped);
    if (job.n) run_in_bands(h, map_rows, &job);
}
