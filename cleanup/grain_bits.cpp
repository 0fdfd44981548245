// The grain sweeps on bit planes: the measuring fill's scan exactly as the
// pixel fill runs it (same seeds, same order, same seed stack and limit), but
// over one bit per pixel, 64 pixels to a word, in two planes kept in
// pixel_list: `kind` (the pixels of the sweep's kind as the mask stands) and
// `free` (those that no fill has taken yet: what a clear aux_map byte says
// in the pixel fill). A frame's planes are an eighth of its mask bytes each,
// so a scan that wanders all over a noisy frame stays in the cache, and a
// span's ends and its seeds in the rows above and below come from a few word
// operations on the free plane alone.
#include "cleanup/grain_bits.h"

#include "cleanup/cleanup.h"
#include "cleanup/mask_words.h"
#include "core/buffers.h"

#define PLANE_BITS 64

// Where the planes are for this frame: rows `stride` words apart.
struct bit_planes {
    unsigned char* kind;  // words, read and written through plane_word / set_plane_word
    unsigned char* free;
    uint32_t* spans;       // the current fill's spans to write: column | length << 16, row
    int w, h, stride;
};

// pixel_list holds 32-bit entries; the planes' 64-bit words go through memcpy.
static inline uint64_t plane_word(const unsigned char* plane, size_t i) {
    uint64_t v;
    memcpy(&v, plane + 8 * i, sizeof v);
    return v;
}
static inline void set_plane_word(unsigned char* plane, size_t i, uint64_t v) { memcpy(plane + 8 * i, &v, sizeof v); }

static inline size_t word_at(bit_planes p, int x, int y) { return (size_t)y * p.stride + (x >> 6); }
static inline uint64_t free_word(bit_planes p, size_t i) { return plane_word(p.free, i); }

// Bits lo .. hi - 1 of a word (0 <= lo < hi <= 64).
static inline uint64_t bit_range(int lo, int hi) {
    uint64_t upto = hi == PLANE_BITS ? ~0ULL : (1ULL << hi) - 1;
    return upto & ~((1ULL << lo) - 1);
}

// Sets bits x0 .. x1 - 1 of row y of a plane (set = 1) or clears them.
static inline void change_bits(bit_planes p, unsigned char* plane, int x0, int x1, int y, int set) {
    for (int x = x0; x < x1;) {
        int end = ((x >> 6) + 1) * PLANE_BITS;
        if (end > x1) end = x1;
        size_t i = word_at(p, x, y);
        uint64_t m = bit_range(x & 63, end - ((x >> 6) * PLANE_BITS));
        uint64_t v = plane_word(plane, i);
        set_plane_word(plane, i, set ? v | m : v & ~m);
        x = end;
    }
}

// The first column of the free run through (x, y).
static inline int run_left(bit_planes p, int x, int y) {
    size_t row = (size_t)y * p.stride;
    int k = x >> 6;
    uint64_t gaps = ~free_word(p, row + k) & ((1ULL << (x & 63)) - 1);
    while (!gaps) {
        if (k == 0) return 0;
        gaps = ~free_word(p, row + --k);
    }
    return k * PLANE_BITS + PLANE_BITS - __builtin_clzll(gaps);
}

// The column after the free run through (x, y): the planes hold no bit at w
// or beyond, so a run ends at w at the latest.
static inline int run_right(bit_planes p, int x, int y) {
    size_t row = (size_t)y * p.stride;
    int k = x >> 6;
    uint64_t gaps = ~free_word(p, row + k) & ~bit_range(0, (x & 63) + 1);
    while (!gaps) {
        if (++k == p.stride) return p.w;
        gaps = ~free_word(p, row + k);
    }
    return k * PLANE_BITS + __builtin_ctzll(gaps);
}

static inline void push_seed(seed_point* stack, int* depth, int x, int y) {
    if (*depth < SEED_STACK_CAPACITY) stack[(*depth)++] = seed_point{x, y};
}

