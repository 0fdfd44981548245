// Start and end of the module: the working buffers and the pen cursors.
#include <string.h>

#include "core/buffers.h"
#include "corrections/corrections.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "ui/ui.h"

// The largest frame the host edits, from its system information (0 x 0 when
// it does not say).
static void host_largest_frame(FILTER* fp, int* w, int* h) {
    *w = *h = 0;
    SYS_INFO info;
    memset(&info, 0, sizeof info);
    if (!fp || !fp->exfunc || !fp->exfunc->get_sys_info || !fp->exfunc->get_sys_info(NULL, &info)) return;
    *w = info.max_w;
    *h = info.max_h;
}

BOOL HOST_CALL func_init(FILTER* fp) {
    int max_w, max_h;
    host_largest_frame(fp, &max_w, &max_h);
    if (alloc_buffers(max_w, max_h)) {
        memset(color_table, 0, COLOR_TABLE_BYTES);
        write_table_magic();
        correction_count = 0;
    }
    load_pen_cursors(fp ? fp->dll_hinst : NULL);
    return TRUE;
}

BOOL HOST_CALL func_exit(FILTER*) {
    free_buffers();
    correction_count = 0;
    cached_frame_no = -1;  // the conversion it held is gone with it
    return TRUE;
}
