// The filter's settings: the host's track bars and check boxes, by index, and
// the one table of their rows. The registration record, the settings words of
// the table file (the snapshot and the copy-back after a load), the command
// line's option names and help ranges, the studio's panel and the scenarios'
// words are all made from the rows; everything outside the module finds a row
// by its name.
#ifndef PELSKARI_CORE_SETTINGS_H
#define PELSKARI_CORE_SETTINGS_H

#include "core/texts.h"

// Colour tables 0..LAST_TABLE; tables 1..LAST_TABLE have a rectangle and a check box.
#define TABLE_COUNT 8
#define LAST_TABLE (TABLE_COUNT - 1)

// Colour codes 0..COLOR_CODE_COUNT - 1 of the mask and table colours: bit 0
// blue, bit 1 red, bit 2 green.
#define COLOR_CODE_COUNT 8

// What the output shows, the values of the mask-type track bar: bit 0 paints
// the keyed pixels in mask colour 1, bit 1 the kept pixels in mask colour 2.
enum mask_type {
    MASK_TYPE_TINT = 0,   // neither painted: keyed pixels tinted half-way toward mask colour 1
    MASK_TYPE_KEYED = 1,  // keyed pixels painted in mask colour 1, the picture around them
    MASK_TYPE_KEPT = 2,   // kept pixels painted in mask colour 2, the picture under the keyed ones
    MASK_TYPE_BOTH = MASK_TYPE_KEYED | MASK_TYPE_KEPT,  // both painted: a two-colour mask
};

// Track bars, by index in the host's track array.
enum track_index {
    TRACK_COLOR_WIDTH,   // colour picking: box width in percent
    TRACK_WIDTH_AID,     // colour picking: added to each channel first
    TRACK_PEN,           // pen size 1..5
    TRACK_HOLD_FRAMES,   // frames a correction lasts beyond its own
    TRACK_GRAIN_SIZE,    // largest grain removed
    TRACK_ROUNDING,      // edge rounding strength
    TRACK_MASK_TYPE,     // what the output shows: a mask_type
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
    CHECK_TABLE1,  // CHECK_TABLE1 + t - 1 enables table t (1..LAST_TABLE)
    CHECK_TABLE7 = CHECK_TABLE1 + LAST_TABLE - 1,
    CHECK_GRAINS,
    CHECK_ROUNDING,
    CHECK_CHB_REPLACE,
    CHECK_CHB_ALONE,
    CHECK_COUNT
};

// The sixteen 32-bit words of table_settings that the table file carries.
#define SETTINGS_WORDS 16
enum settings_word {
    SETTINGS_WORD_NONE = -1,      // a setting that has no word
    SETTINGS_WORD_KEPT = 0,       // never written: what the last loaded file held
    SETTINGS_WORD_TABLE1 = 1,     // word t = 1..7 enables table t
    SETTINGS_WORD_BLANK_LOW = 8,  // written as 0 on every frame
    SETTINGS_WORD_GRAIN_SIZE = 9,
    SETTINGS_WORD_MASK_TYPE = 10,
    SETTINGS_WORD_MASK_COLOR1 = 11,
    SETTINGS_WORD_MASK_COLOR2 = 12,
    SETTINGS_WORD_GRAINS = 13,
    SETTINGS_WORD_ROUNDING = 14,
    SETTINGS_WORD_BLANK_HIGH = 15,  // written as 0 on every frame
};

enum setting_kind { SETTING_TRACK, SETTING_CHECK };

struct setting_row {
    setting_kind kind;
    int index;               // in the host's track or check array
    const char* label;       // what the host shows beside it (Windows-932)
    int initial, low, high;  // a check box: starts at `initial`, is 0 or 1
    int word;                // its word of table_settings, or SETTINGS_WORD_NONE
    const char* name;        // its name, the command line's where it has an option: unique
                             // among the rows of its kind but for a run of rows that share
                             // it and are numbered from 1 (the table check boxes); a track
                             // bar and a check box of one name are set together
};

#define SETTING_ROW_COUNT (TRACK_COUNT + CHECK_COUNT)

