// func_proc and the pipeline's stage list.
#include "cleanup/cleanup.h"
#include "core/bands.h"
#include "core/buffers.h"
#include "core/file_dialog.h"
#include "corrections/corrections.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"

BOOL HOST_CALL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip) {
    // Hosts that run filters on several threads may call again while a run is
    // still going; such a call leaves its frame as it is. Test and set are one step.
    int guarded = fp && fp->exfunc && fp->exfunc->exec_multi_thread_func;
    if (guarded) {
        if (__atomic_exchange_n(&plugin_state.proc_busy, 1L, __ATOMIC_ACQ_REL)) return TRUE;
    } else {
        plugin_state.proc_busy = 1;
    }
    use_host_threads(fp);  // the stages' bands run on the host's threads, if it has them
    process_frame(fp, fpip);
    use_host_threads(NULL);
    __atomic_store_n(&plugin_state.proc_busy, 0L, __ATOMIC_RELEASE);
    return TRUE;
}

void process_frame(FILTER* fp, FILTER_PROC_INFO* fpip) {
    if (!fp || !fpip || !fp->exfunc) return;
    void* editp = fpip->editp;
    if (!fp->exfunc->is_editing(editp) && !fp->exfunc->is_saving(editp)) return;
    frame_run run;
    // A frame the buffers cannot hold, or a record that does not describe a
    // frame, passes unchanged.
    if (core_state.dialog_busy || !buffers_ready() || !describe_frame(fp, fpip, &run)) return;

    core_state.frame_w = run.w;
    core_state.frame_h = run.h;
    take_settings_snapshot(fp);
    convert_colors(fp);

    run.number = fp->exfunc->get_frame(editp);
    if (run.number != pipeline_state.cached_frame_no) {
        pipeline_state.cached_frame_no = run.number;
        convert_frame_to_rgb(&run);
    }

    clear_mask_rows(aux_map, run.h);
    build_table_map(run.w, run.h);
    if (fp->check[CHECK_RANGE_MODE]) {
        show_table_ranges(&run);
        return;
    }
    build_key_mask(run.w, run.h);
    if (fp->check[CHECK_GRAINS]) remove_grains(run.w, run.h, fp->track[TRACK_GRAIN_SIZE]);
    if (fp->check[CHECK_ROUNDING]) round_edges(run.w, run.h, fp->track[TRACK_ROUNDING]);
    apply_corrections(&run);
    compose_output(&run);
}
