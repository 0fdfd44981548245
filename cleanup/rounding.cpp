// Edge rounding: thin gaps closed, outlines redrawn with chords between
// outline points (first kept chords two points apart that fill notches, then
// keyed chords s points apart that cut corners), and a last diagonal pass.
#include "cleanup/cleanup.h"
#include "cleanup/mask_words.h"
#include "cleanup/chords.h"
#include "cleanup/outline_store.h"
#include "core/buffers.h"

// Outlines of up to this many points are left as they are, chords or not.
#define SMALL_OUTLINE 16

// A kept pixel between two keyed ones, above and below or left and right,
// becomes keyed; the change counts for the pixels after it. The outer rows and
// columns stay.
static inline int squeezed(const unsigned char* up, unsigned char* row, const unsigned char* down, int x) {
    if (row[x] || !((up[x] && down[x]) || (row[x - 1] && row[x + 1]))) return 0;
    row[x] = 1;
    return 1;
}

void close_gaps(int w, int h) {
    for (int y = 1; y < h - 1; ++y) {
        unsigned char* row = key_mask + MASK_AT(0, y);
        const unsigned char* up = row - MASK_ROW_BYTES;
        const unsigned char* down = row + MASK_ROW_BYTES;
        int x = 1, left_changed = 0;
        // Eight pixels at a time while their neighbours x - 1 .. x + 8 lie in
        // the frame. A word changes only if one of its kept pixels is squeezed
        // as the mask stood before the pass, or if the pixel left of it has
        // just changed (a change travels to the right only through changes).
        for (; x + WORD_BYTES < w; x += WORD_BYTES) {
            uint64_t kept = zero_bytes(load_word(row + x));
            uint64_t vertical = nonzero_bytes(load_word(up + x)) & nonzero_bytes(load_word(down + x));
            uint64_t horizontal = nonzero_bytes(load_word(row + x - 1)) & nonzero_bytes(load_word(row + x + 1));
            if (!(kept & (vertical | horizontal)) && !(left_changed && kept)) {
                left_changed = 0;
                continue;
            }
            for (int i = x; i < x + WORD_BYTES; ++i) left_changed = squeezed(up, row, down, i);
        }
        for (; x < w - 1; ++x) squeezed(up, row, down, x);
    }
}

// The next column at or right of x (x < w - 1) where phase `rounding` starts
// something, or w - 1 when none does in this row.
static int next_start(const unsigned char* key, const unsigned char* aux, int x, int w, int rounding) {
    for (;; ++x) {
        for (; x + WORD_BYTES < w; x += WORD_BYTES) {
            uint64_t k = load_word(key + x), a = load_word(aux + x);
            uint64_t starts = zero_bytes(k);
            if (rounding) {
                // keyed, right of a kept pixel that a fill marked
                uint64_t left_marked = zero_bytes(load_word(aux + x - 1) ^ (MARK_TAKEN_BY_FILL * BYTES_01));
                starts |= nonzero_bytes(k) & zero_bytes(load_word(key + x - 1)) & left_marked;
            }
            starts &= zero_bytes(a);
            if (starts) return x + first_flag(starts);
        }
        if (x >= w - 1) return w - 1;
        if (!aux[x] && (!key[x] || (rounding && !key[x - 1] && aux[x - 1] == MARK_TAKEN_BY_FILL))) return x;
    }
}

// Phase 1 (rounding = 0): kept chords two points apart along every kept
// outline longer than SMALL_OUTLINE. Phase 2: keyed chords s points apart
// along the kept outlines, and along the outlines of the keyed areas found
// right of a marked kept pixel (the holes of kept regions).
static void redraw_outlines(int w, int h, int rounding, int s) {
    clear_mask_rows(aux_map, h);
    outline_store_reset(w);
    chords_start_phase(w, h);
    for (int y = 0; y < h; ++y) {
        const unsigned char* key = key_mask + MASK_AT(0, y);
        const unsigned char* aux = aux_map + MASK_AT(0, y);
        for (int x = next_start(key, aux, 1, w, rounding); x < w - 1; x = next_start(key, aux, x + 1, w, rounding)) {
            int kept = key[x] == 0;
            int n = trace_outline(x, y, w, h, kept ? 0 : 1, CONTOUR_CAPACITY);
            if (kept) {
                // An outline too long to hold is left alone, its pixel unmarked.
                if (n == TRACE_OUT_OF_ROOM) continue;
                flood_fill(x, y, w, h, 0);
                if (n > SMALL_OUTLINE) draw_chords(n, rounding ? s : 2, rounding);
            } else {
                flood_fill(x, y, w, h, 1);
                draw_chords(n, s, 1);
            }
        }
    }
}

int smooth_contours(int w, int h, int s) {
    redraw_outlines(w, h, 0, 0);
    redraw_outlines(w, h, 1, s);
    return 0;
}

void round_edges(int w, int h, int s) {
    close_gaps(w, h);
    smooth_contours(w, h, s);
    diagonal_flip_pass(w, h);
}