// Track bars first, then check boxes, each in index order.
inline constexpr setting_row setting_rows[SETTING_ROW_COUNT] = {
    {SETTING_TRACK, TRACK_COLOR_WIDTH, TEXT_TRACK_COLOR_WIDTH, 16, 0, 50, SETTINGS_WORD_NONE, "color-width"},
    {SETTING_TRACK, TRACK_WIDTH_AID, TEXT_TRACK_WIDTH_AID, 64, 0, 128, SETTINGS_WORD_NONE, "width-assist"},
    {SETTING_TRACK, TRACK_PEN, TEXT_TRACK_PEN, 5, 1, 5, SETTINGS_WORD_NONE, "pen"},
    {SETTING_TRACK, TRACK_HOLD_FRAMES, TEXT_TRACK_HOLD_FRAMES, 0, 0, 999, SETTINGS_WORD_NONE, "hold"},
    {SETTING_TRACK, TRACK_GRAIN_SIZE, TEXT_TRACK_GRAIN_SIZE, 16, 1, 999, SETTINGS_WORD_GRAIN_SIZE, "grain"},
    {SETTING_TRACK, TRACK_ROUNDING, TEXT_TRACK_ROUNDING, 5, 1, 20, SETTINGS_WORD_NONE, "round"},
    {SETTING_TRACK, TRACK_MASK_TYPE, TEXT_TRACK_MASK_TYPE, MASK_TYPE_KEYED, MASK_TYPE_TINT, MASK_TYPE_BOTH, SETTINGS_WORD_MASK_TYPE, "mask-type"},
    {SETTING_TRACK, TRACK_MASK_COLOR1, TEXT_TRACK_MASK_COLOR1, 1, 0, COLOR_CODE_COUNT - 1, SETTINGS_WORD_MASK_COLOR1, "mask-color1"},
    {SETTING_TRACK, TRACK_MASK_COLOR2, TEXT_TRACK_MASK_COLOR2, 2, 0, COLOR_CODE_COUNT - 1, SETTINGS_WORD_MASK_COLOR2, "mask-color2"},
    {SETTING_TRACK, TRACK_TABLE_NO, TEXT_TRACK_TABLE_NO, 1, 1, LAST_TABLE, SETTINGS_WORD_NONE, "table-no"},
    {SETTING_TRACK, TRACK_CHB_OFFSET, TEXT_TRACK_CHB_OFFSET, 0, 0, 9999, SETTINGS_WORD_NONE, "chb-offset"},
    {SETTING_CHECK, CHECK_PICK_MODE, TEXT_CHECK_PICK_MODE, 0, 0, 1, SETTINGS_WORD_NONE, "pick-mode"},
    {SETTING_CHECK, CHECK_RECORD_MODE, TEXT_CHECK_RECORD_MODE, 0, 0, 1, SETTINGS_WORD_NONE, "record-mode"},
    {SETTING_CHECK, CHECK_RANGE_MODE, TEXT_CHECK_RANGE_MODE, 0, 0, 1, SETTINGS_WORD_NONE, "show-ranges"},
    {SETTING_CHECK, CHECK_SNAP, TEXT_CHECK_SNAP, 0, 0, 1, SETTINGS_WORD_NONE, "snap"},
    // The table check boxes share one name, numbered by their tables 1..LAST_TABLE.
    {SETTING_CHECK, CHECK_TABLE1, TEXT_CHECK_TABLE1, 0, 0, 1, SETTINGS_WORD_TABLE1, "table"},
    {SETTING_CHECK, CHECK_TABLE1 + 1, TEXT_CHECK_TABLE2, 0, 0, 1, SETTINGS_WORD_TABLE1 + 1, "table"},
    {SETTING_CHECK, CHECK_TABLE1 + 2, TEXT_CHECK_TABLE3, 0, 0, 1, SETTINGS_WORD_TABLE1 + 2, "table"},
    {SETTING_CHECK, CHECK_TABLE1 + 3, TEXT_CHECK_TABLE4, 0, 0, 1, SETTINGS_WORD_TABLE1 + 3, "table"},
    {SETTING_CHECK, CHECK_TABLE1 + 4, TEXT_CHECK_TABLE5, 0, 0, 1, SETTINGS_WORD_TABLE1 + 4, "table"},
    {SETTING_CHECK, CHECK_TABLE1 + 5, TEXT_CHECK_TABLE6, 0, 0, 1, SETTINGS_WORD_TABLE1 + 5, "table"},
    {SETTING_CHECK, CHECK_TABLE7, TEXT_CHECK_TABLE7, 0, 0, 1, SETTINGS_WORD_TABLE1 + 6, "table"},
    {SETTING_CHECK, CHECK_GRAINS, TEXT_CHECK_GRAINS, 0, 0, 1, SETTINGS_WORD_GRAINS, "grain"},
    {SETTING_CHECK, CHECK_ROUNDING, TEXT_CHECK_ROUNDING, 0, 0, 1, SETTINGS_WORD_ROUNDING, "round"},
    {SETTING_CHECK, CHECK_CHB_REPLACE, TEXT_CHECK_CHB_REPLACE, 0, 0, 1, SETTINGS_WORD_NONE, "chb"},
    {SETTING_CHECK, CHECK_CHB_ALONE, TEXT_CHECK_CHB_ALONE, 0, 0, 1, SETTINGS_WORD_NONE, "chb-only"},
};

