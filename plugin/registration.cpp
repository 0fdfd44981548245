// The registration record: name, flags, callbacks and the settings the host
// shows, made from the setting rows.
#include "core/texts.h"
#include "plugin/plugin.h"
#include "ui/ui.h"

// The host wants the columns of the track and check tables as separate arrays.
struct track_columns {
    LPSTR name[TRACK_COUNT];
    int initial[TRACK_COUNT], low[TRACK_COUNT], high[TRACK_COUNT];
    constexpr track_columns() : name(), initial(), low(), high() {
        for (int i = 0; i < TRACK_COUNT; ++i) {
            // The record's name fields are non-const LPSTR, hence the cast; only the pointer is
            // stored, so the label text must outlive the record.
            name[i] = const_cast<LPSTR>(track_row(i).label);
            initial[i] = track_row(i).initial;
            low[i] = track_row(i).low;
            high[i] = track_row(i).high;
        }
    }
};
// filter_record keeps pointers into these arrays, so they need static storage; a local would leave
// them dangling.
static track_columns tracks;

struct check_columns {
    LPSTR name[CHECK_COUNT];
    int initial[CHECK_COUNT];
    constexpr check_columns() : name(), initial() {
        for (int i = 0; i < CHECK_COUNT; ++i) {
            name[i] = const_cast<LPSTR>(check_row(i).label);
            initial[i] = check_row(i).initial;
        }
    }
};
static check_columns checks;

static FILTER_DLL make_filter_record() {
    // Members not assigned below stay zero or null.
    FILTER_DLL r = {};
    r.flag = FILTER_FLAG_MAIN_MESSAGE | FILTER_FLAG_EX_INFORMATION;
    r.name = const_cast<LPSTR>(TEXT_FILTER_NAME);
    // Entry i of the four arrays below describes track i, so this count must match their length.
    r.track_n = TRACK_COUNT;
    r.track_name = tracks.name;
    r.track_default = tracks.initial;
    r.track_s = tracks.low;
    r.track_e = tracks.high;
    r.check_n = CHECK_COUNT;
    r.check_name = checks.name;
    r.check_default = checks.initial;
    r.func_proc = func_proc;
    r.func_init = func_init;
    r.func_exit = func_exit;
    r.func_WndProc = func_WndProc;
    r.information = const_cast<LPSTR>(TEXT_FILTER_INFORMATION);
    return r;
}

// Built once during static initialization, before the host can call GetFilterTable.
FILTER_DLL filter_record = make_filter_record();

// Every call returns the address of the same record, which stays owned by the module.
HOST_EXPORT FILTER_DLL* HOST_EXPORT_CALL GetFilterTable(void) { return &filter_record; }
