// The registration record: name, flags, callbacks and the settings the host
// shows, each track and check box one row of its table.
#include "core/texts.h"
#include "plugin/plugin.h"
#include "ui/ui.h"

struct track_row {
    const char* label;
    int initial, low, high;
};

static const track_row track_rows[TRACK_COUNT] = {
    {TEXT_TRACK_COLOR_WIDTH, 16, 0, 50},  {TEXT_TRACK_WIDTH_AID, 64, 0, 128}, {TEXT_TRACK_PEN, 5, 1, 5},
    {TEXT_TRACK_HOLD_FRAMES, 0, 0, 999},  {TEXT_TRACK_GRAIN_SIZE, 16, 1, 999}, {TEXT_TRACK_ROUNDING, 5, 1, 20},
    {TEXT_TRACK_MASK_TYPE, 1, 0, 3},      {TEXT_TRACK_MASK_COLOR1, 1, 0, 7},  {TEXT_TRACK_MASK_COLOR2, 2, 0, 7},
    {TEXT_TRACK_TABLE_NO, 1, 1, 7},       {TEXT_TRACK_CHB_OFFSET, 0, 0, 9999},
};

static const char* const check_labels[CHECK_COUNT] = {
    TEXT_CHECK_PICK_MODE, TEXT_CHECK_RECORD_MODE, TEXT_CHECK_RANGE_MODE, TEXT_CHECK_SNAP,
    TEXT_CHECK_TABLE1,    TEXT_CHECK_TABLE2,      TEXT_CHECK_TABLE3,     TEXT_CHECK_TABLE4,
    TEXT_CHECK_TABLE5,    TEXT_CHECK_TABLE6,      TEXT_CHECK_TABLE7,     TEXT_CHECK_GRAINS,
    TEXT_CHECK_ROUNDING,  TEXT_CHECK_CHB_REPLACE, TEXT_CHECK_CHB_ALONE,
};

// The host wants the columns of the track table as separate arrays.
struct track_columns {
    LPSTR name[TRACK_COUNT];
    int initial[TRACK_COUNT], low[TRACK_COUNT], high[TRACK_COUNT];
    constexpr track_columns() : name(), initial(), low(), high() {
        for (int i = 0; i < TRACK_COUNT; ++i) {
            name[i] = const_cast<LPSTR>(track_rows[i].label);
            initial[i] = track_rows[i].initial;
            low[i] = track_rows[i].low;
            high[i] = track_rows[i].high;
        }
    }
};
static track_columns tracks;

struct check_columns {
    LPSTR name[CHECK_COUNT];
    int initial[CHECK_COUNT];  // every check box starts off
    constexpr check_columns() : name(), initial() {
        for (int i = 0; i < CHECK_COUNT; ++i) name[i] = const_cast<LPSTR>(check_labels[i]);
    }
};
static check_columns checks;

static FILTER_DLL make_filter_record() {
    FILTER_DLL r = {};
    r.flag = FILTER_FLAG_MAIN_MESSAGE | FILTER_FLAG_EX_INFORMATION;
    r.name = const_cast<LPSTR>(TEXT_FILTER_NAME);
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

FILTER_DLL filter_record = make_filter_record();

HOST_EXPORT FILTER_DLL* HOST_EXPORT_CALL GetFilterTable(void) { return &filter_record; }
