// An outline walk's next step depends only on its pixel and on where its
// search starts, which the direction of the step that brought it there
// decides: four states a pixel. While key_mask stays as it is, every state has
// one next state, and a trace asks whether the walk from its start state
// comes back to the start pixel within the trace's room.
//
// Walked states are kept as records, in the order walked: the record after a
// record is its next state unless the record is cut. A trace that reaches a
// recorded state therefore goes on along the records to the next cut in one
// move, and finds there at once whether one of its start pixel's own records
// lies on the way. A chord that changes a pixel cuts the records of the pixel
// and of its eight neighbours (their next states may have changed) and drops
// the pixel's own; everything else stays valid. A cut whose next state turns
// out to be the next record after all is healed; one whose next state is
// another record keeps a link to it until a pixel beside it changes, so a walk
// through a stretch that earlier walks laid down piece by piece goes from
// piece to piece without looking its states up.
//
// A plain walk (see below) that runs into a long recorded stretch goes on
// along the records.
//
// The states a trace walks for the first time are held back until the walk
// reaches a recorded state (or ends), and then recorded just below the
// records already kept: the scan's next start usually walks a step or two
// into the previous start's walk, so its records then lead straight into
// those, and the chain of starts along a long edge stays one run. A walk that
// comes back to a state it has been in goes round for ever without its start
// pixel, which the trace tells at once (Brent's cycle test).
//
// Each record also remembers the last chord drawn from it in the phase: a
// chord with the same two ends writes the same pixels with the same value,
// and within a phase nothing changes a pixel a chord has written, so drawing
// it again would change nothing.
//
// pixel_list holds, per pixel (at y * w + x, so that it fits the largest
// frame), its newest record, for the rows marked ready: a row is cleared when
// its first record is made, so a phase clears only the rows its walks reach.
#include "cleanup/outline_store.h"

#include <assert.h>
#include <string.h>

#include "cleanup/cleanup.h"
#include "cleanup/outline_step.h"

// Records kept at once, from the top down; a trace that might not fit starts
// the store afresh.
#define RECORD_CAPACITY (1u << 20)
// A state: the pixel's key_mask position, and the direction class above it.
#define PIXEL_BITS (2 * ceil_log2(LARGEST_FRAME_SIDE))
#define PIXEL_MASK ((1u << PIXEL_BITS) - 1)
#define NO_CHORD 0xFFFFu
// How often the plain walk looks for records, and how long a stretch of them
// makes it worth leaving the plain walk: a hop along records costs about as
// much as this many plain steps.
#define JOIN_CHECK_STEPS 16
#define LONG_RUN 128

static uint32_t record_state[RECORD_CAPACITY];  // pixel (MASK_AT) | direction class << PIXEL_BITS
static uint32_t record_older[RECORD_CAPACITY];  // the pixel's next older record, or NO_RECORD
static uint16_t record_chord[RECORD_CAPACITY];  // offset of the last chord drawn from it
static uint64_t record_cut[RECORD_CAPACITY / 64];
static uint32_t lowest_record = RECORD_CAPACITY;  // records are lowest_record .. RECORD_CAPACITY - 1

// The states walked for the first time, not yet recorded.
static uint32_t new_states[CONTOUR_CAPACITY + 1];
// The records of the last closed trace's points, and the runs of records a
// trace moves along.
static uint32_t point_records[CONTOUR_CAPACITY];
struct record_run {
    uint32_t first, count;
};
static record_run walked_runs[CONTOUR_CAPACITY + 1];

static inline uint32_t state_of(uint32_t pixel, int d) {
    assert(pixel <= PIXEL_MASK && d >= 0 && d < 8);
    return pixel | (uint32_t)(d >> 1) << PIXEL_BITS;
}
static inline uint32_t pixel_of(uint32_t state) { return state & PIXEL_MASK; }
static inline int direction_of(uint32_t state) { return (int)(state >> PIXEL_BITS) * 2; }

static inline void set_cut(uint32_t r) { record_cut[r >> 6] |= 1ULL << (r & 63); }
static inline void clear_cut(uint32_t r) { record_cut[r >> 6] &= ~(1ULL << (r & 63)); }

