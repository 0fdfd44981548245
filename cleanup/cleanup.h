// Mask clean-up: region fills, grain removal and edge rounding, all in place
// on key_mask (1 keyed, 0 kept) over a frame of w x h pixels, with aux_map
// as their marks and pixel_list as scratch.
#ifndef PELSKARI_CLEANUP_CLEANUP_H
#define PELSKARI_CLEANUP_CLEANUP_H

#include <stdint.h>

#include "core/buffers.h"

// Seeds a fill holds at once: a fill whose stack fills up ends there, so the
// limit is part of what a fill takes.
#define SEED_STACK_CAPACITY 50000
// Points of the longest outline edge rounding redraws (start and end both counted).
#define CONTOUR_CAPACITY 30000

// aux_map marks while the clean-up runs (0 is free): taken by a region fill, written by a chord.
#define MARK_TAKEN_BY_FILL 1
#define MARK_CHORD 2

// fill_small_region's result for a region larger than its limit, left as it was.
#define REGION_TOO_LARGE 2

struct seed_point {
    int32_t x, y;
};

// Scratch: the fills' seed stacks and the points of the outline traced last.
extern seed_point region_stack[SEED_STACK_CAPACITY];
extern seed_point flood_stack[SEED_STACK_CAPACITY];
extern seed_point contour_points[CONTOUR_CAPACITY];

// The region of (x, y): the pixels joined to it through side neighbours that
// hold its key_mask byte and are unmarked in aux_map. Both fills mark every
// pixel they take with MARK_TAKEN_BY_FILL, so fills between two clears of
// aux_map take each pixel once; a start on a marked pixel does nothing.
// fill_small_region writes `value` into the region only if it has at most
// `limit` pixels, and returns REGION_TOO_LARGE, key_mask unchanged, if not
// (0 otherwise), using pixel_list as scratch.
int fill_small_region(int x, int y, int w, int h, int limit, int value);
// Writes `value` into the whole region; returns 0.
int flood_fill(int x, int y, int w, int h, int value);

// The diagonal pass, then every side-connected region of at most `limit`
// pixels changes kind: keyed grains first, then kept specks (measured with
// the grains gone, so a filled hole counts towards the region around it).
// Regions are those a fill from their first pixel in raster order takes.
// With a limit below 1 only the diagonal pass runs.
void remove_grains(int w, int h, int limit);
// Every inner pixel that has at least three of its four diagonal neighbours
// of the other kind (a byte of 1 against any other) flips, all decided on
// the mask as it stood. Runs in row bands on the host's threads.
void diagonal_flip_pass(int w, int h);

// close_gaps, smooth_contours with strength s, then the diagonal pass. The
// chords stay off the outer rows and columns of the frame being processed
// (core_state.frame_w x frame_h), which must be w x h.
void round_edges(int w, int h, int s);
// Keys every kept pixel between two keyed ones, above and below or left and
// right, in raster order: a pixel keyed counts for the ones after it. The
// outer rows and columns stay.
void close_gaps(int w, int h);
// Redraws the outlines with chords between their points: first kept chords
// two points apart along the kept outlines (notches filled), then keyed
// chords s points apart along the kept outlines and those of the holes in
// kept regions (corners cut). Kept outlines of a few points, and outlines
// longer than CONTOUR_CAPACITY points, stay as they are. Returns 0.
int smooth_contours(int w, int h, int s);

#endif
