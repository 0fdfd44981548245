// LineDDA: the points of the line from (x0, y0) to (x1, y1), start included,
// end excluded, one per unit along the longer axis: max(|dx|, |dy|) points,
// none when the ends coincide. Edge rounding draws its chords with it, so the
// choice below decides single pixels of rounded outlines.
//
// Which pixel a point takes. Let the longer axis be x (|dx| > |dy|; with
// |dy| >= |dx| the same holds with the axes swapped). Point k, k = 0 ..
// |dx| - 1, lies at x0 + k * sign(dx) and at y0 + j * sign(dy), where j is
// k * |dy| / |dx| rounded to the nearest integer. Where that value is exactly
// half-way between two integers (2 * k * |dy| an odd multiple of |dx|), j is
// rounded down: the point keeps the coordinate nearer the start point. The
// rule depends only on the two ends and their order; drawn backwards, a chord
// can take the other pixel at a tie:
//   (0, 0) -> (2, 1): (0, 0), (1, 0)      (2, 1) -> (0, 0): (2, 1), (1, 1)
//   (0, 0) -> (1, 2): (0, 0), (0, 1)      (0, 0) -> (-4, 2): (0, 0), (-1, 0), (-2, 1), (-3, 1)
// With |dx| = |dy| every point lies on the ideal line and there is no tie.
//
// The walk is Bresenham's: err = 2 (k + 1) |dy| - (2 j + 1) |dx| is positive
// exactly when the ideal line at the next column passes beyond j + 1/2, so a
// tie (err = 0) keeps j.
#include <stdlib.h>

#include "platform/headless/win32_api.h"

BOOL LineDDA(int x0, int y0, int x1, int y1, LINEDDAPROC callback, LPARAM data) {
    if (!callback) return FALSE;
    int dx = abs(x1 - x0), dy = abs(y1 - y0);
    int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int x = x0, y = y0;
    if (dx > dy) {
        int err = 2 * dy - dx;
        for (int i = 0; i < dx; ++i) {
            callback(x, y, data);
            if (err > 0) {
                y += sy;
                err += 2 * (dy - dx);
            } else {
                err += 2 * dy;
            }
            x += sx;
        }
    } else {
        int err = 2 * dx - dy;
        for (int i = 0; i < dy; ++i) {
            callback(x, y, data);
            if (err > 0) {
                x += sx;
                err += 2 * (dx - dy);
            } else {
                err += 2 * dx;
            }
            y += sy;
        }
    }
    return TRUE;
}
