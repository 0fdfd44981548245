// Colour picking: every pixel under the pen adds the box of colours around its
// own colour to the table governing the pixel (with Ctrl, removes it). The
// boxes of one pen are marked together, so the overlap of neighbouring
// pixels' boxes is walked once instead of up to 37 times.
#include "core/buffers.h"
#include "core/frame.h"
#include "core/pens.h"
#include "core/settings.h"
#include "tables/color_boxes.h"
#include "tables/mouse_input.h"
#include "tables/tables.h"

// The box of the pixel at (x, y) in its governing table; 0 outside the frame.
static int box_at(int x, int y, int width_percent, int aux_width, color_box* box) {
    if (x < 0 || y < 0 || x >= core_state.frame_w || y >= core_state.frame_h) return 0;
    unsigned bits = 1u << governing_table(x, y);
    return color_box_around(rgb_frame + RGB_AT(x, y), width_percent, aux_width, bits, box);
}

void mark_color_box(int x, int y, int set, int width_percent, int aux_width) {
    if (!rgb_frame || !color_table) return;
    color_box box;
    if (box_at(x, y, width_percent, aux_width, &box)) mark_color_boxes(&box, 1, set);
}

int pick_colors(FILTER* fp, void* editp, WPARAM wparam, LPARAM position) {
    if (!mouse_path_allowed(fp, editp) || !fp->check[CHECK_PICK_MODE] || !rgb_frame || !color_table) return 0;
    int x = position_x(position), y = position_y(position);
    int width_percent = fp->track[TRACK_COLOR_WIDTH], aux_width = fp->track[TRACK_WIDTH_AID];
    int set = (wparam & MOUSE_FLAG_CONTROL) ? 0 : 1;

    pen_cell cells[PEN_MAX_CELLS];
    int cell_count = pen_cells(fp->track[TRACK_PEN], cells);
    color_box boxes[COLOR_BOX_CAPACITY];
    int box_count = 0;
    for (int i = 0; i < cell_count; ++i)
        box_count += box_at(x + cells[i].dx, y + cells[i].dy, width_percent, aux_width, &boxes[box_count]);
    mark_color_boxes(boxes, box_count, set);
    return 1;
}