// Where the walk went on from a cut record when it last passed, while the
// record's next state cannot have changed since: a pixel changing beside it
// forgets it.
static uint32_t record_link[RECORD_CAPACITY];
static uint64_t record_linked[RECORD_CAPACITY / 64];
static inline int linked(uint32_t r) { return (record_linked[r >> 6] >> (r & 63)) & 1; }
static inline void forget_link(uint32_t r) { record_linked[r >> 6] &= ~(1ULL << (r & 63)); }
static inline void set_link(uint32_t r, uint32_t next) {
    record_link[r] = next;
    record_linked[r >> 6] |= 1ULL << (r & 63);
}

// The first cut record in r .. end - 1, or end when there is none.
static uint32_t first_cut_before(uint32_t r, uint32_t end) {
    uint32_t word = r >> 6;
    uint64_t bits = record_cut[word] & (~0ULL << (r & 63));
    while (!bits) {
        if (++word >= (end + 63) >> 6) return end;
        bits = record_cut[word];
    }
    uint32_t cut = word << 6 | (uint32_t)__builtin_ctzll(bits);
    return cut < end ? cut : end;
}

// The first cut record at or after r (the top record is always cut).
static uint32_t next_cut(uint32_t r) {
    uint32_t cut = first_cut_before(r, RECORD_CAPACITY);
    assert(cut < RECORD_CAPACITY);
    return cut;
}

static uint64_t ready_rows[LARGEST_FRAME_SIDE / 64];
static int row_width;  // the frame's width: entries per row

#ifndef NDEBUG
// For the checks of how the store is used: the capacity of the phase's
// traces (0 before its first) and the points of the last closed trace.
static int phase_capacity;
static int last_trace_points;
#endif

static inline uint32_t* entry_of(uint32_t pixel) {
    assert((int)(pixel & (MASK_ROW_BYTES - 1)) < row_width && (int)(pixel >> MASK_ROW_SHIFT) < MAX_FRAME_H);
    return pixel_list + (size_t)(pixel >> MASK_ROW_SHIFT) * (size_t)row_width + (pixel & (MASK_ROW_BYTES - 1));
}

static inline uint32_t newest_record(uint32_t pixel) {
    uint32_t row = pixel >> MASK_ROW_SHIFT;
    return (ready_rows[row >> 6] >> (row & 63)) & 1 ? *entry_of(pixel) : NO_RECORD;
}

static inline void make_row_ready(uint32_t pixel) {
    uint32_t row = pixel >> MASK_ROW_SHIFT;
    if ((ready_rows[row >> 6] >> (row & 63)) & 1) return;
    memset(pixel_list + (size_t)row * (size_t)row_width, 0xFF, (size_t)row_width * sizeof *pixel_list);
    ready_rows[row >> 6] |= 1ULL << (row & 63);
}

static uint32_t find_record(uint32_t state) {
    for (uint32_t r = newest_record(pixel_of(state)); r != NO_RECORD; r = record_older[r])
        if (record_state[r] == state) return r;
    return NO_RECORD;
}

// Records the first `count` new states below the kept records, in walk
// order. They lead straight into `next` when that is the lowest record;
// otherwise the last of them is cut. Returns the first one's record.
static uint32_t record_new_states(uint32_t count, uint32_t next) {
    uint32_t top = lowest_record;
    assert(count <= top && count <= CONTOUR_CAPACITY + 1);
    uint32_t first = top - count;
    for (uint32_t k = count; k-- > 0;) {
        uint32_t r = first + k;
        uint32_t pixel = pixel_of(new_states[k]);
        make_row_ready(pixel);
        record_older[r] = newest_record(pixel);
        record_state[r] = new_states[k];
        record_chord[r] = NO_CHORD;
        clear_cut(r);
        forget_link(r);
        *entry_of(pixel) = r;
    }
    if (count && !(next == top && top < RECORD_CAPACITY)) set_cut(top - 1);
    lowest_record = first;
    return first;
}

// Forgets every record; the phase goes on.
static void forget_records(void) {
    lowest_record = RECORD_CAPACITY;
    memset(ready_rows, 0, sizeof ready_rows);
}

