// The colour-membership table, the rectangles and the settings block, and the
// rule that picks the table governing a position.
#include <string.h>

#include "tables/tables.h"

table_header_block table_header;
int32_t table_settings[SETTINGS_WORDS];
unsigned char table_header_staging[128];

void write_table_magic(void) {
    memset(table_header.magic, 0, sizeof table_header.magic);
    memcpy(table_header.magic, TABLE_MAGIC, TABLE_MAGIC_BYTES);
}

int governing_table(int x, int y) {
    int t = 0;
    for (int u = 1; u <= LAST_TABLE; ++u) {
        const table_rect* r = table_rect_of(u);
        if (table_enabled(u) && r->top <= y && y <= r->bottom && r->left <= x && x <= r->right) t = u;
    }
    return t;
}