// Pushes the seeds of one word of a span: bit i of start_up (start_down)
// stands for a free run of the row above (below) whose first column within
// the span is column k * 64 + i; by column, above before below.
static inline void push_word_seeds(seed_point* stack, int* depth, uint64_t start_up, uint64_t start_down, int k, int y) {
    for (uint64_t starts = start_up | start_down; starts; starts &= starts - 1) {
        int i = __builtin_ctzll(starts);
        if ((start_up >> i) & 1) push_seed(stack, depth, k * PLANE_BITS + i, y - 1);
        if ((start_down >> i) & 1) push_seed(stack, depth, k * PLANE_BITS + i, y + 1);
    }
}

// The seeds of a span over columns x0 .. x1 - 1 of row y: one per free run of
// the row above and of the row below, at its first column within the span,
// in column order, above before below.
static void push_span_seeds(bit_planes p, seed_point* stack, int* depth, int x0, int x1, int y) {
    int up = y > 0, down = y < p.h - 1;
    uint64_t carry_up = 0, carry_down = 0;  // the column left of the word was free
    for (int k = x0 >> 6; k * PLANE_BITS < x1; ++k) {
        int lo = x0 > k * PLANE_BITS ? x0 - k * PLANE_BITS : 0;
        int hi = x1 < (k + 1) * PLANE_BITS ? x1 - k * PLANE_BITS : PLANE_BITS;
        uint64_t span = bit_range(lo, hi);
        uint64_t free_up = up ? free_word(p, (size_t)(y - 1) * p.stride + k) & span : 0;
        uint64_t free_down = down ? free_word(p, (size_t)(y + 1) * p.stride + k) & span : 0;
        uint64_t start_up = free_up & ~((free_up << 1) | carry_up);
        uint64_t start_down = free_down & ~((free_down << 1) | carry_down);
        carry_up = free_up >> 63;
        carry_down = free_down >> 63;
        push_word_seeds(stack, depth, start_up, start_down, k, y);
    }
}

// One measuring fill from (x, y): the pixel fill's scan on the planes. If the
// region has at most `limit` pixels, `value` is written into its mask bytes
// and its pixels leave the kind plane.
static void fill_on_bits(bit_planes p, int x, int y, int limit, unsigned char value) {
    seed_point* stack = region_stack;
    const size_t stride = (size_t)p.stride;
    int depth = 0, count = 0;
    uint32_t listed = 0;
    push_seed(stack, &depth, x, y);
    while (depth < SEED_STACK_CAPACITY) {
        seed_point s = stack[--depth];
        size_t i = word_at(p, s.x, s.y);
        uint64_t f = free_word(p, i);
        int bit = s.x & 63;
        if ((f >> bit) & 1) {
            uint64_t left_gaps = ~f & ((1ULL << bit) - 1), right_gaps = ~f & ((~1ULL) << bit);
            int x0, x1;
            if (left_gaps && right_gaps) {
                // The span lies within the word: its ends and seeds straight from the words.
                int lo = PLANE_BITS - __builtin_clzll(left_gaps), hi = __builtin_ctzll(right_gaps);
                uint64_t span = (1ULL << hi) - (1ULL << lo);
                set_plane_word(p.free, i, f & ~span);
                x0 = s.x - bit + lo;
                x1 = s.x - bit + hi;
                uint64_t free_up = s.y > 0 ? free_word(p, i - stride) & span : 0;
                uint64_t free_down = s.y < p.h - 1 ? free_word(p, i + stride) & span : 0;
                push_word_seeds(stack, &depth, free_up & ~(free_up << 1), free_down & ~(free_down << 1), s.x >> 6, s.y);
            } else {
                x0 = run_left(p, s.x, s.y);
                x1 = run_right(p, s.x, s.y);
                change_bits(p, p.free, x0, x1, s.y, 0);
                push_span_seeds(p, stack, &depth, x0, x1, s.y);
            }
            if (count + (x1 - x0) <= limit) {
                p.spans[listed++] = (uint32_t)x0 | (uint32_t)(x1 - x0) << 16;
                p.spans[listed++] = (uint32_t)s.y;
            }
            count += x1 - x0;
        }
        if (depth == 0) break;
    }
    if (count > limit) return;
    for (uint32_t i = 0; i < listed; i += 2) {
        int x0 = (int)(p.spans[i] & 0xFFFF), len = (int)(p.spans[i] >> 16), row = (int)p.spans[i + 1];
        unsigned char* bytes = key_mask + MASK_AT(x0, row);
        for (int k = 0; k < len; ++k) bytes[k] = value;
        change_bits(p, p.kind, x0, x0 + len, row, 0);
    }
}