void outline_store_reset(int w) {
    assert(w > 0 && w <= MAX_FRAME_W);
    row_width = w;
    forget_records();
#ifndef NDEBUG
    phase_capacity = 0;
    last_trace_points = 0;
#endif
}

// Writes the points of a closed trace of n points from the runs it moved along.
static void write_points(int runs, int n, uint32_t last_record) {
    assert(n >= 2 && n <= CONTOUR_CAPACITY);
    int i = 0;
    for (int k = 0; k < runs; ++k)
        for (uint32_t j = 0; j < walked_runs[k].count && i < n - 1; ++j, ++i) {
            uint32_t r = walked_runs[k].first + j;
            uint32_t p = pixel_of(record_state[r]);
            contour_points[i] = seed_point{(int32_t)(p & (MASK_ROW_BYTES - 1)), (int32_t)(p >> MASK_ROW_SHIFT)};
            point_records[i] = r;
        }
    assert(i == n - 1);  // the runs hold every point but the last
    contour_points[n - 1] = contour_points[0];
    point_records[n - 1] = last_record;
}

static inline uint32_t next_state(uint32_t state, int w, int h, int value) {
    uint32_t p = pixel_of(state);
    int cx = (int)(p & (MASK_ROW_BYTES - 1)), cy = (int)(p >> MASK_ROW_SHIFT);
    int d = direction_of(state);
    outline_step(&cx, &cy, &d, w, h, value);
    return state_of((uint32_t)MASK_AT(cx, cy), d);
}

// Brent's test: a walk back in the state (or at the record) noted last.
struct cycle_test {
    uint32_t noted, power, since;
    void restart() { noted = NO_RECORD, power = 1, since = 0; }
    int repeats(uint32_t at) {
        if (at == noted) return 1;
        if (++since == power) noted = at, power *= 2, since = 0;
        return 0;
    }
};

// Of new states 0 .. count - 1 whose walk went round a cycle of `length`
// states: how many are distinct (all before the first repeat).
static uint32_t distinct_new_states(uint32_t count, uint32_t length) {
    for (uint32_t i = 0; i + length < count; ++i)
        if (new_states[i] == new_states[i + length]) return i + length;
    return count;
}

// Whether the state is recorded with at least LONG_RUN records after it up to the next cut.
static int joins_long_run(uint32_t state) {
    uint32_t r = find_record(state);
    return r != NO_RECORD && r + LONG_RUN < RECORD_CAPACITY && first_cut_before(r, r + LONG_RUN) == r + LONG_RUN;
}

// The plain walk, which stores every point, for traces that end within
// `steps` steps: they close, run out of room, or go round a loop without the
// start pixel, which would go on until they ran out of room. 0 for longer ones.
static int plain_trace(int x, int y, int w, int h, int value, int capacity, int steps) {
    seed_point* points = contour_points;
    points[0] = seed_point{x, y};
    point_records[0] = NO_RECORD;
    int n = 1;
    int d = TRACE_START_DIR;
    int cx = x, cy = y;
    cycle_test cycle;
    cycle.restart();
    // At least the first step: whether the pixel is on its own.
    for (; n <= steps || n == 1; ++n) {
        if (!outline_step(&cx, &cy, &d, w, h, value)) return 1;  // a pixel on its own
        if (n >= capacity) return TRACE_OUT_OF_ROOM;
        points[n] = seed_point{cx, cy};
        point_records[n] = NO_RECORD;
        if (cx == x && cy == y) return n + 1;
        uint32_t state = state_of((uint32_t)MASK_AT(cx, cy), d);
        if (cycle.repeats(state)) return TRACE_OUT_OF_ROOM;
        // A walk that has run into a long recorded stretch goes on faster along the records.
        if ((n & (JOIN_CHECK_STEPS - 1)) == 0 && joins_long_run(state)) return 0;
    }
    return 0;
}

