// Range specification: not built yet; refuses every message.
#include "tables/tables.h"

int specify_table_range(FILTER*, void*, WPARAM, LPARAM) { return 0; }
