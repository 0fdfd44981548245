// Edge rounding: not built yet; leaves the mask as it is.
#include "cleanup/cleanup.h"

void round_edges(int, int, int) {}
void close_gaps(int, int) {}
int smooth_contours(int, int, int) { return 0; }
int trace_contour(seed_point*, int, int, int, int, int, int) { return 1; }
void CALLBACK plot_chord_point(int, int, LPARAM) {}
