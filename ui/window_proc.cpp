// The one message handler: routes the preview's mouse and key events and the
// buttons of the filter window. Its result asks the host to redraw the frame.
#include "core/settings.h"
#include "corrections/corrections.h"
#include "tables/tables.h"
#include "ui/ui.h"

// A press or drag in the preview, by mode: range, then recording, then picking.
static int handle_mouse(HWND hwnd, WPARAM wparam, LPARAM position, void* editp, FILTER* fp) {
    EXFUNC* host = fp->exfunc;
    if (host->is_editing(editp) == 0) return 0;
    if (host->is_saving(editp) == 1) return 0;
    if (host->is_filter_active(fp) != 1) return 0;
    int left_button = (wparam & MOUSE_FLAG_LBUTTON) != 0;

    if (fp->check[CHECK_RANGE_MODE]) return left_button ? specify_table_range(fp, editp, wparam, position) : 0;
    if (!fp->check[CHECK_PICK_MODE] && !fp->check[CHECK_RECORD_MODE]) return 0;

    // The cursor follows the pointer whether or not a button is held.
    if (!set_pen_cursor(hwnd, position, fp)) return 0;
    if (!left_button) return 0;
    if (!fp->check[CHECK_RECORD_MODE]) return pick_colors(fp, editp, wparam, position);

    if (!correction_log) return 0;
    int recorded = record_correction(fp, editp, wparam, position);
    show_step_count(hwnd);
    return recorded;
}

// The U key undoes the newest correction, whatever the host is doing.
static int handle_key(HWND hwnd, WPARAM wparam, void* editp, FILTER* fp) {
    if ((wparam & 0x7f) != UNDO_KEY) return 0;
    int undone = undo_correction(fp, editp);
    show_step_count(hwnd);
    return undone;
}

BOOL HOST_CALL func_WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* editp, FILTER* fp) {
    if (!fp || !fp->exfunc) return 0;
    switch (message) {
    case WM_FILTER_INIT:
        create_buttons(hwnd, editp, fp);
        return 0;
    case WM_FILTER_MAIN_MOUSE_DOWN:
    case WM_FILTER_MAIN_MOUSE_MOVE:
        return handle_mouse(hwnd, wparam, lparam, editp, fp);
    case WM_FILTER_MAIN_KEY_DOWN:
        return handle_key(hwnd, wparam, editp, fp);
    case WM_COMMAND:
        // The notification code in the high word does not matter.
        return press_button(hwnd, LOWORD(wparam), editp, fp);
    default:
        return 0;
    }
}
