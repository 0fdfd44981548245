// The two region fills: scanline fills over key_mask that connect side
// neighbours only, mark every pixel they take with 1 in aux_map and keep their
// seeds on a fixed stack. A series of fills between two clears of aux_map
// takes every pixel at most once.
//
// The scan is the classic one: take the newest seed, move left to the start of
// its run, walk right taking pixels, and push one seed for each run of free
// pixels met in the row above and in the row below, at the run's leftmost
// column within the walk; per column the seed above goes first. A push onto a
// full stack is dropped, and a full stack ends the scan. Because the stack can
// cut a scan short, the order of the seeds is part of the result and is kept
// exactly; the speed comes from testing eight bytes at a time, not from a
// different order.
#include "cleanup/cleanup.h"
#include "cleanup/mask_words.h"
#include "core/buffers.h"

// Columns c .. c + n - 1 (n <= 64) of a row that hold t in key and 0 in aux,
// as bits: bit i stands for column c + i.
static inline uint64_t free_columns(const unsigned char* key, const unsigned char* aux, unsigned char t,
                                    uint64_t t_bytes, int c, int n) {
    uint64_t bits = 0;
    int i = 0;
    for (; i + WORD_BYTES <= n; i += WORD_BYTES)
        bits |= (uint64_t)pack_flags(free_bytes(key + c + i, aux + c + i, t_bytes)) << i;
    for (; i < n; ++i) bits |= (uint64_t)(key[c + i] == t && aux[c + i] == 0) << i;
    return bits;
}

// First column at or right of x (up to w) that is not free.
static inline int end_of_free_run(const unsigned char* key, const unsigned char* aux, unsigned char t,
                                  uint64_t t_bytes, int x, int w) {
    for (; x + WORD_BYTES <= w; x += WORD_BYTES) {
        uint64_t taken = ~free_bytes(key + x, aux + x, t_bytes) & BYTES_80;
        if (taken) return x + first_flag(taken);
    }
    while (x < w && key[x] == t && aux[x] == 0) ++x;
    return x;
}

// Most runs of a noisy mask are a few pixels long: those without a call.
static inline void mark_run(unsigned char* p, unsigned char value, int len) {
    if (len > 16) {
        memset(p, value, (size_t)len);
    } else {
        for (int i = 0; i < len; ++i) p[i] = value;
    }
}

static inline void push_seed(seed_point* stack, int* depth, int x, int y) {
    if (*depth < SEED_STACK_CAPACITY) stack[(*depth)++] = seed_point{x, y};
}

// The seeds of one walk over columns sx .. ex - 1 of row y: one per run of free
// pixels in each neighbouring row, in column order, above before below.
static inline void push_neighbour_runs(seed_point* stack, int* depth, int sx, int ex, int y, int h, unsigned char t,
                                       uint64_t t_bytes) {
    int up = y > 0, down = y < h - 1;
    const unsigned char* key_up = key_mask + MASK_AT(0, y - up);
    const unsigned char* aux_up = aux_map + MASK_AT(0, y - up);
    const unsigned char* key_down = key_mask + MASK_AT(0, y + down);
    const unsigned char* aux_down = aux_map + MASK_AT(0, y + down);
    uint64_t run_up = 0, run_down = 0;  // the column left of the block was free
    for (int c = sx; c < ex; c += 64) {
        int n = ex - c < 64 ? ex - c : 64;
        uint64_t free_up = up ? free_columns(key_up, aux_up, t, t_bytes, c, n) : 0;
        uint64_t free_down = down ? free_columns(key_down, aux_down, t, t_bytes, c, n) : 0;
        uint64_t start_up = free_up & ~((free_up << 1) | run_up);
        uint64_t start_down = free_down & ~((free_down << 1) | run_down);
        run_up = free_up >> 63;
        run_down = free_down >> 63;
        for (uint64_t starts = start_up | start_down; starts; starts &= starts - 1) {
            int i = __builtin_ctzll(starts);
            if ((start_up >> i) & 1) push_seed(stack, depth, c + i, y - 1);
            if ((start_down >> i) & 1) push_seed(stack, depth, c + i, y + 1);
        }
    }
}

// The same seeds for a short walk, column by column.
static inline void push_neighbour_runs_short(seed_point* stack, int* depth, int sx, int ex, int y, int h, unsigned char t) {
    int up = y > 0, down = y < h - 1;
    const unsigned char* key_up = key_mask + MASK_AT(0, y - up);
    const unsigned char* aux_up = aux_map + MASK_AT(0, y - up);
    const unsigned char* key_down = key_mask + MASK_AT(0, y + down);
    const unsigned char* aux_down = aux_map + MASK_AT(0, y + down);
    int run_up = 0, run_down = 0;
    for (int c = sx; c < ex; ++c) {
        if (up) {
            int free = key_up[c] == t && !aux_up[c];
            if (free && !run_up) push_seed(stack, depth, c, y - 1);
            run_up = free;
        }
        if (down) {
            int free = key_down[c] == t && !aux_down[c];
            if (free && !run_down) push_seed(stack, depth, c, y + 1);
            run_down = free;
        }
    }
}

// Walks up to this long push their seeds column by column.
#define SHORT_WALK 16

// The scan shared by both fills. Measuring: count the region, note its first
// `limit` positions in pixel_list, write `value` only if the region is small.
// Otherwise: write `value` into every pixel taken.
template <int MEASURING>
static int scan_region(seed_point* stack, int x, int y, int w, int h, int limit, unsigned char value) {
    if (aux_map[MASK_AT(x, y)]) return 0;
    unsigned char t = key_mask[MASK_AT(x, y)];
    uint64_t t_bytes = t * BYTES_01;
    int depth = 0;
    int count = 0;
    uint32_t* list = pixel_list;
    push_seed(stack, &depth, x, y);
    while (depth < SEED_STACK_CAPACITY) {
        seed_point seed = stack[--depth];
        int sy = seed.y;
        unsigned char* key = key_mask + MASK_AT(0, sy);
        unsigned char* aux = aux_map + MASK_AT(0, sy);
        int sx = seed.x;
        if (!aux[sx]) {
            while (sx > 0 && key[sx - 1] == t && aux[sx - 1] == 0) --sx;
            int ex = end_of_free_run(key, aux, t, t_bytes, sx, w);
            int len = ex - sx;
            if (len > 0) {
                mark_run(aux + sx, 1, len);
                if (MEASURING) {
                    int room = count < limit ? limit - count : 0;
                    if (room > len) room = len;
                    uint32_t pos = (uint32_t)MASK_AT(sx, sy);
                    for (int i = 0; i < room; ++i) *list++ = pos + (uint32_t)i;
                    count += len;
                } else {
                    mark_run(key + sx, value, len);
                }
                if (len <= SHORT_WALK) push_neighbour_runs_short(stack, &depth, sx, ex, sy, h, t);
                else push_neighbour_runs(stack, &depth, sx, ex, sy, h, t, t_bytes);
            }
        }
        if (depth == 0) break;
    }
    if (!MEASURING) return 0;
    if (count > limit) return REGION_TOO_LARGE;
    for (int i = 0; i < count; ++i) key_mask[pixel_list[i]] = value;
    return 0;
}

int fill_small_region(int x, int y, int w, int h, int limit, int value) {
    return scan_region<1>(region_stack, x, y, w, h, limit, (unsigned char)value);
}

int flood_fill(int x, int y, int w, int h, int value) {
    return scan_region<0>(flood_stack, x, y, w, h, 0, (unsigned char)value);
}
