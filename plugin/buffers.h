// The working buffers' geometry and their all-or-nothing commitment. Each
// buffer is owned (defined and declared) by the subsystem that uses it.
#ifndef PELSKARI_PLUGIN_BUFFERS_H
#define PELSKARI_PLUGIN_BUFFERS_H

#include <stddef.h>

// Largest frame the buffers hold.
#define MAX_FRAME_W 2048
#define MAX_FRAME_H 2048

// key_mask and aux_map: one byte per pixel, rows 2048 bytes apart.
#define MASK_ROW_SHIFT 11
#define MASK_ROW_BYTES (1 << MASK_ROW_SHIFT)
#define MASK_BYTES ((size_t)MASK_ROW_BYTES * MAX_FRAME_H)
#define MASK_AT(x, y) (((size_t)(y) << MASK_ROW_SHIFT) + (size_t)(x))

// rgb_frame: one PIXEL (b, g, r) per pixel, rows 8192 bytes apart.
#define RGB_ROW_SHIFT 13
#define RGB_ROW_BYTES (1 << RGB_ROW_SHIFT)
#define RGB_BYTES ((size_t)RGB_ROW_BYTES * MAX_FRAME_H)
#define RGB_AT(x, y) (((size_t)(y) << RGB_ROW_SHIFT) + 3 * (size_t)(x))

#define COLOR_TABLE_BYTES ((size_t)1 << 24)
#define PIXEL_LIST_ENTRIES ((size_t)MAX_FRAME_W * MAX_FRAME_H)
#define PIXEL_LIST_BYTES (PIXEL_LIST_ENTRIES * 4)

// Commits the six working buffers: afterwards either all are present or none.
void alloc_buffers(void);
// Releases whatever buffers are present.
void free_buffers(void);

#endif
