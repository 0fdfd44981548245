// Range mode: the enabled rectangles tinted half-way toward their table colour.
#include "core/bands.h"
#include "core/buffers.h"
#include "pipeline/pipeline.h"

// Signed division truncates toward zero, as the tint requires.
static inline short halfway(int v, int p) { return (short)((v + p) / 2); }

// The bands share this by pointer from show_table_ranges' stack, so it must outlive them.
struct range_job {
    const frame_run* run;
    PIXEL_YC palette[COLOR_CODE_COUNT];
};

// Reads aux_map, so build_table_map must have run for this frame; the host's rows are tinted in
// place, so a second pass would tint further.
static void tint_rows(int from, int to, void* arg) {
    const range_job* job = (const range_job*)arg;
    const frame_run* run = job->run;
    for (int y = from; y < to; ++y) {
        const unsigned char* tables = aux_map + MASK_AT(0, y);
        PIXEL_YC* row = host_row(run, y);
        for (int x = 0; x < run->w; ++x) {
            int t = tables[x];
            if (!t) continue;
            // The mask wraps the table number into the palette and needs a power-of-two count:
            // with eight colours, table 9 would take colour 1.
            const PIXEL_YC& p = job->palette[t & (COLOR_CODE_COUNT - 1)];
            row[x].y = halfway(row[x].y, p.y);
            row[x].cb = halfway(row[x].cb, p.cb);
            row[x].cr = halfway(row[x].cr, p.cr);
        }
    }
}

void show_table_ranges(const frame_run* run) {
    range_job job;
    job.run = run;
    for (int k = 0; k < COLOR_CODE_COUNT; ++k) job.palette[k] = pipeline_state.palette_yc[k];
    run_in_bands(run->h, tint_rows, &job);
}
