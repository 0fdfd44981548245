// Outline walks remembered within one phase of edge rounding, so that a walk
// that runs into one taken before goes on at once, and chords drawn before
// are not drawn again.
#ifndef PELSKARI_CLEANUP_OUTLINE_STORE_H
#define PELSKARI_CLEANUP_OUTLINE_STORE_H

#include <stdint.h>

#define NO_RECORD 0xFFFFFFFFu
// trace_outline's result for an outline longer than the points' room.
#define TRACE_OUT_OF_ROOM (-2)
// Traces that end within this many steps (at most an eighth of their room)
// are walked plainly, without records: most outlines are short, and those
// are cheaper so.
#define PLAIN_WALK_STEPS 512
static inline int plain_walk_steps(int capacity) { return capacity / 8 < PLAIN_WALK_STEPS ? capacity / 8 : PLAIN_WALK_STEPS; }

// Forgets every walk; at the start of each phase on a frame w pixels wide.
// Uses pixel_list as scratch.
void outline_store_reset(int w);
// The outline walk from (x, y) over the pixels holding `value` (outline_step
// from TRACE_START_DIR on) until it is back on (x, y), its points in
// contour_points: how many (start and end both counted), 1 for a pixel
// without neighbours of its kind, or TRACE_OUT_OF_ROOM when the outline needs
// more than `capacity` points (2 .. CONTOUR_CAPACITY), contour_points then
// undefined. Within a phase, keep one capacity, and w the width given to
// outline_store_reset: the records are found by pixel in rows of that width.
int trace_outline(int x, int y, int w, int h, int value, int capacity);
// The record of point i of the last closed trace, or NO_RECORD.
uint32_t outline_point_record(int i);
// The key_mask byte at (x, y) has just changed value: the walks that looked
// at it are no longer known to go on as they did.
void outline_store_pixel_changed(int x, int y, int w, int h);
// Whether the chord from the recorded point to `offset` (from
// chord_offset) is already drawn in this phase; notes it as drawn if not.
int outline_chord_drawn(uint32_t record, uint32_t offset);
// The two ends' difference as one number, or NO_RECORD for chords too long to remember.
uint32_t chord_offset(int dx, int dy);

#endif
