// func_proc and the pipeline's stage list.
#include "cleanup/cleanup.h"
#include "corrections/corrections.h"
#include "pipeline/pipeline.h"
#include "plugin/buffers.h"
#include "plugin/file_dialog.h"
#include "plugin/plugin.h"

BOOL HOST_CALL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip) {
    // Hosts that run filters on several threads may call again while a run is
    // still going; such a call leaves its frame as it is. Test and set are one step.
    int guarded = fp && fp->exfunc && fp->exfunc->exec_multi_thread_func;
    if (guarded) {
        if (__atomic_exchange_n(&proc_busy, 1L, __ATOMIC_ACQ_REL)) return TRUE;
    } else {
        proc_busy = 1;
    }
    process_frame(fp, fpip);
    __atomic_store_n(&proc_busy, 0L, __ATOMIC_RELEASE);
    return TRUE;
}

// A frame the buffers cannot hold, or a record that does not describe a
// frame, passes unchanged.
static int frame_fits(const FILTER_PROC_INFO* fpip) {
    return fpip->ycp_edit && fpip->w > 0 && fpip->h > 0 && fpip->w <= MAX_FRAME_W && fpip->h <= MAX_FRAME_H &&
           fpip->max_w >= fpip->w;
}

void process_frame(FILTER* fp, FILTER_PROC_INFO* fpip) {
    if (!fp || !fpip || !fp->exfunc) return;
    void* editp = fpip->editp;
    if (!fp->exfunc->is_editing(editp) && !fp->exfunc->is_saving(editp)) return;
    if (dialog_busy || !rgb_frame || !frame_fits(fpip)) return;

    int w = fpip->w, h = fpip->h;
    frame_w = w;
    frame_h = h;
    take_settings_snapshot(fp);
    convert_colors(fp);

    int n = fp->exfunc->get_frame(editp);
    if (n != cached_frame_no) {
        cached_frame_no = n;
        convert_frame_to_rgb(fp, fpip, w, h);
    }

    clear_mask_rows(aux_map, h);
    build_table_map(w, h);
    if (fp->check[CHECK_RANGE_MODE]) {
        show_table_ranges(fpip, w, h);
        return;
    }
    build_key_mask(w, h);
    if (fp->check[CHECK_GRAINS]) remove_grains(w, h, fp->track[TRACK_GRAIN_SIZE]);
    if (fp->check[CHECK_ROUNDING]) round_edges(w, h, fp->track[TRACK_ROUNDING]);
    apply_corrections(fp, fpip);
    compose_output(fp, fpip, fp->exfunc->get_frame(editp));
}
