// The settings that belong with the colour tables, as words of table_settings:
// copied from the settings on every frame, so a saved table file carries them,
// and back into the settings when a table file is loaded. Which setting goes
// with which word is the setting rows' word.
#include "core/settings.h"
#include "tables/tables.h"

// The words no setting goes with that every frame clears.
static const int blank_words[] = {SETTINGS_WORD_BLANK_LOW, SETTINGS_WORD_BLANK_HIGH};

static int* setting_of(FILTER* fp, const setting_row& row) {
    return row.kind == SETTING_CHECK ? &fp->check[row.index] : &fp->track[row.index];
}

void take_settings_snapshot(FILTER* fp) {
    for (const setting_row& row : setting_rows)
        if (row.word != SETTINGS_WORD_NONE) tables_state.table_settings[row.word] = *setting_of(fp, row);
    for (int word : blank_words) tables_state.table_settings[word] = 0;
}

void copy_settings_back(FILTER* fp, const int32_t words[SETTINGS_WORDS]) {
    for (const setting_row& row : setting_rows)
        if (row.word != SETTINGS_WORD_NONE) *setting_of(fp, row) = words[row.word];
}
