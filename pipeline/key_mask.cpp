// The key mask: one table read per pixel, keyed when the bit of the pixel's
// governing table is set. Bytes right of the frame in each row are zeroed, so
// the rows end up as if cleared first and then keyed.
#include <stdint.h>
#include <string.h>

#include "core/bands.h"
#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "tables/tables.h"

// b * 65536 + g * 256 + r from the three stored bytes b, g, r. One 4-byte load
// reads a byte past the pixel; every rgb_frame row has RGB_ROW_SLACK bytes
// beyond its pixels for it.
static inline uint32_t color_index(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap32(v) >> 8;
#else
    return v >> 8;
#endif
}

// Columns where only table 0 can govern.
static void key_plain(const unsigned char* rgb, unsigned char* mask, int from, int to) {
    for (int x = from; x < to; ++x) mask[x] = color_table[color_index(rgb + 3 * x)] & 1;
}

// Columns some enabled rectangle covers: the table map decides the bit.
static void key_by_table_map(const unsigned char* rgb, const unsigned char* tables, unsigned char* mask, int from,
                             int to) {
    for (int x = from; x < to; ++x) mask[x] = (color_table[color_index(rgb + 3 * x)] >> tables[x]) & 1;
}

// The enabled rectangles clipped to the frame, to find per row the columns
// where the table map can differ from 0.
struct key_mask_job {
    int w;
    int covered_n;
    table_rect covered[LAST_TABLE];
};

static void key_rows(int from, int to, void* arg) {
    const key_mask_job* job = (const key_mask_job*)arg;
    const int w = job->w, covered_n = job->covered_n;
    const table_rect* covered = job->covered;
    for (int y = from; y < to; ++y) {
        const unsigned char* rgb = rgb_frame + RGB_AT(0, y);
        unsigned char* mask = key_mask + MASK_AT(0, y);
        // [lo, hi) spans every covered column of the row; empty while lo >= hi.
        int lo = w, hi = 0;
        for (int i = 0; i < covered_n; ++i) {
            if (y < covered[i].top || y > covered[i].bottom) continue;
            if (covered[i].left < lo) lo = covered[i].left;
            if (covered[i].right + 1 > hi) hi = covered[i].right + 1;
        }
        if (lo < hi) {
            key_plain(rgb, mask, 0, lo);
            key_by_table_map(rgb, aux_map + MASK_AT(0, y), mask, lo, hi);
            key_plain(rgb, mask, hi, w);
        } else {
            key_plain(rgb, mask, 0, w);
        }
        memset(mask + w, 0, (size_t)(MASK_ROW_BYTES - w));
    }
}

void build_key_mask(int w, int h) {
    key_mask_job job;
    int tables[LAST_TABLE];
    job.w = w;
    job.covered_n = clip_enabled_rects(w, h, tables, job.covered);
    run_in_bands(h, key_rows, &job);
}
