// Outline tracing and the chord callback of edge rounding.
#include "cleanup/cleanup.h"
#include "pipeline/pipeline.h"
#include "plugin/buffers.h"

// The eight neighbour steps; rising indices turn anticlockwise on the screen
// (y grows downwards): above, upper left, left, lower left, below, lower
// right, right, upper right.
static const int trace_dx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
static const int trace_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Where the search for the next step starts, by the direction of the last
// step: one back from a side step, two back from a diagonal one.
static const int next_start_dir[8] = {7, 7, 1, 1, 3, 3, 5, 5};

int trace_contour(seed_point* points, int capacity, int x, int y, int w, int h, int value) {
    points[0] = seed_point{x, y};
    int n = 1;
    int d = 2;
    int cx = x, cy = y;
    for (;;) {
        d = next_start_dir[d];
        int tries = 0;
        for (; tries < 8; ++tries, d = (d + 1) & 7) {
            int nx = cx + trace_dx[d], ny = cy + trace_dy[d];
            if (nx >= 0 && nx < w && ny >= 0 && ny < h && key_mask[MASK_AT(nx, ny)] == value) break;
        }
        if (tries == 8) return 1;  // a pixel on its own
        cx += trace_dx[d];
        cy += trace_dy[d];
        if (n >= capacity) return -2;
        points[n++] = seed_point{cx, cy};
        // The trace ends the first time it is back on its start pixel.
        if (cx == x && cy == y) return n;
    }
}

// Chords never touch the frame's outer rows and columns.
void CALLBACK plot_chord_point(int x, int y, LPARAM value) {
    if (x <= 0 || x >= frame_w - 1 || y <= 0 || y >= frame_h - 1) return;
    key_mask[MASK_AT(x, y)] = (unsigned char)value;
    aux_map[MASK_AT(x, y)] = 2;
}
