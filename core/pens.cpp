/*
 * Keeps each pen as runs of columns, which pen_cells expands into single cell offsets for its
 * callers.
 */
#include "core/pens.h"

// Pen 5 has 3+5+7+7+7+5+3 = 37 cells, exactly PEN_MAX_CELLS, so a larger shape needs that limit
// raised.
const pen_shape pen_shapes[PEN_MAX + 1] = {
    {0, {}},
    {1, {{0, 0, 0}}},
    {2, {{0, 0, 1}, {1, 0, 1}}},
    {3, {{-1, -1, 1}, {0, -1, 1}, {1, -1, 1}}},
    {5, {{-2, -1, 1}, {-1, -2, 2}, {0, -2, 2}, {1, -2, 2}, {2, -1, 1}}},
    {7, {{-3, -1, 1}, {-2, -2, 2}, {-1, -3, 3}, {0, -3, 3}, {1, -3, 3}, {2, -2, 2}, {3, -1, 1}}},
};

int pen_cells(int n, pen_cell cells[PEN_MAX_CELLS]) {
    if (n < 1 || n > PEN_MAX) return 0;
    int count = 0;
    const pen_shape& pen = pen_shapes[n];
    for (int r = 0; r < pen.row_count; ++r)
        for (int dx = pen.rows[r].dx_first; dx <= pen.rows[r].dx_last; ++dx) cells[count++] = pen_cell{dx, pen.rows[r].dy};
    return count;
}
