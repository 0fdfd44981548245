// Table file and clear: not built yet.
#include "tables/tables.h"

int load_tables(FILTER*, void*) { return 0; }
int save_tables(FILTER*, void*) { return 0; }
void clear_color_table(FILTER*) {}
