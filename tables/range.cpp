// Range setting: Shift places the top-left corner of the chosen table's
// rectangle at the pointer, Ctrl the bottom-right one; the opposite corner
// stays, and where the pointer passes it the two bounds swap, so a rectangle
// always keeps top <= bottom and left <= right.
#include "core/buffers.h"
#include "core/frame.h"
#include "core/settings.h"
#include "tables/mouse_input.h"
#include "tables/tables.h"

#define SNAP_NEAR_EDGE 10  // pixels from the left or top edge that snap onto it
#define SNAP_FAR_EDGE 11   // pixels from the right or bottom edge that snap onto it

// Moves the near bound (top or left) to v, keeping the far one.
static void place_near(int32_t* near_bound, int32_t* far_bound, int v) {
    *near_bound = v;
    if (v > *far_bound) {
        *near_bound = *far_bound;
        *far_bound = v;
    }
}

// Moves the far bound (bottom or right) to v, keeping the near one.
static void place_far(int32_t* near_bound, int32_t* far_bound, int v) {
    *far_bound = v;
    if (*near_bound > v) {
        *far_bound = *near_bound;
        *near_bound = v;
    }
}

int specify_table_range(FILTER* fp, void* editp, WPARAM wparam, LPARAM position) {
    if (!mouse_path_allowed(fp, editp) || !fp->check[CHECK_RANGE_MODE] || !rgb_frame) return 0;
    int x = position_x(position), y = position_y(position);
    int t = fp->track[TRACK_TABLE_NO];
    // Only tables 1..LAST_TABLE have a rectangle; any other number would reach the magic
    // field or past the header.
    if (t < 1 || t > LAST_TABLE) return 0;
    if (x < 0 || y < 0 || x >= core_state.frame_w || y >= core_state.frame_h) return 0;

    if (fp->check[CHECK_SNAP]) {
        if (x < SNAP_NEAR_EDGE) x = 0;
        if (y < SNAP_NEAR_EDGE) y = 0;
        if (x >= core_state.frame_w - SNAP_FAR_EDGE) x = core_state.frame_w - 1;
        if (y >= core_state.frame_h - SNAP_FAR_EDGE) y = core_state.frame_h - 1;
    }
    if (!table_enabled(t)) return 0;

    table_rect* r = table_rect_of(t);
    if (wparam & MOUSE_FLAG_SHIFT) {
        place_near(&r->top, &r->bottom, y);
        place_near(&r->left, &r->right, x);
    }
    if (wparam & MOUSE_FLAG_CONTROL) {
        place_far(&r->top, &r->bottom, y);
        place_far(&r->left, &r->right, x);
    }
    return 1;
}
