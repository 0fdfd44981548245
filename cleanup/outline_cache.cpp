// A kept outline longer than a trace can hold leaves its start pixel unmarked,
// so the scan starts a trace at the next pixel of the same area, and at the
// next, each walking the same long outline until it runs out of room: along a
// long top edge, every pixel of the area's first rows. That costs up to
// 30,000 steps a pixel.
//
// A walk's future depends only on its pixel and on where its next search
// starts, so a walk that never returns to its start ends up going round one
// loop of such states for ever. When a trace runs out of room the loop it
// runs into is walked once and kept. A later trace that steps into one of the
// kept states goes on as the loop does, so where its start pixel next comes
// up on the loop decides at once whether, and with which points, it closes:
// the same result and points as the plain trace. The kept loop is valid while
// key_mask stays as it was; the caller forgets it when chords change the mask.
#include "cleanup/outline_cache.h"

#include <string.h>

#include "cleanup/cleanup.h"
#include "cleanup/outline_step.h"

// The longest walk kept: loops longer than this are not kept, and the traces
// on them walk as they would without the cache.
#define CACHE_SLOTS (4 * CONTOUR_CAPACITY)
#define NO_SLOT 0xFFFFFFFFu
#define SEARCH_SHIFT 24

// Slot s: a pixel (its MASK_AT position) and, above SEARCH_SHIFT, where the
// walk's search starts after it. The walk goes through slots 0 .. slot_count - 1
// and from the last back to loop_start.
static uint32_t slot_state[CACHE_SLOTS];
static uint32_t slot_next[CACHE_SLOTS];  // the next slot on the same pixel, or NO_SLOT
static uint32_t slot_count, loop_start;
static int gave_up;  // the last walk was too long to keep; no new one until the mask changes
// pixel_list, per pixel of rows 0 .. ready_rows - 1: the pixel's first slot or NO_SLOT.
static int ready_rows;

static inline uint32_t pixel_of(uint32_t state) { return state & ((1u << SEARCH_SHIFT) - 1); }
static inline seed_point point_of(uint32_t state) {
    uint32_t p = pixel_of(state);
    return seed_point{(int32_t)(p & (MASK_ROW_BYTES - 1)), (int32_t)(p >> MASK_ROW_SHIFT)};
}

void outline_cache_reset(void) {
    slot_count = loop_start = 0;
    gave_up = 0;
    ready_rows = 0;
}

void outline_cache_forget(void) {
    for (uint32_t s = 0; s < slot_count; ++s) pixel_list[pixel_of(slot_state[s])] = NO_SLOT;
    slot_count = loop_start = 0;
    gave_up = 0;
}

static uint32_t find_state(uint32_t pixel, int search) {
    for (uint32_t s = pixel_list[pixel]; s != NO_SLOT; s = slot_next[s])
        if ((slot_state[s] >> SEARCH_SHIFT) == (uint32_t)search) return s;
    return NO_SLOT;
}

// Appends a state, unless the walk has been in it before: then that slot.
static uint32_t add_state(int x, int y, int search) {
    uint32_t pixel = (uint32_t)MASK_AT(x, y);
    uint32_t* link = &pixel_list[pixel];
    for (; *link != NO_SLOT; link = &slot_next[*link])
        if ((slot_state[*link] >> SEARCH_SHIFT) == (uint32_t)search) return *link;
    uint32_t s = slot_count++;
    slot_state[s] = pixel | ((uint32_t)search << SEARCH_SHIFT);
    slot_next[s] = NO_SLOT;
    *link = s;
    return NO_SLOT;
}

static inline int direction_between(seed_point from, seed_point to) {
    static const int by_offset[3][3] = {{1, 0, 7}, {2, 0, 6}, {3, 4, 5}};  // [dy + 1][dx + 1]
    return by_offset[to.y - from.y + 1][to.x - from.x + 1];
}

// Keeps the walk now in contour_points (a trace that ran out of room) and its
// continuation up to the first state it repeats. Keeps nothing if that takes
// more than CACHE_SLOTS states.
static void keep_walk(int capacity, int w, int h) {
    outline_cache_forget();
    if (ready_rows < h) {
        memset(pixel_list, 0xFF, ((size_t)h << MASK_ROW_SHIFT) * sizeof *pixel_list);
        ready_rows = h;
    }
    int d = TRACE_START_DIR;
    for (int i = 0; i < capacity; ++i) {
        if (i) d = direction_between(contour_points[i - 1], contour_points[i]);
        uint32_t seen = add_state(contour_points[i].x, contour_points[i].y, next_start_dir[d]);
        if (seen != NO_SLOT) {
            loop_start = seen;
            return;
        }
    }
    int cx = contour_points[capacity - 1].x, cy = contour_points[capacity - 1].y;
    while (slot_count < CACHE_SLOTS) {
        outline_step(&cx, &cy, &d, w, h, 0);
        uint32_t seen = add_state(cx, cy, next_start_dir[d]);
        if (seen != NO_SLOT) {
            loop_start = seen;
            return;
        }
    }
    outline_cache_forget();
    gave_up = 1;
}

// Steps from slot k to the first visit of `pixel`, or NO_SLOT if the walk
// from k never comes there.
static uint32_t steps_to(uint32_t k, uint32_t pixel) {
    uint32_t best = NO_SLOT;
    for (uint32_t o = pixel_list[pixel]; o != NO_SLOT; o = slot_next[o]) {
        uint32_t steps = o > k ? o - k : o >= loop_start && k >= loop_start ? slot_count - k + (o - loop_start) : NO_SLOT;
        if (steps < best) best = steps;
    }
    return best;
}

static inline uint32_t after(uint32_t s) { return s + 1 < slot_count ? s + 1 : loop_start; }

int trace_kept_outline(int x, int y, int w, int h, int capacity) {
    seed_point* points = contour_points;
    points[0] = seed_point{x, y};
    int n = 1;
    int d = TRACE_START_DIR;
    int cx = x, cy = y;
    int joined = 0;
    for (;;) {
        if (!outline_step(&cx, &cy, &d, w, h, 0)) return 1;
        if (n >= capacity) break;
        points[n++] = seed_point{cx, cy};
        if (cx == x && cy == y) return n;
        if (!slot_count) continue;
        uint32_t k = find_state((uint32_t)MASK_AT(cx, cy), next_start_dir[d]);
        if (k == NO_SLOT) continue;
        // From here on the walk is the kept one from slot k: point n - 1 + m
        // is m slots on, and the trace holds points up to capacity - 1.
        joined = 1;
        uint32_t m = steps_to(k, (uint32_t)MASK_AT(x, y));
        if (m == NO_SLOT || m > (uint32_t)(capacity - n)) break;
        for (uint32_t s = k, i = 0; i < m; ++i) {
            s = after(s);
            points[n++] = point_of(slot_state[s]);
        }
        return n;
    }
    // Out of room: keep the walk, unless it ran into the kept one.
    if (!joined && !gave_up) keep_walk(capacity, w, h);
    return TRACE_OUT_OF_ROOM;
}
