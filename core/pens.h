// The five pen shapes, shared by colour picking, correction stamps and the pen
// cursors. A pen is rows of cells around the pointer's pixel, top row first,
// each row a run of columns from left to right.
#ifndef PELSKARI_CORE_PENS_H
#define PELSKARI_CORE_PENS_H

#define PEN_MAX 5
#define PEN_MAX_ROWS 7
#define PEN_MAX_CELLS 37

struct pen_row {
    int dy, dx_first, dx_last;
};

struct pen_shape {
    int row_count;
    pen_row rows[PEN_MAX_ROWS];
};

// pen_shapes[n] for n = 1..PEN_MAX; pen_shapes[0] has no cells.
extern const pen_shape pen_shapes[PEN_MAX + 1];

struct pen_cell {
    int dx, dy;
};

// The cells of pen n in pen order; returns their number (0 for n outside 1..5).
int pen_cells(int n, pen_cell cells[PEN_MAX_CELLS]);

#endif
