// Colour picking: not built yet; refuses every pick.
#include "tables/tables.h"

int pick_colors(FILTER*, void*, WPARAM, LPARAM) { return 0; }
void mark_color_box(int, int, int, int, int) {}
