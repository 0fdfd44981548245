/*
 * Holds the table of command-line options that set the filter's track bars and check boxes, with
 * their help texts. Each row names a kind and the track bar or check box it acts on; the
 * constructor derives the option's spelling from these through option_name. The names therefore
 * follow the filter's own setting rows, and only the matte has a fixed one. Code that walks the
 * table uses setting_option_count as its bound.
 */
#include "frontend/setting_options.h"

#include <string.h>

#include "core/settings.h"

namespace frontend {

// The option's name from the filter's setting rows: --NAME of the track bar,
// or of the check box it switches on; --no-NAME for one that switches off.
// The matte is the command line's own.
static std::string option_name(SettingKind kind, int track, int check) {
    // Only the row that belongs to the kind is looked up, so the index a kind does not use can
    // stay 0. A track_switch is named after its track bar, not after the check box it turns on.
    switch (kind) {
    case SettingKind::track:
    case SettingKind::track_switch:
    case SettingKind::color: return std::string("--") + track_row(track).name;
    case SettingKind::check_on:
    case SettingKind::table_on: return std::string("--") + check_row(check).name;
    case SettingKind::check_off:
    case SettingKind::table_off: return std::string("--no-") + check_row(check).name;
    case SettingKind::matte: break;
    }
    return "--matte";
}

// The name is built from the parameters because it is the first member and is initialised before
// kind, index and check. value and help are kept as bare pointers, so they must outlive the
// option, as string literals do.
SettingOption::SettingOption(SettingKind kind_, int index_, int check_, const char* value_, const char* help_)
    : name(option_name(kind_, index_, check_)), kind(kind_), index(index_), check(check_), value(value_), help(help_) {}

// The columns are kind, track bar, check box, value name and help. The value name is empty exactly
// for the kinds where takes_value is false. The names are built at program start, so track_row and
// check_row must already work then. The grain and rounding settings have two rows each: one sets
// the size and switches on, the other gives the --no- form.
const SettingOption setting_options[] = {
    {SettingKind::track, TRACK_COLOR_WIDTH, 0, "P",
     "picking: every pixel under the pen adds a box of colours around its own; "
     "on each channel the box reaches (value + A) * P / 200 either side, A the width assist"},
    {SettingKind::track, TRACK_WIDTH_AID, 0, "A",
     "picking: added to each channel value before the percentage is taken, so a dark "
     "channel still gets a box of A * P / 200 either side instead of almost none"},
    {SettingKind::track, TRACK_PEN, 0, "N", "the pen of clicks and stamps (pelskari help teach shows each)"},
    {SettingKind::track, TRACK_HOLD_FRAMES, 0, "N", "a stamp lasts N frames beyond its own"},
    {SettingKind::track_switch, TRACK_GRAIN_SIZE, CHECK_GRAINS, "N",
     "remove grains: a diagonal pass first flips every pixel with three or more diagonal "
     "neighbours of the other kind, which removes one-pixel lines whatever N is; then keyed "
     "holes and kept specks of up to N pixels go"},
    {SettingKind::check_off, 0, CHECK_GRAINS, "", "no grain removal"},
    {SettingKind::track_switch, TRACK_ROUNDING, CHECK_ROUNDING, "N",
     "round the edges with strength N: every outline is redrawn with chords, which keys the "
     "outermost kept pixel of every outline and removes kept lines up to about 3 pixels wide; "
     "a larger N cuts corners more"},
    {SettingKind::check_off, 0, CHECK_ROUNDING, "", "no edge rounding"},
    {SettingKind::track, TRACK_MASK_TYPE, 0, "T",
     "what the output shows: 0 keyed pixels tinted half-way toward mask colour 1, 1 keyed "
     "painted in mask colour 1, 2 kept painted in mask colour 2, 3 both painted (a two-colour mask)"},
    {SettingKind::color, TRACK_MASK_COLOR1, 0, "C",
     "the colour of keyed pixels: 0..7 or black, blue, red, magenta, green, cyan, yellow, white"},
    {SettingKind::color, TRACK_MASK_COLOR2, 0, "C", "the colour of kept pixels"},
    {SettingKind::matte, 0, 0, "",
     "the black-and-white matte: keyed black, kept white (--mask-type 3 --mask-color1 black "
     "--mask-color2 white)"},
    {SettingKind::track, TRACK_CHB_OFFSET, 0, "N", "the chB frame of frame n is frame n + N"},
    {SettingKind::check_on, 0, CHECK_CHB_REPLACE, "", "show the mask on the chB frame"},
    {SettingKind::check_on, 0, CHECK_CHB_ALONE, "", "show the chB frame alone, without the mask"},
    {SettingKind::table_on, 0, CHECK_TABLE1, "T",
     "enable table T (1..7): inside its rectangle its colours key instead of table 0's"},
    {SettingKind::table_off, 0, CHECK_TABLE1, "T", "disable table T"},
    {SettingKind::check_on, 0, CHECK_SNAP, "", "rectangle corners near the frame's corners snap onto them"},
    {SettingKind::check_on, 0, CHECK_RANGE_MODE, "",
     "show the table rectangles instead of keying"},
};
// Taken from the array itself, so an added row is counted without further change.
const size_t setting_option_count = sizeof setting_options / sizeof setting_options[0];

// The position is the colour code, so the order must stay: cyan is 5, blue (1) plus green (4).
const char* const color_names[8] = {"black", "blue", "red", "magenta", "green", "cyan", "yellow", "white"};

}  // namespace frontend
