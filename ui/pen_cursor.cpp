// The pen cursor: the outline of the current pen at the preview's zoom.
#include "core/pens.h"
#include "core/settings.h"
#include "ui/ui.h"

void load_pen_cursors(HINSTANCE instance) {
    for (int pen = 1; pen <= PEN_MAX; ++pen)
        for (int scale = 1; scale <= PEN_CURSOR_SCALES; ++scale)
            ui_state.pen_cursors[PEN_CURSOR_INDEX(pen, scale)] =
                LoadCursorA(instance, MAKEINTRESOURCEA(PEN_CURSOR_ID(pen, scale)));
}

// The preview sits this many pixels right of the main window's left edge.
#define PREVIEW_LEFT_MARGIN 5

double display_scale(int screen_x, int owner_left, int frame_x) {
    if (frame_x == 0) return 1.0;
    return ((double)screen_x - owner_left - PREVIEW_LEFT_MARGIN) / frame_x;
}

// Zoom 1 or 2 for the cursor drawn at that scale; 0 when none fits.
static int cursor_scale(double scale) {
    if (scale <= 1.5) return 1;
    if (scale <= 2.5) return 2;
    return 0;
}

int set_pen_cursor(HWND hwnd, LPARAM position, FILTER* fp) {
    POINT pointer{0, 0};
    GetCursorPos(&pointer);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (!owner) return 0;
    RECT owner_rect{0, 0, 0, 0};
    GetWindowRect(owner, &owner_rect);

    int frame_x = (short)LOWORD(position);
    int zoom = cursor_scale(display_scale(pointer.x, owner_rect.left, frame_x));
    int pen = fp->track[TRACK_PEN];
    if (zoom == 0 || pen < 1 || pen > PEN_MAX) return 1;
    HCURSOR cursor = ui_state.pen_cursors[PEN_CURSOR_INDEX(pen, zoom)];
    if (cursor) SetCursor(cursor);  // a cursor that failed to load would hide the pointer
    return 1;
}
