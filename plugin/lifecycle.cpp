// Start and end of the module: the working buffers, every subsystem's state
// and the pen cursors.
#include <string.h>

#include "core/buffers.h"
#include "core/state.h"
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

plugin_record plugin_state;

// The clean-up stages keep no state that changes a result between calls:
// their stacks and the outline records are set up afresh by each stage, and
// the chord shapes they keep are a pure cache, the same walks whenever made.
void reset_module_state(void) {
    reset_core_state();
    reset_tables_state();
    reset_pipeline_state();
    reset_corrections_state();
    reset_ui_state();
    plugin_state = plugin_record{};
}

BOOL HOST_CALL func_init(FILTER* fp) {
    int max_w, max_h;
    host_largest_frame(fp, &max_w, &max_h);
    alloc_buffers(max_w, max_h);  // all or none: a frame or command without them passes
    reset_module_state();
    load_pen_cursors(fp ? fp->dll_hinst : NULL);
    return TRUE;
}

BOOL HOST_CALL func_exit(FILTER*) {
    free_buffers();
    reset_module_state();
    return TRUE;
}
