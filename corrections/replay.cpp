// Replay of the correction log onto the key mask of the frame being processed:
// first every stamp that covers the frame, in log order, then every fill, so
// that all stamps of the frame bound the fills wherever they stand in the log.
#include <string.h>

#include "cleanup/cleanup.h"
#include "core/buffers.h"
#include "core/pens.h"
#include "corrections/corrections.h"

#define FILL_SHAPE 1

struct pen_decoding {
    unsigned char shape;  // 0 nothing, 1 fill, 2..5 stamp of that pen
    unsigned char key;    // value a stamp writes into key_mask
};

// Codes below 100 key out, codes from 100 on (recorded with Ctrl) keep; the
// pen size is the code's remainder by 8, and sizes 6 and 7 stamp like 5.
static constexpr pen_decoding decode_rule(int code) {
    int keep = code >= PEN_CODE_CTRL;
    int size = (keep ? code - PEN_CODE_CTRL : code) & 7;
    return pen_decoding{(unsigned char)(size > PEN_MAX ? PEN_MAX : size), (unsigned char)(keep ? 0 : 1)};
}

// Every code a record can hold (recording and the correction file give 0..255).
#define PEN_CODES 256
struct pen_decoding_table {
    pen_decoding codes[PEN_CODES];
    constexpr pen_decoding_table() : codes() {
        for (int c = 0; c < PEN_CODES; ++c) codes[c] = decode_rule(c);
    }
};
static constexpr pen_decoding_table pen_decodings;

static inline pen_decoding decode_pen(int code) {
    return code >= 0 && code < PEN_CODES ? pen_decodings.codes[code] : decode_rule(code);
}

// frame <= cur <= frame + duration, in 64 bits so that no sum overflows.
static inline int covers(const correction_record* r, int cur) {
    int64_t since = (int64_t)cur - r->frame;
    return since >= 0 && since <= r->duration;
}

// Writes key into the cells of the pen's shape around (x, y) that lie in the
// frame; a row is cut at the frame's edges, which skips its cells one by one.
static void stamp(int shape, int key, int x, int y, int w, int h) {
    const pen_shape& pen = pen_shapes[shape];
    for (int r = 0; r < pen.row_count; ++r) {
        int row = y + pen.rows[r].dy;
        if (row < 0 || row >= h) continue;
        int first = x + pen.rows[r].dx_first, last = x + pen.rows[r].dx_last;
        if (first < 0) first = 0;
        if (last > w - 1) last = w - 1;
        if (first <= last) memset(key_mask + MASK_AT(first, row), key, (size_t)(last - first + 1));
    }
}

// The stamps of frame cur; returns whether any fill record covers it.
static int stamp_pass(int cur, int w, int h) {
    int any_fill = 0;
    const correction_record* end = correction_log + corrections_state.correction_count;
    for (const correction_record* r = correction_log; r < end; ++r) {
        if (!covers(r, cur)) continue;
        pen_decoding d = decode_pen(r->pen);
        if (d.shape == FILL_SHAPE)
            any_fill = 1;
        else if (d.shape != 0)
            stamp(d.shape, d.key, r->x, r->y, w, h);
    }
    return any_fill;
}

// A fill record turns the kept region under its point into keyed pixels,
// whether or not it was recorded with Ctrl.
static void fill_pass(int cur, int w, int h) {
    const correction_record* end = correction_log + corrections_state.correction_count;
    for (const correction_record* r = correction_log; r < end; ++r) {
        if (!covers(r, cur) || decode_pen(r->pen).shape != FILL_SHAPE) continue;
        int x = r->x, y = r->y;
        if (x < 0 || x >= w || y < 0 || y >= h) continue;
        if (key_mask[MASK_AT(x, y)] == 0) flood_fill(x, y, w, h, 1);
    }
}

void apply_corrections(const frame_run* run) {
    int w = run->w, h = run->h, cur = run->number;
    int any_fill = correction_log && corrections_state.correction_count > 0 && stamp_pass(cur, w, h);
    // The fills' visited marks start afresh on every frame, fills or not.
    clear_mask_rows(aux_map, h);
    if (any_fill) fill_pass(cur, w, h);
}
