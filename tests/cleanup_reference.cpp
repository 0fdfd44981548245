// The plain clean-up stages: one pixel at a time, one step at a time, with
// their own seed stacks and outline buffer; only the line walk is the
// platform's. Slow on purpose: nothing is remembered between traces.
#include "tests/cleanup_reference.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/buffers.h"
#include "core/frame.h"

namespace literal {
namespace {

// Capacities count entries, not bytes. An outline of up to SMALL_OUTLINE points around a zero
// region gets no chords.
const int STACK_CAPACITY = 50000, OUTLINE_CAPACITY = 30000, SMALL_OUTLINE = 16;

// Runs up over the whole process, as no stage sets it back.
int full_stacks = 0;

unsigned char& key(int x, int y) { return key_mask[MASK_AT(x, y)]; }
unsigned char& aux(int x, int y) { return aux_map[MASK_AT(x, y)]; }

void clear_aux(int h) { memset(aux_map, 0, (size_t)h * MASK_ROW_BYTES); }

// The scanline fill shared by both fills. measuring: note the region's
// positions and write `value` only if it has at most `limit` pixels.
int scan_fill(int x, int y, int w, int h, int limit, unsigned char value, bool measuring) {
    // Static, so this large array stays off the call stack; a fill must therefore not run inside
    // another.
    static Point stack[STACK_CAPACITY];
    static std::vector<size_t> list;
    list.clear();
    if (aux(x, y) != 0) return 0;
    unsigned char t = key(x, y);
    int depth = 0;
    stack[depth++] = Point{x, y};
    int count = 0;
    // The aux test ends the fill even when `value` equals the old key, as in the 0-over-0 fills of
    // smooth_contours.
    auto qualifies = [&](int px, int py) { return key(px, py) == t && aux(px, py) == 0; };
    auto push = [&](int px, int py) {
        if (depth < STACK_CAPACITY) stack[depth++] = Point{px, py};
    };
    for (;;) {
        // Tested before the pop: the push that takes the last slot ends the fill with seeds still
        // waiting. When measuring, the count reached so far then decides.
        if (depth == STACK_CAPACITY) {
            ++full_stacks;
            break;
        }
        Point seed = stack[--depth];
        int sx = seed.x, sy = seed.y;
        // A run filled since this seed was pushed may have covered it already.
        if (aux(sx, sy) == 0) {
            while (sx > 0 && qualifies(sx - 1, sy)) --sx;
            bool above_run = false, below_run = false;
            for (int cx = sx; cx < w && qualifies(cx, sy); ++cx) {
                if (measuring) {
                    aux(cx, sy) = 1;
                    ++count;
                    // Counting goes on past the limit but noting stops: with limit 3, a fourth
                    // pixel makes count 4, and nothing is written.
                    if (count <= limit) list.push_back(MASK_AT(cx, sy));
                } else {
                    key(cx, sy) = value;
                    aux(cx, sy) = 1;
                }
                if (sy > 0) {
                    bool q = qualifies(cx, sy - 1);
                    // One seed per run of the neighbouring row: 1 1 0 1 pushes its first and
                    // fourth pixels.
                    if (q && !above_run) push(cx, sy - 1);
                    above_run = q;
                }
                if (sy < h - 1) {
                    bool q = qualifies(cx, sy + 1);
                    if (q && !below_run) push(cx, sy + 1);
                    below_run = q;
                }
            }
        }
        if (depth == 0) break;
    }
    if (!measuring) return 0;
    if (count > limit) return 2;
    for (size_t p : list) key_mask[p] = value;
    return 0;
}

// Flips pixels with at least three diagonal neighbours of the other kind, where a kind is 1 or
// anything else. Border pixels have two diagonals at most, so they stay.
void diagonal_flip_pass(int w, int h) {
    // Collected first, so that every decision reads the mask as it was before the pass.
    std::vector<size_t> flips;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char v = key(x, y);
            auto other = [&](int nx, int ny) { return v == 1 ? key(nx, ny) != 1 : key(nx, ny) == 1; };
            int counter = 1;
            if (x > 0 && y > 0 && other(x - 1, y - 1)) ++counter;
            if (x < w - 1 && y > 0 && other(x + 1, y - 1)) ++counter;
            if (x > 0 && y < h - 1 && other(x - 1, y + 1)) ++counter;
            if (x < w - 1 && y < h - 1 && other(x + 1, y + 1)) ++counter;
            if (counter > 3) flips.push_back(MASK_AT(x, y));
        }
    for (size_t p : flips) key_mask[p] = key_mask[p] == 1 ? 0 : 1;
}

// Works in place: a pixel closed here counts as set for the pixels visited after it. The border is
// left out because each test needs both neighbours.
void close_gaps(int w, int h) {
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            if (key(x, y) != 0) continue;
            if (key(x, y - 1) != 0 && key(x, y + 1) != 0) key(x, y) = 1;
            else if (key(x - 1, y) != 0 && key(x + 1, y) != 0) key(x, y) = 1;
        }
}

