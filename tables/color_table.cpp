// The colour-membership table, the rectangles and the settings block, and the
// rule that picks the table governing a position.
#include <string.h>

#include "tables/tables.h"

tables_record tables_state;

void reset_tables_state(void) {
    memset(&tables_state, 0, sizeof tables_state);
    write_table_magic();
    if (color_table) memset(color_table, 0, COLOR_TABLE_BYTES);
}

void write_table_magic(void) {
    memset(tables_state.table_header.magic, 0, sizeof tables_state.table_header.magic);
    memcpy(tables_state.table_header.magic, TABLE_MAGIC, TABLE_MAGIC_BYTES);
}

int governing_table(int x, int y) {
    int t = 0;
    for (int u = 1; u <= LAST_TABLE; ++u) {
        const table_rect* r = table_rect_of(u);
        if (table_enabled(u) && r->top <= y && y <= r->bottom && r->left <= x && x <= r->right) t = u;
    }
    return t;
}