// Writes `value` into bits `m` of word k of row y and takes them out of the kind plane.
static inline void write_word_bits(bit_planes p, size_t i, int k, int y, uint64_t m, unsigned char value) {
    unsigned char* bytes = key_mask + MASK_AT(k * PLANE_BITS, y);
    for (uint64_t left = m; left; left &= left - 1) bytes[__builtin_ctzll(left)] = value;
    set_plane_word(p.kind, i, plane_word(p.kind, i) & ~m);
}

// The free run of word f through the contiguous bits m, as bits; 0 when it
// reaches the word's first or last bit and may go on in the word beside
// (not when that side is closed: the frame's edge).
static inline uint64_t run_within_word(uint64_t f, uint64_t m, int closed_left, int closed_right) {
    uint64_t left_gaps = ~f & ((m & (0 - m)) - 1), right_gaps = ~f & ((~1ULL) << (63 - __builtin_clzll(m)));
    if ((!left_gaps && !closed_left) || (!right_gaps && !closed_right)) return 0;
    uint64_t below_right = right_gaps ? (right_gaps & (0 - right_gaps)) - 1 : ~0ULL;
    uint64_t above_left = left_gaps ? ~((2ULL << (63 - __builtin_clzll(left_gaps))) - 1) : ~0ULL;
    return below_right & above_left;
}

// Pixels in a run of contiguous bits.
static inline int run_length(uint64_t run) { return PLANE_BITS - __builtin_clzll(run) - __builtin_ctzll(run); }

// Rows a chain of runs may have to be taken without a fill.
#define CHAIN_ROWS 32

// Many small regions are a few runs, one below the other, within the columns
// of one plane word. If the free region whose first pixel in raster order
// starts `run` (word i of row y; so the region lies in rows y and below) is
// such a chain, each run touching only the one above and the one below, it
// is taken here and written if it has at most `limit` pixels; returns 1. A
// chain has far fewer pixels than a fill needs to fill its seed stack, so
// the fill would take all of it too. Otherwise returns 0 having changed
// nothing.
static int take_chain(bit_planes p, size_t i, int k, int y, uint64_t run, int limit, unsigned char value) {
    uint64_t chain[CHAIN_ROWS];
    const size_t stride = (size_t)p.stride;
    int rows = 0, count = 0;
    for (size_t at = i;; at += stride) {
        chain[rows++] = run;
        count += run_length(run);
        uint64_t below = y + rows < p.h ? free_word(p, at + stride) & run : 0;
        if (!below) break;
        uint64_t first = below >> __builtin_ctzll(below);
        if ((first & (first + 1)) || rows == CHAIN_ROWS) return 0;  // two runs below, or a long chain
        uint64_t next = run_within_word(free_word(p, at + stride), below, k == 0, k == p.stride - 1);
        if (!next || (free_word(p, at) & next & ~run)) return 0;  // wider than the word, or a second run above
        run = next;
    }
    for (int r = 0; r < rows; ++r) {
        size_t at = i + r * stride;
        set_plane_word(p.free, at, free_word(p, at) & ~chain[r]);
        if (count <= limit) write_word_bits(p, at, k, y + r, chain[r], value);
    }
    return 1;
}

