// One step of an outline walk, shared by the plain trace and the cached one.
#ifndef PELSKARI_CLEANUP_OUTLINE_STEP_H
#define PELSKARI_CLEANUP_OUTLINE_STEP_H

#include "core/buffers.h"

// The eight neighbour steps; rising indices turn anticlockwise on the screen
// (y grows downwards): above, upper left, left, lower left, below, lower
// right, right, upper right.
static const int trace_dx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
static const int trace_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Where the search for the next step starts, by the direction of the last
// step: one back from a side step, two back from a diagonal one.
static const int next_start_dir[8] = {7, 7, 1, 1, 3, 3, 5, 5};
// The direction a walk is taken to have arrived from at its start pixel.
#define TRACE_START_DIR 2

// Moves (*cx, *cy) to the first neighbour holding `value`, searching
// anticlockwise from next_start_dir[*d]; *d becomes the step's direction.
// Returns 0, changing nothing, when no neighbour holds it.
static inline int outline_step(int* cx, int* cy, int* d, int w, int h, int value) {
    int dir = next_start_dir[*d];
    for (int tries = 0; tries < 8; ++tries, dir = (dir + 1) & 7) {
        int nx = *cx + trace_dx[dir], ny = *cy + trace_dy[dir];
        if (nx >= 0 && nx < w && ny >= 0 && ny < h && key_mask[MASK_AT(nx, ny)] == value) {
            *cx = nx;
            *cy = ny;
            *d = dir;
            return 1;
        }
    }
    return 0;
}

#endif
