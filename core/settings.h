// The filter's settings: the host's track bars and check boxes, by index.
#ifndef PELSKARI_CORE_SETTINGS_H
#define PELSKARI_CORE_SETTINGS_H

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

#endif
