// Chords: each written as LineDDA walks it, point by point through plot.
// Within a phase every chord writes the same value and the mark 2, and
// nothing else changes a pixel a chord has written, so what a phase leaves
// depends only on which pixels its chords cover, not on their order, and a
// chord covered before changes nothing.
//
// That makes three short cuts exact. A chord between outline points that lie
// on one straight line of single steps (along a row, a column or a
// diagonal) covers just those points, the last excepted, so along a straight
// stretch only the newest point needs writing. A chord drawn from the same
// point to the same end before in the phase is skipped. And the points of a
// chord are LineDDA's for the two ends' difference, walked once per
// difference and kept, then laid at each chord's start.
#include "cleanup/chords.h"

#include <stdlib.h>

#include "cleanup/cleanup.h"
#include "cleanup/outline_store.h"
#include "core/buffers.h"
#include "core/frame.h"

// Chords whose ends differ by at most this much on each axis come from the kept shapes.
#define SHAPE_REACH 24
#define SHAPE_SIDE (2 * SHAPE_REACH + 1)

struct chord_shape {
    int8_t walked;
    int8_t count;
    int8_t dx[SHAPE_REACH], dy[SHAPE_REACH];
};
static chord_shape shapes[SHAPE_SIDE * SHAPE_SIDE];
static chord_shape* shape_being_walked;

static int phase_w, phase_h;
// Per point of the trace: how many of the steps from it on go the same way.
static int same_steps[CONTOUR_CAPACITY];

void chords_start_phase(int w, int h) {
    phase_w = w;
    phase_h = h;
}

// One point of a chord: `value` and the chord's mark, except on the frame's
// outer rows and columns, which chords never touch; the remembered walks are
// told when the pixel changes value.
static inline void plot(int x, int y, unsigned char value) {
    if (x <= 0 || x >= core_state.frame_w - 1 || y <= 0 || y >= core_state.frame_h - 1) return;
    size_t at = MASK_AT(x, y);
    aux_map[at] = MARK_CHORD;
    if (key_mask[at] == value) return;
    key_mask[at] = value;
    outline_store_pixel_changed(x, y, phase_w, phase_h);
}

// plot as LineDDA's callback, for the chords longer than the kept shapes.
static void CALLBACK plot_chord_point(int x, int y, LPARAM value) { plot(x, y, (unsigned char)value); }

static void CALLBACK note_shape_point(int x, int y, LPARAM) {
    chord_shape* s = shape_being_walked;
    if (s->count < SHAPE_REACH) {
        s->dx[s->count] = (int8_t)x;
        s->dy[s->count] = (int8_t)y;
    }
    ++s->count;
}

static const chord_shape* shape_of(int dx, int dy) {
    chord_shape* s = &shapes[(dy + SHAPE_REACH) * SHAPE_SIDE + dx + SHAPE_REACH];
    if (!s->walked) {
        s->count = 0;
        shape_being_walked = s;
        LineDDA(0, 0, dx, dy, note_shape_point, 0);
        s->walked = s->count <= SHAPE_REACH ? 1 : -1;
    }
    return s->walked > 0 ? s : 0;
}

static void draw_chord(const seed_point& p, const seed_point& q, unsigned char value) {
    int dx = q.x - p.x, dy = q.y - p.y;
    const chord_shape* s = abs(dx) <= SHAPE_REACH && abs(dy) <= SHAPE_REACH ? shape_of(dx, dy) : 0;
    if (!s) {
        LineDDA(p.x, p.y, q.x, q.y, plot_chord_point, (LPARAM)value);
        return;
    }
    for (int k = 0; k < s->count; ++k) plot(p.x + s->dx[k], p.y + s->dy[k], value);
}

static inline int same_step(const seed_point* a, const seed_point* b) {
    return a[1].x - a[0].x == b[1].x - b[0].x && a[1].y - a[0].y == b[1].y - b[0].y;
}

// Chords from the first point forward (the outline is not closed into a
// ring), and only those whose both ends are on the outline: a step below 0
// never reaches past its start.
void draw_chords(int n, int step, int value) {
    long long first = step < 0 ? -(long long)step : 0;
    long long end = step < 0 ? n : (long long)n - step;
    if (first >= end) return;
    const seed_point* pt = contour_points;
    unsigned char v = (unsigned char)value;
    if (step > 0) {
        same_steps[n - 1] = 0;
        for (int i = n - 2; i >= 0; --i) same_steps[i] = i + 1 < n - 1 && same_step(pt + i, pt + i + 1) ? same_steps[i + 1] + 1 : 1;
    }
    long long covered = -1;  // points up to here written by straight chords of this trace
    for (long long i = first; i < end; ++i) {
        const seed_point& p = pt[i];
        const seed_point& q = pt[i + step];
        if (step > 0 && same_steps[i] >= step) {
            for (long long k = covered + 1 > i ? covered + 1 : i; k < i + step; ++k) plot(pt[k].x, pt[k].y, v);
            covered = i + step - 1;
            continue;
        }
        if (outline_chord_drawn(outline_point_record((int)i), chord_offset(q.x - p.x, q.y - p.y))) continue;
        draw_chord(p, q, v);
    }
}