// A trace past its plain walk: where it is, and what it has walked so far.
struct record_walk {
    uint32_t start_pixel;
    uint32_t last_step;  // the last point a trace may hold
    uint32_t homes[5];   // where the walk can come back: the start pixel's records
    int home_count;
    uint32_t state;  // the state reached last
    uint32_t at;     // its record, or NO_RECORD while the walk is on new states
    uint32_t steps;  // of the walk so far
    int runs;        // walked_runs[0 .. runs - 1] hold the walk's records so far
    uint32_t fresh;  // new states held back
    cycle_test cycle;
};

// What the two halves of a record walk return while the trace goes on (a
// trace's own results are never 0).
#define WALK_GOES_ON 0

static inline void add_run(record_walk* t, uint32_t first, uint32_t count) {
    assert(t->runs < CONTOUR_CAPACITY + 1);
    walked_runs[t->runs++] = record_run{first, count};
}

static inline void hold_new_state(record_walk* t, uint32_t state) {
    assert(t->fresh < CONTOUR_CAPACITY + 1);
    new_states[t->fresh++] = state;
}

// Along the records, from `at` to the next cut, on through the links and the
// next states that are recorded, until the trace ends or the walk reaches a
// state not recorded (`at` is NO_RECORD then).
static int follow_records(record_walk* t, int w, int h, int value) {
    while (t->at != NO_RECORD) {
        uint32_t at = t->at;
        assert(at >= lowest_record && at < RECORD_CAPACITY);
        if (t->cycle.repeats(at)) return TRACE_OUT_OF_ROOM;
        uint32_t end = next_cut(at);
        uint32_t back = NO_RECORD;
        for (int k = 0; k < t->home_count; ++k)
            if (t->homes[k] > at && t->homes[k] <= end && t->homes[k] - at < back) back = t->homes[k] - at;
        if (back != NO_RECORD && t->steps + back <= t->last_step) {
            add_run(t, at, back);
            write_points(t->runs, (int)(t->steps + back) + 1, at + back);
            return (int)(t->steps + back) + 1;
        }
        if (t->steps + (end - at) >= t->last_step) return TRACE_OUT_OF_ROOM;
        add_run(t, at, end - at + 1);
        t->steps += end - at;
        ++t->steps;
        if (linked(end)) {
            uint32_t next = record_link[end];
            if (pixel_of(record_state[next]) == t->start_pixel) {
                write_points(t->runs, (int)t->steps + 1, next);
                return (int)t->steps + 1;
            }
            t->at = next;
            continue;
        }
        t->state = next_state(record_state[end], w, h, value);
        if (pixel_of(t->state) == t->start_pixel) {
            write_points(t->runs, (int)t->steps + 1, find_record(t->state));
            return (int)t->steps + 1;
        }
        uint32_t next = find_record(t->state);
        if (next != NO_RECORD && next != end + 1) set_link(end, next);
        if (next == end + 1) {
            clear_cut(end);  // the cut was needless: the walk goes on as recorded
        } else if (next == NO_RECORD) {
            t->cycle.restart();
            hold_new_state(t, t->state);
        }
        t->at = next;
    }
    return WALK_GOES_ON;
}

// Step by step through states walked for the first time, holding them back,
// until the trace ends or the walk reaches a recorded state; the states held
// back are recorded then (`at` is the record reached).
static int walk_new_states(record_walk* t, int w, int h, int value) {
    // The walk's own steps on locals; the record walk is brought up to date
    // when the walk reaches a record.
    uint32_t state = t->state, steps = t->steps, fresh = t->fresh;
    for (;;) {
        if (steps >= t->last_step) {
            add_run(t, record_new_states(fresh, NO_RECORD), fresh);
            return TRACE_OUT_OF_ROOM;
        }
        state = next_state(state, w, h, value);
        ++steps;
        if (pixel_of(state) == t->start_pixel) {
            add_run(t, record_new_states(fresh, NO_RECORD), fresh);
            write_points(t->runs, (int)steps + 1, find_record(state));
            return (int)steps + 1;
        }
        uint32_t next = find_record(state);
        if (next != NO_RECORD || t->cycle.repeats(state)) {
            uint32_t count = next != NO_RECORD ? fresh : distinct_new_states(fresh, t->cycle.since + 1);
            uint32_t first = record_new_states(count, next);
            if (steps == fresh) {  // the start itself was new
                assert(t->home_count < 5);
                t->homes[t->home_count++] = first;
            }
            if (next == NO_RECORD) return TRACE_OUT_OF_ROOM;
            add_run(t, first, fresh);
            t->state = state;
            t->steps = steps;
            t->fresh = 0;
            t->at = next;
            t->cycle.restart();
            return WALK_GOES_ON;
        }
        assert(fresh < CONTOUR_CAPACITY + 1);
        new_states[fresh++] = state;
    }
}

