// LineDDA: the points of the line from (x0, y0) to (x1, y1), start included,
// end excluded, one per unit along the longer axis. The shorter axis takes the
// coordinate nearest the ideal line; where the ideal line passes exactly
// half-way between two, the walk keeps the coordinate it is on, that is the one
// nearer the start point. The rule depends only on the two ends and their order.
#include <stdlib.h>

#include "platform/headless/win32_api.h"

BOOL LineDDA(int x0, int y0, int x1, int y1, LINEDDAPROC callback, LPARAM data) {
    if (!callback) return FALSE;
    int dx = abs(x1 - x0), dy = abs(y1 - y0);
    int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int x = x0, y = y0;
    if (dx > dy) {
        int err = 2 * dy - dx;
        for (int i = 0; i < dx; ++i) {
            callback(x, y, data);
            if (err > 0) {
                y += sy;
                err += 2 * (dy - dx);
            } else {
                err += 2 * dy;
            }
            x += sx;
        }
    } else {
        int err = 2 * dx - dy;
        for (int i = 0; i < dy; ++i) {
            callback(x, y, data);
            if (err > 0) {
                x += sx;
                err += 2 * (dx - dy);
            } else {
                err += 2 * dx;
            }
            y += sy;
        }
    }
    return TRUE;
}
