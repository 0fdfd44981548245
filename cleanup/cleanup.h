// Mask clean-up: region fills, grain removal and edge rounding.
#ifndef PELSKARI_CLEANUP_CLEANUP_H
#define PELSKARI_CLEANUP_CLEANUP_H

#include <stdint.h>

#include "core/buffers.h"
#include "core/host_types.h"

#define SEED_STACK_CAPACITY 50000
#define CONTOUR_CAPACITY 30000

// aux_map marks while the clean-up runs (0 is free): taken by a region fill, written by a chord.
#define MARK_TAKEN_BY_FILL 1
#define MARK_CHORD 2

// trace_contour's result for an outline longer than the points' room.
#define TRACE_OUT_OF_ROOM (-2)
// fill_small_region's result for a region larger than its limit, left as it was.
#define REGION_TOO_LARGE 2

struct seed_point {
    int32_t x, y;
};

extern seed_point region_stack[SEED_STACK_CAPACITY];
extern seed_point flood_stack[SEED_STACK_CAPACITY];
extern seed_point contour_points[CONTOUR_CAPACITY];

int fill_small_region(int x, int y, int w, int h, int limit, int value);
int flood_fill(int x, int y, int w, int h, int value);

void remove_grains(int w, int h, int limit);
void diagonal_flip_pass(int w, int h);

void round_edges(int w, int h, int s);
void close_gaps(int w, int h);
int smooth_contours(int w, int h, int s);
int trace_contour(seed_point* points, int capacity, int x, int y, int w, int h, int value);
void CALLBACK plot_chord_point(int x, int y, LPARAM value);

#endif
