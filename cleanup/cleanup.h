// Mask clean-up: region fills, grain removal and edge rounding.
#ifndef PELSKARI_CLEANUP_CLEANUP_H
#define PELSKARI_CLEANUP_CLEANUP_H

#include <stdint.h>

#include "core/buffers.h"
#include "core/host_types.h"

#define SEED_STACK_CAPACITY 50000
#define CONTOUR_CAPACITY 30000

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
