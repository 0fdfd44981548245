// The frame geometry: the largest frame the working buffers hold and the row
// pitches that follow from it. Everything that addresses a pixel of a working
// buffer goes through the definitions here, so this is the one place that
// changes when larger frames are taken in.
#ifndef PELSKARI_CORE_GEOMETRY_H
#define PELSKARI_CORE_GEOMETRY_H

#include <stddef.h>

// The smallest largest frame, per direction: the buffers hold at least this
// much whatever the host reports.
#define BASE_FRAME_SIDE 2048
// A host limit beyond this is taken as this: the buffers' byte counts and the
// 32-bit positions in pixel_list then stay far within range on 32 bits.
#define LARGEST_FRAME_SIDE 8192

// Bytes a row of rgb_frame needs beyond its pixels: keying reads each pixel as
// one 4-byte word, one byte past the pixel's three.
#define RGB_ROW_SLACK 1

struct frame_geometry {
    int max_w, max_h;    // the largest frame the buffers hold
    int mask_row_shift;  // key_mask, aux_map, pixel_list: rows 1 << shift entries apart
    int rgb_row_shift;   // rgb_frame: rows 1 << shift bytes apart
};

constexpr int ceil_log2(size_t v) {
    int s = 0;
    while (((size_t)1 << s) < v) ++s;
    return s;
}

// The geometry for a host whose largest frame is host_max_w x host_max_h
// (0 or less when it does not say): at least BASE_FRAME_SIDE per direction,
// row pitches the next powers of two, so that a position is a shift and an add.
constexpr int side_for(int host_max) {
    return host_max > LARGEST_FRAME_SIDE ? LARGEST_FRAME_SIDE : host_max > BASE_FRAME_SIDE ? host_max : BASE_FRAME_SIDE;
}
constexpr frame_geometry geometry_for(int host_max_w, int host_max_h) {
    int w = side_for(host_max_w), h = side_for(host_max_h);
    return frame_geometry{w, h, ceil_log2((size_t)w), ceil_log2((size_t)3 * w + RGB_ROW_SLACK)};
}

constexpr frame_geometry base_geometry = geometry_for(BASE_FRAME_SIDE, BASE_FRAME_SIDE);

// The geometry the buffers are built with, set when they are committed
// (alloc_buffers): the host's largest frame, or the base geometry when the
// larger buffers cannot be committed. The sizes and pitches below all derive
// from it; it changes only while no buffer is committed.
extern frame_geometry buffer_geometry;

#define MAX_FRAME_W (buffer_geometry.max_w)
#define MAX_FRAME_H (buffer_geometry.max_h)

// key_mask and aux_map: one byte per pixel (2048-byte rows at the base size).
#define MASK_ROW_SHIFT (buffer_geometry.mask_row_shift)
#define MASK_ROW_BYTES (1 << MASK_ROW_SHIFT)
#define MASK_BYTES ((size_t)MASK_ROW_BYTES * MAX_FRAME_H)
#define MASK_AT(x, y) (((size_t)(y) << MASK_ROW_SHIFT) + (size_t)(x))

// rgb_frame: one PIXEL (b, g, r) per pixel (8192-byte rows at the base size).
#define RGB_ROW_SHIFT (buffer_geometry.rgb_row_shift)
#define RGB_ROW_BYTES (1 << RGB_ROW_SHIFT)
#define RGB_BYTES ((size_t)RGB_ROW_BYTES * MAX_FRAME_H)
#define RGB_AT(x, y) (((size_t)(y) << RGB_ROW_SHIFT) + 3 * (size_t)(x))

// pixel_list: one 32-bit mask position per pixel of the largest frame.
#define PIXEL_LIST_ENTRIES ((size_t)MAX_FRAME_W * (size_t)MAX_FRAME_H)
#define PIXEL_LIST_BYTES (PIXEL_LIST_ENTRIES * 4)

// A frame the buffers hold, in a record that describes one: w x h pixels in
// rows pitch pixels apart.
inline int frame_fits_buffers(int w, int h, int pitch) {
    return w > 0 && h > 0 && w <= MAX_FRAME_W && h <= MAX_FRAME_H && pitch >= w;
}

#endif
