// Region fills: not built yet.
#include "cleanup/cleanup.h"

int fill_small_region(int, int, int, int, int, int) { return 0; }
int flood_fill(int, int, int, int, int) { return 0; }
