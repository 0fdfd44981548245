// The filter's registration with the host and its lifecycle.
#ifndef PELSKARI_PLUGIN_PLUGIN_H
#define PELSKARI_PLUGIN_PLUGIN_H

#include "plugin/host_types.h"

// Track bars, by index in the host's track array.
enum track_index {
    TRACK_COLOR_WIDTH,   // colour picking: box width in percent
    TRACK_WIDTH_AID,     // colour picking: added to each channel first
    TRACK_PEN,           // pen size 1..5
    TRACK_HOLD_FRAMES,   // frames a correction lasts beyond its own
    TRACK_GRAIN_SIZE,    // largest grain removed
    TRACK_ROUNDING,      // edge rounding strength
    TRACK_MASK_TYPE,     // output mask type 0..3
    TRACK_MASK_COLOR1,   // colour code of keyed pixels
    TRACK_MASK_COLOR2,   // colour code of kept pixels
    TRACK_TABLE_NO,      // table whose rectangle is dragged
    TRACK_CHB_OFFSET,    // chB frame offset
    TRACK_COUNT
};

// Check boxes, by index in the host's check array.
enum check_index {
    CHECK_PICK_MODE,
    CHECK_RECORD_MODE,
    CHECK_RANGE_MODE,
    CHECK_SNAP,
    CHECK_TABLE1,  // CHECK_TABLE1 + t - 1 enables table t (1..7)
    CHECK_TABLE7 = CHECK_TABLE1 + 6,
    CHECK_GRAINS,
    CHECK_ROUNDING,
    CHECK_CHB_REPLACE,
    CHECK_CHB_ALONE,
    CHECK_COUNT
};

#define PEN_CURSOR_COUNT 10
// Cursor of pen 1..5 at scale 1 or 2.
#define PEN_CURSOR_ID(pen, scale) (50000 + 10 * (pen) + (scale))
// Its place in pen_cursors, which holds them pen by pen, scale 1 first.
#define PEN_CURSOR_INDEX(pen, scale) (2 * ((pen) - 1) + (scale) - 1)
extern HCURSOR pen_cursors[PEN_CURSOR_COUNT];

extern FILTER_DLL filter_record;

HOST_EXPORT FILTER_DLL* HOST_EXPORT_CALL GetFilterTable(void);
BOOL HOST_CALL func_init(FILTER* fp);
BOOL HOST_CALL func_exit(FILTER* fp);

#endif
