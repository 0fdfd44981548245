// Start and end of the module: the working buffers and the pen cursors.
#include <string.h>

#include "core/buffers.h"
#include "corrections/corrections.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "ui/ui.h"

BOOL HOST_CALL func_init(FILTER* fp) {
    if (alloc_buffers()) {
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
