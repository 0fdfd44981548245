// Marking the union of a few colour boxes. The b and g axes are cut at every
// box bound into slabs in which the same boxes are present; within one cell
// (a b slab by a g slab) every row of red values is cut the same way into
// runs, each carrying the bits of the boxes present there. Every entry under
// the union is then changed once, a run of red values at a time.
#include "tables/color_boxes.h"

#include <stdint.h>

#include "tables/tables.h"

static_assert(COLOR_BOX_CAPACITY <= 64, "boxes present in a cell are a 64-bit set");

// The half-width of one channel: ((v + aux) * percent) / 200 in 32-bit
// arithmetic, wrapping as the host's processor does, the division truncating.
static int half_width(int v, int width_percent, int aux_width) {
    int32_t scaled = (int32_t)(((uint32_t)v + (uint32_t)aux_width) * (uint32_t)width_percent);
    return scaled / 200;
}

int color_box_around(const unsigned char* pixel, int width_percent, int aux_width, unsigned bits, color_box* box) {
    for (int c = 0; c < 3; ++c) {
        int v = pixel[c], h = half_width(v, width_percent, aux_width);
        if (h < 0) return 0;
        // v - h >= 0 - 2^31/200 and v + h <= 255 + 2^31/200: no overflow.
        box->lo[c] = v - h < 0 ? 0 : v - h;
        box->hi[c] = v + h > 255 ? 255 : v + h;
    }
    box->bits = bits;
    return 1;
}

// Boxes with the same bounds become one carrying the bits of all.
static int merge_equal_boxes(const color_box* in, int count, color_box* out) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int j = 0;
        while (j < n && !(out[j].lo[0] == in[i].lo[0] && out[j].hi[0] == in[i].hi[0] && out[j].lo[1] == in[i].lo[1] &&
                          out[j].hi[1] == in[i].hi[1] && out[j].lo[2] == in[i].lo[2] && out[j].hi[2] == in[i].hi[2]))
            ++j;
        if (j == n) out[n++] = in[i];
        else out[j].bits |= in[i].bits;
    }
    return n;
}

#define CUT_CAPACITY (2 * COLOR_BOX_CAPACITY)

// The slabs of axis c: cut[k] .. cut[k + 1] - 1 for k < return value - 1, and
// present[k], the boxes lying over slab k.
static int cut_axis(const color_box* boxes, int n, int c, int cut[CUT_CAPACITY], uint64_t present[CUT_CAPACITY]) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        cut[m++] = boxes[i].lo[c];
        cut[m++] = boxes[i].hi[c] + 1;
    }
    for (int i = 1; i < m; ++i)  // insertion sort: at most 74 values
        for (int k = i; k > 0 && cut[k - 1] > cut[k]; --k) {
            int v = cut[k];
            cut[k] = cut[k - 1];
            cut[k - 1] = v;
        }
    int unique = 0;
    for (int i = 0; i < m; ++i)
        if (unique == 0 || cut[unique - 1] != cut[i]) cut[unique++] = cut[i];
    for (int k = 0; k + 1 < unique; ++k) {
        present[k] = 0;
        for (int i = 0; i < n; ++i)
            if (boxes[i].lo[c] <= cut[k] && cut[k] <= boxes[i].hi[c]) present[k] |= (uint64_t)1 << i;
    }
    return unique;
}

struct red_run {
    int first, last;
    unsigned bits;
};

// The runs of red values of a row of a cell in which `present` boxes lie.
// Only the slabs between the lowest and the highest bound of those boxes are looked at.
static int runs_of_cell(const color_box* boxes, const int* cut, int cuts, const uint64_t* slab_present,
                        uint64_t present, red_run* runs) {
    int lo = 256, hi = -1;
    for (uint64_t left = present; left; left &= left - 1) {
        const color_box& box = boxes[__builtin_ctzll(left)];
        if (box.lo[2] < lo) lo = box.lo[2];
        if (box.hi[2] > hi) hi = box.hi[2];
    }
    int k = 0;
    while (cut[k] < lo) ++k;
    int count = 0;
    for (; k + 1 < cuts && cut[k] <= hi; ++k) {
        uint64_t here = slab_present[k] & present;
        if (!here) continue;
        unsigned bits = 0;
        for (; here; here &= here - 1) bits |= boxes[__builtin_ctzll(here)].bits;
        if (count > 0 && runs[count - 1].last + 1 == cut[k] && runs[count - 1].bits == bits)
            runs[count - 1].last = cut[k + 1] - 1;
        else
            runs[count++] = red_run{cut[k], cut[k + 1] - 1, bits};
    }
    return count;
}

static void set_runs(unsigned char* row, const red_run* runs, int count) {
    for (int i = 0; i < count; ++i) {
        const unsigned char bits = (unsigned char)runs[i].bits;
        for (int r = runs[i].first; r <= runs[i].last; ++r) row[r] |= bits;
    }
}

static void clear_runs(unsigned char* row, const red_run* runs, int count) {
    for (int i = 0; i < count; ++i) {
        const unsigned char keep = (unsigned char)~runs[i].bits;
        for (int r = runs[i].first; r <= runs[i].last; ++r) row[r] &= keep;
    }
}

void mark_color_boxes(const color_box* given, int count, int set) {
    if (count <= 0 || count > COLOR_BOX_CAPACITY) return;
    color_box boxes[COLOR_BOX_CAPACITY];
    int n = merge_equal_boxes(given, count, boxes);

    int cut[3][CUT_CAPACITY];
    uint64_t present[3][CUT_CAPACITY];
    int cuts[3];
    for (int c = 0; c < 3; ++c) cuts[c] = cut_axis(boxes, n, c, cut[c], present[c]);

    red_run runs[CUT_CAPACITY];
    for (int kb = 0; kb + 1 < cuts[0]; ++kb) {
        uint64_t runs_for = 0;  // the boxes `runs` was made for: neighbouring cells often share them
        int run_count = 0;
        for (int kg = 0; kg + 1 < cuts[1]; ++kg) {
            uint64_t here = present[0][kb] & present[1][kg];
            if (!here) continue;
            if (here != runs_for) {
                run_count = runs_of_cell(boxes, cut[2], cuts[2], present[2], here, runs);
                runs_for = here;
            }
            for (int b = cut[0][kb]; b < cut[0][kb + 1]; ++b)
                for (int g = cut[1][kg]; g < cut[1][kg + 1]; ++g) {
                    unsigned char* row = color_table + ((size_t)b << 16) + ((size_t)g << 8);
                    if (set) set_runs(row, runs, run_count);
                    else clear_runs(row, runs, run_count);
                }
        }
    }
}
