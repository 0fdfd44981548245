// The correction log: one record per stamp, in recording order. Recording
// appends (a stamp equal to the newest one is written over it instead), undo
// drops the newest record; there is no redo.
#include <string.h>

#include "core/settings.h"
#include "corrections/corrections.h"

corrections_record corrections_state;

void reset_corrections_state(void) { corrections_state = corrections_record{}; }

static int recording_allowed(FILTER* fp, void* editp) {
    if (!fp || !fp->exfunc || !correction_log) return 0;
    const EXFUNC* ex = fp->exfunc;
    if (!ex->is_editing(editp) || ex->is_saving(editp) == 1 || ex->is_filter_active(fp) != 1) return 0;
    return fp->check[CHECK_RECORD_MODE] && corrections_state.correction_count < CORRECTION_LOG_LIMIT;
}

int record_correction(FILTER* fp, void* editp, WPARAM wparam, LPARAM position) {
    if (!recording_allowed(fp, editp)) return 0;
    correction_record* r = &correction_log[corrections_state.correction_count];
    r->frame = fp->exfunc->get_frame(editp);
    r->duration = (int16_t)fp->track[TRACK_HOLD_FRAMES];
    r->pen = (int16_t)((fp->track[TRACK_PEN] & 7) + ((wparam & MOUSE_FLAG_CONTROL) ? PEN_CODE_CTRL : 0));
    r->x = (int16_t)LOWORD(position);
    r->y = (int16_t)HIWORD(position);
    // A drag that stays put sends the same stamp again and again: keep one.
    // The records are packed, so comparing their bytes compares all five fields.
    if (corrections_state.correction_count == 0 || memcmp(r, r - 1, sizeof *r) != 0) ++corrections_state.correction_count;
    return 1;
}

int undo_correction(FILTER*, void*) {
    if (corrections_state.correction_count <= 0) return 0;
    --corrections_state.correction_count;
    return 1;
}
