// Outline tracing and the chord callback of edge rounding.
#include "cleanup/cleanup.h"
#include "cleanup/outline_step.h"
#include "core/buffers.h"
#include "core/frame.h"

int trace_contour(seed_point* points, int capacity, int x, int y, int w, int h, int value) {
    points[0] = seed_point{x, y};
    int n = 1;
    int d = TRACE_START_DIR;
    int cx = x, cy = y;
    for (;;) {
        if (!outline_step(&cx, &cy, &d, w, h, value)) return 1;  // a pixel on its own
        if (n >= capacity) return TRACE_OUT_OF_ROOM;
        points[n++] = seed_point{cx, cy};
        // The trace ends the first time it is back on its start pixel.
        if (cx == x && cy == y) return n;
    }
}

// Chords never touch the frame's outer rows and columns.
void CALLBACK plot_chord_point(int x, int y, LPARAM value) {
    if (x <= 0 || x >= core_state.frame_w - 1 || y <= 0 || y >= core_state.frame_h - 1) return;
    key_mask[MASK_AT(x, y)] = (unsigned char)value;
    aux_map[MASK_AT(x, y)] = MARK_CHORD;
}
