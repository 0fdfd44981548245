// The colour-membership table, the table rectangles and the settings that go
// with them; picking, range setting, the table file and the clear.
#ifndef PELSKARI_TABLES_TABLES_H
#define PELSKARI_TABLES_TABLES_H

#include <stdint.h>

#include "core/buffers.h"
#include "core/host_types.h"
#include "core/settings.h"

#define TABLE_MAGIC "PelsKari FV1.0"
#define TABLE_MAGIC_BYTES 15  // the 14 characters and their terminating zero

// A table's rectangle: all bounds inclusive; bottom < top or right < left covers nothing.
struct table_rect {
    int32_t top, bottom, left, right;
};

// 128 bytes, the same in memory and in the table file: the 16-byte magic
// field, then the rectangles of tables 1..7 (table t at byte 16 t).
struct table_header_block {
    char magic[16];
    table_rect rects[LAST_TABLE];
};
static_assert(sizeof(table_header_block) == 128, "table header is 128 bytes");

// The table file: the header, the settings words, then the colour table.
#define TABLE_FILE_SETTINGS_AT sizeof(table_header_block)
#define TABLE_FILE_COLORS_AT (TABLE_FILE_SETTINGS_AT + sizeof(int32_t) * SETTINGS_WORDS)
#define TABLE_FILE_BYTES (TABLE_FILE_COLORS_AT + COLOR_TABLE_BYTES)

// The tables' module-wide state (color_table is a working buffer).
struct tables_record {
    table_header_block table_header;
    int32_t table_settings[SETTINGS_WORDS];  // the words of the setting rows, word t enabling table t
    unsigned char table_header_staging[sizeof(table_header_block)];  // a loaded header before it is checked
};
extern tables_record tables_state;

// As at start: the magic and all rectangles zero, the settings and the staging
// area zero, color_table (when committed) empty.
void reset_tables_state(void);

// Rectangle of table t (1..LAST_TABLE).
inline table_rect* table_rect_of(int t) { return &tables_state.table_header.rects[t - 1]; }
inline int table_enabled(int t) { return tables_state.table_settings[t] != 0; }

void write_table_magic(void);
// The highest enabled table whose rectangle covers (x, y); 0 when none does.
int governing_table(int x, int y);

// The settings words from the filter's settings, on every processed frame.
void take_settings_snapshot(FILTER* fp);
// The settings from loaded words, without any range check.
void copy_settings_back(FILTER* fp, const int32_t words[SETTINGS_WORDS]);

// Colour picking.
int pick_colors(FILTER* fp, void* editp, WPARAM wparam, LPARAM position);
void mark_color_box(int x, int y, int set, int width_percent, int aux_width);

// Range setting.
int specify_table_range(FILTER* fp, void* editp, WPARAM wparam, LPARAM position);

// Table file and clear.
int load_tables(FILTER* fp, void* editp);
int save_tables(FILTER* fp, void* editp);
void clear_color_table(FILTER* fp);
// The colours each table holds in the bytes of a table file, counts[t] for
// tables 0..LAST_TABLE; 0 when the bytes are no table file (length, magic).
int count_table_file_colors(const unsigned char* file, size_t bytes, long counts[TABLE_COUNT]);

#endif
