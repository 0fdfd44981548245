// Boxes of colours around a pixel's colour, and marking many of them at once
// so that every table entry under their union is touched once.
#ifndef PELSKARI_TABLES_COLOR_BOXES_H
#define PELSKARI_TABLES_COLOR_BOXES_H

#include "core/pens.h"

#define COLOR_BOX_CAPACITY PEN_MAX_CELLS

// Channels in stored order: 0 = b, 1 = g, 2 = r. Bounds inclusive, within 0..255.
struct color_box {
    int lo[3], hi[3];
    unsigned bits;  // table bits to set or clear
};

// The box of colours whose channels lie within the half-width of the pixel's
// own (b, g, r), clamped onto the cube; 0 when a half-width is negative.
int color_box_around(const unsigned char* pixel, int width_percent, int aux_width, unsigned bits, color_box* box);

// Sets (set nonzero) or clears each box's bits over its entries of color_table.
// At most COLOR_BOX_CAPACITY boxes.
void mark_color_boxes(const color_box* boxes, int count, int set);

#endif
