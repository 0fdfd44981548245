// Kept outlines too long to hold, remembered within one phase of edge rounding.
#ifndef PELSKARI_CLEANUP_OUTLINE_CACHE_H
#define PELSKARI_CLEANUP_OUTLINE_CACHE_H

// Forgets everything; at the start of each phase. Uses pixel_list as scratch.
void outline_cache_reset(void);
// Forgets the remembered walk; whenever key_mask has changed.
void outline_cache_forget(void);
// The same result and points as trace_contour(contour_points, capacity, x,
// y, w, h, 0), in fewer steps where the walk runs into one that ran out of
// room before. Keep one capacity (2 .. CONTOUR_CAPACITY) within a phase.
int trace_kept_outline(int x, int y, int w, int h, int capacity);

#endif
