// The clean-up stages written as plainly as they are defined, step by step
// and pixel by pixel, over the module's key_mask and aux_map: the reference
// the module's stages must match byte for byte, however they get there.
#ifndef PELSKARI_TESTS_CLEANUP_REFERENCE_H
#define PELSKARI_TESTS_CLEANUP_REFERENCE_H

#include <stdint.h>

#include "platform/win32.h"

namespace literal {

struct Point {
    int32_t x, y;
};

void remove_grains(int w, int h, int limit);
void round_edges(int w, int h, int s);
// How many fills so far ended on a full seed stack.
int scans_cut_short();

// The outline walk from (x, y) over the pixels holding `value`, from
// direction 2 on, until it is back on (x, y): the number of points written
// (start and end included), 1 for a pixel without neighbours of its kind, or
// -2 when the outline needs more than `capacity` points.
int trace_contour(Point* points, int capacity, int x, int y, int w, int h, int value);
// A chord's pixel as LineDDA walks it: `value` in key_mask and the mark 2 in
// aux_map, except on the frame's outer rows and columns.
void CALLBACK plot_chord_point(int x, int y, LPARAM value);

}  // namespace literal

#endif
