// What each button of the filter window does.
#include "core/settings.h"
#include "corrections/corrections.h"
#include "tables/tables.h"
#include "ui/ui.h"

int press_button(HWND hwnd, int id, void* editp, FILTER* fp) {
    switch (id) {
    case BUTTON_TABLE_LOAD:
        load_tables(fp, editp);
        return 1;
    case BUTTON_TABLE_SAVE:
        save_tables(fp, editp);
        return 1;
    case BUTTON_TABLE_CLEAR:
        clear_color_table(fp);  // asks first; the frame is redrawn either way
        return 1;
    case BUTTON_CSV_LOAD:
        load_corrections(fp, editp);
        show_step_count(hwnd);  // a failed load may still have changed the log
        return 1;
    case BUTTON_CSV_SAVE:
        save_corrections(fp, editp);
        return 1;
    case BUTTON_CSV_UNDO: {
        int undone = undo_correction(fp, editp);
        show_step_count(hwnd);
        return undone;
    }
    case BUTTON_CHB_FROM_FRAME:
        // The frame number as it is, even beyond the track's range.
        fp->track[TRACK_CHB_OFFSET] = fp->exfunc->get_frame(editp);
        fp->exfunc->filter_window_update(fp);
        return 1;
    default:
        return 0;
    }
}
