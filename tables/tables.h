// The colour-membership table, the table rectangles and the settings that go
// with them; picking, range setting, the table file and the clear.
#ifndef PELSKARI_TABLES_TABLES_H
#define PELSKARI_TABLES_TABLES_H

#include <stdint.h>

#include "core/buffers.h"
#include "core/host_types.h"

#define TABLE_COUNT 8  // tables 0..7; 1..7 have a rectangle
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
    table_rect rects[7];
};
static_assert(sizeof(table_header_block) == 128, "table header is 128 bytes");

#define TABLE_SETTINGS_WORDS 16
#define TABLE_FILE_BYTES (128 + 64 + ((size_t)1 << 24))

// Settings words (see the pipeline's snapshot); word t = 1..7 enables table t.
enum table_settings_word {
    SETTINGS_WORD_GRAIN_SIZE = 9,
    SETTINGS_WORD_MASK_TYPE = 10,
    SETTINGS_WORD_MASK_COLOR1 = 11,
    SETTINGS_WORD_MASK_COLOR2 = 12,
    SETTINGS_WORD_GRAINS = 13,
    SETTINGS_WORD_ROUNDING = 14,
};

extern table_header_block table_header;
extern int32_t table_settings[TABLE_SETTINGS_WORDS];
extern unsigned char table_header_staging[128];

// Rectangle of table t (1..7).
inline table_rect* table_rect_of(int t) { return &table_header.rects[t - 1]; }
inline int table_enabled(int t) { return table_settings[t] != 0; }

void write_table_magic(void);
// The highest enabled table whose rectangle covers (x, y); 0 when none does.
int governing_table(int x, int y);

// The settings words from the filter's settings, on every processed frame.
void take_settings_snapshot(FILTER* fp);

// Colour picking.
int pick_colors(FILTER* fp, void* editp, WPARAM wparam, LPARAM position);
void mark_color_box(int x, int y, int set, int width_percent, int aux_width);

// Range setting.
int specify_table_range(FILTER* fp, void* editp, WPARAM wparam, LPARAM position);

// Table file and clear.
int load_tables(FILTER* fp, void* editp);
int save_tables(FILTER* fp, void* editp);
void clear_color_table(FILTER* fp);

#endif
