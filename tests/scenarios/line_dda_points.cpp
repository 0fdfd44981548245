// Prints the points LineDDA visits for every pair of ends in a small square
// around a few start points and for a spread of longer lines, one line per
// pair. Built for both platforms, so the headless walk can be compared with
// the real one point by point.
#include <stdio.h>

#include "platform/win32.h"

static void CALLBACK print_point(int x, int y, LPARAM out) { fprintf((FILE*)out, " %d,%d", x, y); }

int main() {
    static const int starts[][2] = {{0, 0}, {5, 3}, {-7, 11}, {1000, -1000}};
    const int reach = 12;
    for (const auto& s : starts)
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                int x0 = s[0], y0 = s[1], x1 = x0 + dx, y1 = y0 + dy;
                printf("%d,%d -> %d,%d:", x0, y0, x1, y1);
                LineDDA(x0, y0, x1, y1, print_point, (LPARAM)stdout);
                printf("\n");
            }
    // longer lines, as the chords of strong rounding are
    for (int dy = -60; dy <= 60; dy += 7)
        for (int dx = -63; dx <= 63; dx += 9) {
            printf("3,-2 -> %d,%d:", 3 + dx, -2 + dy);
            LineDDA(3, -2, 3 + dx, -2 + dy, print_point, (LPARAM)stdout);
            printf("\n");
        }
    return 0;
}