// The walk for traces longer than the plain walk's steps, along the records
// where it can and recording the states it walks for the first time.
static int record_trace(int x, int y, int w, int h, int value, int capacity) {
    if (lowest_record < (uint32_t)capacity + 64) forget_records();
    record_walk t;
    t.start_pixel = (uint32_t)MASK_AT(x, y);
    t.last_step = (uint32_t)capacity - 1;
    t.home_count = 0;
    for (uint32_t r = newest_record(t.start_pixel); r != NO_RECORD && t.home_count < 4; r = record_older[r])
        t.homes[t.home_count++] = r;
    t.state = state_of(t.start_pixel, TRACE_START_DIR);
    t.at = find_record(t.state);
    t.steps = 0;
    t.runs = 0;
    t.cycle.restart();
    t.fresh = 0;
    if (t.at == NO_RECORD) hold_new_state(&t, t.state);
    for (;;) {
        int n = t.at != NO_RECORD ? follow_records(&t, w, h, value) : walk_new_states(&t, w, h, value);
        if (n != WALK_GOES_ON) return n;
    }
}

int trace_outline(int x, int y, int w, int h, int value, int capacity) {
    assert(capacity >= 2 && capacity <= CONTOUR_CAPACITY);
    assert(w == row_width && h > 0 && h <= MAX_FRAME_H && x >= 0 && x < w && y >= 0 && y < h);
#ifndef NDEBUG
    if (!phase_capacity) phase_capacity = capacity;
    assert(capacity == phase_capacity);
#endif
    int n = plain_trace(x, y, w, h, value, capacity, plain_walk_steps(capacity));
    if (!n) n = record_trace(x, y, w, h, value, capacity);
#ifndef NDEBUG
    last_trace_points = n > 0 ? n : 0;
#endif
    return n;
}

uint32_t outline_point_record(int i) {
    assert(i >= 0 && i < last_trace_points);
    return point_records[i];
}

// A changed pixel may change the next state of every record of it and of its
// eight neighbours: they are cut, and where the walk went on from them is forgotten.
void outline_store_pixel_changed(int x, int y, int w, int h) {
    assert(w == row_width && x >= 0 && x < w && y >= 0 && y < h);
    if (lowest_record == RECORD_CAPACITY) return;
    for (int ny = y - 1; ny <= y + 1; ++ny) {
        if (ny < 0 || ny >= h) continue;
        for (int nx = x - 1; nx <= x + 1; ++nx) {
            if (nx < 0 || nx >= w) continue;
            for (uint32_t r = newest_record((uint32_t)MASK_AT(nx, ny)); r != NO_RECORD; r = record_older[r]) {
                set_cut(r);
                forget_link(r);
            }
        }
    }
    // The pixel's own states now belong to walks of the other value.
    uint32_t pixel = (uint32_t)MASK_AT(x, y);
    if (newest_record(pixel) != NO_RECORD) *entry_of(pixel) = NO_RECORD;
}

uint32_t chord_offset(int dx, int dy) {
    if (dx < -127 || dx > 127 || dy < -127 || dy > 127) return NO_RECORD;
    return (uint32_t)(dx + 127) << 8 | (uint32_t)(dy + 127);  // never NO_CHORD
}

int outline_chord_drawn(uint32_t record, uint32_t offset) {
    if (record == NO_RECORD || offset == NO_RECORD) return 0;
    assert(record >= lowest_record && record < RECORD_CAPACITY && offset < NO_CHORD);
    if (record_chord[record] == offset) return 1;
    record_chord[record] = (uint16_t)offset;
    return 0;
}
