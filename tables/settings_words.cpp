// The settings that belong with the colour tables, copied on every frame so a
// saved table file carries them.
#include "core/settings.h"
#include "tables/tables.h"

void take_settings_snapshot(FILTER* fp) {
    for (int t = 1; t <= 7; ++t) table_settings[t] = fp->check[CHECK_TABLE1 + t - 1];
    table_settings[8] = 0;
    table_settings[SETTINGS_WORD_GRAIN_SIZE] = fp->track[TRACK_GRAIN_SIZE];
    table_settings[SETTINGS_WORD_MASK_TYPE] = fp->track[TRACK_MASK_TYPE];
    table_settings[SETTINGS_WORD_MASK_COLOR1] = fp->track[TRACK_MASK_COLOR1];
    table_settings[SETTINGS_WORD_MASK_COLOR2] = fp->track[TRACK_MASK_COLOR2];
    table_settings[SETTINGS_WORD_GRAINS] = fp->check[CHECK_GRAINS];
    table_settings[SETTINGS_WORD_ROUNDING] = fp->check[CHECK_ROUNDING];
    table_settings[15] = 0;
}