// With y growing downward, the directions run counterclockwise from up: 2 is left, 4 down, 6
// right.
const int DX[8] = {0, -1, -1, -1, 0, 1, 1, 1};
const int DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Turns back one step after a straight move and two after a diagonal one: 6 gives 5, and 7 gives
// 5.
const int NEXT_START_DIR[8] = {7, 7, 1, 1, 3, 3, 5, 5};

// Joins each point to the one s further on, without wrapping round: n = 5 and s = 2 give 0-2, 1-3
// and 2-4.
void chords(const Point* points, int n, long long s, int value) {
    // Only chords whose both ends are points of the trace: with a strength
    // below 0 the chords run backwards from the point -s on.
    for (long long i = 0; i < (long long)n - s && i < n; ++i) {
        if (i + s < 0) continue;
        LineDDA(points[i].x, points[i].y, points[i + s].x, points[i + s].y, plot_chord_point, value);
    }
}

// The first pass redraws zero outlines with chords of 0, the second draws chords of 1 along both
// sides of the edges. In aux, 1 means filled and 2 drawn by a chord.
void smooth_contours(int w, int h, int s) {
    static Point points[OUTLINE_CAPACITY];
    clear_aux(h);
    for (int y = 0; y < h; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            if (aux(x, y) != 0 || key(x, y) != 0) continue;
            int n = trace_contour(points, OUTLINE_CAPACITY, x, y, w, h, 0);
            // The region stays unmarked, so its later pixels start traces of their own.
            if (n == -2) continue;
            // Must come before the chords: their marks of 2 would stop the fill, at once if one
            // lay on the seed.
            scan_fill(x, y, w, h, 0, 0, false);
            if (n > SMALL_OUTLINE) chords(points, n, 2, 0);
        }
    clear_aux(h);
    for (int y = 0; y < h; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            if (aux(x, y) != 0) continue;
            if (key(x, y) == 0) {
                int n = trace_contour(points, OUTLINE_CAPACITY, x, y, w, h, 0);
                if (n == -2) continue;
                scan_fill(x, y, w, h, 0, 0, false);
                if (n > SMALL_OUTLINE) chords(points, n, s, 1);
            } else if (key(x - 1, y) == 0 && aux(x - 1, y) == 1) {
                // A result of -2 needs no test, since chords draws nothing for it; the fill still
                // marks the region.
                int n = trace_contour(points, OUTLINE_CAPACITY, x, y, w, h, 1);
                scan_fill(x, y, w, h, 0, 1, false);
                chords(points, n, s, 1);
            }
        }
}

}  // namespace

int trace_contour(Point* points, int capacity, int x, int y, int w, int h, int value) {
    points[0] = Point{x, y};
    int n = 1;
    int d = 2, cx = x, cy = y;
    for (;;) {
        // For two pixels side by side, the walk goes right, searches from direction 5 round to 2,
        // steps back left and returns 3.
        d = NEXT_START_DIR[d];
        int found = 0;
        for (int tries = 0; tries < 8; ++tries) {
            int nx = cx + DX[d], ny = cy + DY[d];
            if (nx >= 0 && nx < w && ny >= 0 && ny < h && key(nx, ny) == value) {
                found = 1;
                break;
            }
            d = (d + 1) % 8;
        }
        if (!found) return 1;
        cx += DX[d];
        cy += DY[d];
        if (n >= capacity) return -2;
        points[n++] = Point{cx, cy};
        // Ends at the first return to the start, even if the shape has another branch there.
        if (cx == x && cy == y) return n;
    }
}

void CALLBACK plot_chord_point(int x, int y, LPARAM value) {
    // Tested against the frame in core_state, before the mask is indexed.
    if (x == 0 || x >= core_state.frame_w - 1 || y == 0 || y >= core_state.frame_h - 1) return;
    key(x, y) = (unsigned char)value;
    aux(x, y) = 2;
}

int scans_cut_short() { return full_stacks; }

void remove_grains(int w, int h, int limit) {
    diagonal_flip_pass(w, h);
    clear_aux(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (aux(x, y) == 0 && key(x, y) != 0) scan_fill(x, y, w, h, limit, 0, true);
    // The second scan needs fresh marks, and it measures zero regions with the removed grains
    // already part of them.
    clear_aux(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (aux(x, y) == 0 && key(x, y) == 0) scan_fill(x, y, w, h, limit, 1, true);
}

// The order matters, as each step reads the mask the previous one left: gaps closed here no longer
// show up as outlines to smooth.
void round_edges(int w, int h, int s) {
    close_gaps(w, h);
    smooth_contours(w, h, s);
    diagonal_flip_pass(w, h);
}

}  // namespace literal
