// Marking the union of a few colour boxes. The b and g axes are cut at every
// box bound into slabs in which the same boxes are present; within one cell
// (a b slab by a g slab) every row of red values is cut the same way into
// runs, each carrying the bits of the boxes present there. Every entry under
// the union is then changed once, a run of red values at a time.
#include "tables/color_boxes.h"

#include <stdint.h>
#include <string.h>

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

// A byte x becomes (x & keep) | add: add = bits to set them, keep = ~bits
// to clear them. Doing that twice to a byte is doing it once, and so is
// writing back what it made of the byte as it was before: a run is covered by
// pieces of 16, 8 or 4 bytes, the last one overlapping the one before, without
// a byte-by-byte tail, and no byte outside the run is read or written. The
// last piece is read before the others are written, as a read of bytes just
// written by another piece waits for that write. (memcpy: a row need not be
// aligned to a word. The vector type is GCC's and clang's: SSE2 on both of
// the module's targets.)
typedef uint64_t two_words __attribute__((vector_size(16)));

static inline two_words changed_16(const unsigned char* p, uint64_t keep, uint64_t add) {
    two_words w;
    memcpy(&w, p, 16);
    return (w & keep) | add;
}

static inline uint64_t changed_8(const unsigned char* p, uint64_t keep, uint64_t add) {
    uint64_t w;
    memcpy(&w, p, 8);
    return (w & keep) | add;
}

static inline uint32_t changed_4(const unsigned char* p, uint32_t keep, uint32_t add) {
    uint32_t w;
    memcpy(&w, p, 4);
    return (w & keep) | add;
}

// The n >= 1 bytes from p, with keep and add repeated in every byte.
static inline void change_bytes(unsigned char* p, int n, uint64_t keep, uint64_t add) {
    if (n >= 16) {
        two_words last = changed_16(p + n - 16, keep, add);
        for (int i = 0; i + 16 <= n; i += 16) {
            two_words w = changed_16(p + i, keep, add);
            memcpy(p + i, &w, 16);
        }
        memcpy(p + n - 16, &last, 16);
    } else if (n >= 8) {
        uint64_t first = changed_8(p, keep, add), last = changed_8(p + n - 8, keep, add);
        memcpy(p, &first, 8);
        memcpy(p + n - 8, &last, 8);
    } else if (n >= 4) {
        uint32_t first = changed_4(p, (uint32_t)keep, (uint32_t)add), last = changed_4(p + n - 4, (uint32_t)keep, (uint32_t)add);
        memcpy(p, &first, 4);
        memcpy(p + n - 4, &last, 4);
    } else {
        const unsigned char keep_1 = (unsigned char)keep, add_1 = (unsigned char)add;
        p[0] = (unsigned char)((p[0] & keep_1) | add_1);
        p[n / 2] = (unsigned char)((p[n / 2] & keep_1) | add_1);
        p[n - 1] = (unsigned char)((p[n - 1] & keep_1) | add_1);
    }
}

static void change_runs(unsigned char* row, const red_run* runs, int count, int set) {
    const uint64_t every_byte = 0x0101010101010101ull;
    for (int i = 0; i < count; ++i) {
        uint64_t bits = (uint64_t)(unsigned char)runs[i].bits * every_byte;
        change_bytes(row + runs[i].first, runs[i].last - runs[i].first + 1, set ? ~0ull : ~bits, set ? bits : 0);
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
                    change_runs(row, runs, run_count, set);
                }
        }
    }
}
