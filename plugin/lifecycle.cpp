// Start and end of the module: the working buffers and the pen cursors.
#include "plugin/buffers.h"
#include "plugin/plugin.h"

HCURSOR pen_cursors[PEN_CURSOR_COUNT];

static void load_pen_cursors(HINSTANCE instance) {
    int i = 0;
    for (int pen = 1; pen <= 5; ++pen)
        for (int scale = 1; scale <= 2; ++scale)
            pen_cursors[i++] = LoadCursorA(instance, MAKEINTRESOURCEA(PEN_CURSOR_ID(pen, scale)));
}

BOOL HOST_CALL func_init(FILTER* fp) {
    alloc_buffers();
    load_pen_cursors(fp ? fp->dll_hinst : NULL);
    return TRUE;
}

BOOL HOST_CALL func_exit(FILTER*) {
    free_buffers();
    return TRUE;
}