constexpr bool setting_rows_in_index_order() {
    for (int i = 0; i < SETTING_ROW_COUNT; ++i) {
        const setting_row& r = setting_rows[i];
        if (i < TRACK_COUNT ? (r.kind != SETTING_TRACK || r.index != i)
                            : (r.kind != SETTING_CHECK || r.index != i - TRACK_COUNT))
            return false;
        if (r.word != SETTINGS_WORD_NONE && (r.word <= SETTINGS_WORD_KEPT || r.word >= SETTINGS_WORDS)) return false;
    }
    return true;
}
static_assert(setting_rows_in_index_order(), "setting rows: tracks then checks, by index, with words in the block");

// The row of track bar i or check box i.
constexpr const setting_row& track_row(int i) { return setting_rows[i]; }
constexpr const setting_row& check_row(int i) { return setting_rows[TRACK_COUNT + i]; }

// ---- rows by name ----

constexpr bool same_setting_name(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool same_kind_and_name(const setting_row& a, const setting_row& b) {
    return a.kind == b.kind && same_setting_name(a.name, b.name);
}

// Row r's number among the rows of its kind that share its name (1..), or 0
// where the name is its own.
constexpr int setting_row_number(int r) {
    int before = 0, all = 0;
    for (int i = 0; i < SETTING_ROW_COUNT; ++i)
        if (same_kind_and_name(setting_rows[i], setting_rows[r])) {
            ++all;
            if (i < r) ++before;
        }
    return all > 1 ? before + 1 : 0;
}

// The row of this kind and name; of a shared name the number-th (1..), of a
// name of its own the one row with number 0. Null when there is none.
constexpr const setting_row* find_setting_row(setting_kind kind, const char* name, int number) {
    for (int i = 0; i < SETTING_ROW_COUNT; ++i)
        if (setting_rows[i].kind == kind && same_setting_name(setting_rows[i].name, name) &&
            setting_row_number(i) == number)
            return &setting_rows[i];
    return nullptr;
}

// Whether several rows of this kind are called `name` (and take a number).
constexpr bool setting_name_is_shared(setting_kind kind, const char* name) {
    return find_setting_row(kind, name, 1) != nullptr;
}

// Every row has a name of lower-case letters, digits and '-' (a word of the
// command line, the page and the scenarios alike), and the rows that share
// one follow each other.
constexpr bool setting_names_well_formed() {
    for (int i = 0; i < SETTING_ROW_COUNT; ++i) {
        const char* n = setting_rows[i].name;
        if (!n || !*n) return false;
        for (const char* c = n; *c; ++c)
            if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-')) return false;
        int number = setting_row_number(i);
        if (number > 1 && setting_row_number(i - 1) != number - 1) return false;
    }
    return true;
}
static_assert(setting_names_well_formed(), "setting rows: every row named, a shared name on rows next to each other");
static_assert(find_setting_row(SETTING_CHECK, "table", LAST_TABLE) == &check_row(CHECK_TABLE7),
              "the table check boxes are numbered by their tables");

#endif