// A fill at every free pixel in raster order. Such a pixel is the first of
// its free run (the pixels before it are taken or of the other kind). Most
// regions of a noisy mask are one run that touches no free pixel above or
// below: that is the whole region the fill would take, without a seed.
static void sweep_plane(bit_planes p, int limit, unsigned char value) {
    memcpy(p.free, p.kind, (size_t)p.stride * p.h * 8);
    for (int y = 0; y < p.h; ++y)
        for (int k = 0; k < p.stride; ++k) {
            size_t i = (size_t)y * p.stride + k;
            for (uint64_t f; (f = free_word(p, i)) != 0;) {
                int b = __builtin_ctzll(f);
                uint64_t gaps = ~f & ((~1ULL) << b);  // the columns after b that end the run
                if (gaps) {
                    int len = __builtin_ctzll(gaps) - b;
                    uint64_t run = bit_range(b, b + len);
                    uint64_t next_rows = (y > 0 ? free_word(p, i - p.stride) : 0) | (y < p.h - 1 ? free_word(p, i + p.stride) : 0);
                    if (!(next_rows & run)) {
                        set_plane_word(p.free, i, f & ~run);
                        if (len <= limit) write_word_bits(p, i, k, y, run, value);
                        continue;
                    }
                    if (take_chain(p, i, k, y, run, limit, value)) continue;
                }
                fill_on_bits(p, k * PLANE_BITS + b, y, limit, value);
            }
        }
}

// The keyed pixels of the frame as bits; 0 if a byte is neither 0 nor 1.
static int keyed_plane(bit_planes p) {
    for (int y = 0; y < p.h; ++y) {
        const unsigned char* row = key_mask + MASK_AT(0, y);
        for (int k = 0; k < p.stride; ++k) {
            int c = k * PLANE_BITS, n = p.w - c < PLANE_BITS ? p.w - c : PLANE_BITS;
            uint64_t bits = 0;
            int i = 0;
            for (; i + WORD_BYTES <= n; i += WORD_BYTES) {
                uint64_t v = load_word(row + c + i);
                uint64_t zeros = zero_bytes(v), ones = zero_bytes(v ^ BYTES_01);
                if ((zeros | ones) != BYTES_80) return 0;
                bits |= (uint64_t)pack_flags(ones) << i;
            }
            for (; i < n; ++i) {
                if (row[c + i] > 1) return 0;
                bits |= (uint64_t)row[c + i] << i;
            }
            set_plane_word(p.kind, (size_t)y * p.stride + k, bits);
        }
    }
    return 1;
}

// The kind plane turned to the other kind, within the frame's columns.
static void invert_plane(bit_planes p) {
    for (int y = 0; y < p.h; ++y)
        for (int k = 0; k < p.stride; ++k) {
            int c = k * PLANE_BITS, n = p.w - c < PLANE_BITS ? p.w - c : PLANE_BITS;
            size_t i = (size_t)y * p.stride + k;
            set_plane_word(p.kind, i, ~plane_word(p.kind, i) & bit_range(0, n));
        }
}

int sweep_grains_on_bits(int w, int h, int limit) {
    bit_planes p;
    p.w = w;
    p.h = h;
    p.stride = (w + PLANE_BITS - 1) / PLANE_BITS;
    size_t plane_entries = (size_t)p.stride * h * 2;  // 32-bit entries per plane
    // A fill lists its spans while it has at most `limit` pixels: at most
    // `limit` spans, and no more than a row holds in all rows.
    size_t most_spans = (size_t)(w + 1) / 2 * h;
    if (limit > 0 && (size_t)limit < most_spans) most_spans = (size_t)limit;
    if (2 * plane_entries + 2 * most_spans > PIXEL_LIST_ENTRIES) return 0;
    p.kind = (unsigned char*)pixel_list;
    p.free = (unsigned char*)(pixel_list + plane_entries);
    p.spans = pixel_list + 2 * plane_entries;
    if (!keyed_plane(p)) return 0;
    sweep_plane(p, limit, 0);
    // Kept regions are measured with the keyed grains already gone: those
    // left the keyed plane, so the kept plane is what the keyed plane is not.
    invert_plane(p);
    sweep_plane(p, limit, 1);
    return 1;
}
