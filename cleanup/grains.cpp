// Grain removal: a diagonal filter against single pixels and thin lines, then
// two sweeps that delete every side-connected region of at most `limit`
// pixels, keyed grains first and kept specks second.
#include "cleanup/cleanup.h"
#include "cleanup/mask_words.h"
#include "cleanup/grain_bits.h"
#include "core/bands.h"
#include "core/buffers.h"

// 0x01 in every byte that is exactly 1 (keyed); any other byte counts as kept.
static inline uint64_t keyed_bytes(const unsigned char* p) { return zero_bytes(load_word(p) ^ BYTES_01) >> 7; }

static inline int flips(const unsigned char* up, const unsigned char* row, const unsigned char* down, int x) {
    int v = row[x] == 1;
    int others = ((up[x - 1] == 1) != v) + ((up[x + 1] == 1) != v) + ((down[x - 1] == 1) != v) + ((down[x + 1] == 1) != v);
    return others >= 3;
}

// A pixel flips when at least three of its four diagonal neighbours are of the
// other kind. The pixels of the outer rows and columns have at most two
// diagonal neighbours in the frame and never flip, so only the inner ones are
// looked at. All decisions are taken first, on the mask as it stands, and the
// flips applied afterwards.
//
// The decisions are taken in row bands on the host's threads, eight pixels
// (columns x .. x + 7, x = 1, 9, 17, ...) to a flip word: FLIP_FLAG in byte i
// when column x + i flips. Row y's flip words lie in pixel_list from entry
// y * w on, two entries each; a row has at most w / 8 + 1 of them, so every
// band writes only its own rows' part. The flips are applied afterwards, a
// word at a time.
struct flip_job {
    int w, h;
};

#define FLIP_FLAG 0x08
// A row's flip words: columns 1 .. w - 2, eight to a word.
static inline int flip_words(int w) { return (w - 2 + WORD_BYTES - 1) / WORD_BYTES; }
static inline unsigned char* flip_row(int w, int y) { return (unsigned char*)(pixel_list + (size_t)w * y); }

static inline uint64_t flip_word_at(const unsigned char* row, int j) {
    uint64_t v;
    memcpy(&v, row + sizeof v * j, sizeof v);
    return v;
}

static void decide_flips(int from, int to, void* arg) {
    const flip_job* job = (const flip_job*)arg;
    const int w = job->w, h = job->h;
    for (int y = from > 1 ? from : 1; y < to && y < h - 1; ++y) {
        const unsigned char* up = key_mask + MASK_AT(0, y - 1);
        const unsigned char* row = key_mask + MASK_AT(0, y);
        const unsigned char* down = key_mask + MASK_AT(0, y + 1);
        unsigned char* out = flip_row(w, y);
        int x = 1;
        // Eight pixels at a time while their neighbours x - 1 .. x + 8 lie in the frame.
        for (; x + WORD_BYTES < w; x += WORD_BYTES, out += sizeof(uint64_t)) {
            uint64_t v = keyed_bytes(row + x);
            uint64_t others = (keyed_bytes(up + x - 1) ^ v) + (keyed_bytes(up + x + 1) ^ v) +
                              (keyed_bytes(down + x - 1) ^ v) + (keyed_bytes(down + x + 1) ^ v);
            // Each byte counts 0..4; adding 5 sets bit 3 exactly for counts of 3 and 4.
            uint64_t hits = (others + 5 * BYTES_01) & (FLIP_FLAG * BYTES_01);
            memcpy(out, &hits, sizeof hits);
        }
        if (x < w - 1) {
            uint64_t hits = 0;
            for (int i = 0; x + i < w - 1; ++i)
                if (flips(up, row, down, x + i)) hits |= (uint64_t)FLIP_FLAG << (8 * i);
            memcpy(out, &hits, sizeof hits);
        }
    }
}

void diagonal_flip_pass(int w, int h) {
    if (w < 3 || h < 3) return;  // no inner pixel
    flip_job job = {w, h};
    run_in_bands(h, decide_flips, &job);
    for (int y = 1; y < h - 1; ++y) {
        unsigned char* row = key_mask + MASK_AT(0, y);
        const unsigned char* words = flip_row(w, y);
        int j = 0, x = 1;
        for (; x + WORD_BYTES < w; ++j, x += WORD_BYTES) {
            // A flipped byte 1 becomes 0, any other 1.
            uint64_t flipped = (flip_word_at(words, j) / FLIP_FLAG) * 0xFF;
            uint64_t v = load_word(row + x);
            store_word(row + x, (v & ~flipped) | ((keyed_bytes(row + x) ^ BYTES_01) & flipped));
        }
        if (x < w - 1) {
            uint64_t hits = flip_word_at(words, j);
            for (int i = 0; x + i < w - 1; ++i)
                if ((hits >> (8 * i)) & FLIP_FLAG) row[x + i] = row[x + i] == 1 ? 0 : 1;
        }
    }
}

// Starts a measuring fill at every pixel of the wanted kind that no earlier
// fill of the sweep took; regions of at most `limit` pixels change kind.
static void sweep_regions(int w, int h, int limit, int keyed) {
    unsigned char new_value = keyed ? 0 : 1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = key_mask + MASK_AT(0, y);
        const unsigned char* marks = aux_map + MASK_AT(0, y);
        int x = 0;
        while (x < w) {
            if (x + WORD_BYTES <= w) {
                uint64_t key = load_word(row + x);
                uint64_t wanted = (keyed ? nonzero_bytes(key) : zero_bytes(key)) & zero_bytes(load_word(marks + x));
                if (!wanted) {
                    x += WORD_BYTES;
                    continue;
                }
                x += first_flag(wanted);
            } else if (marks[x] || (row[x] != 0) != keyed) {
                ++x;
                continue;
            }
            fill_small_region(x, y, w, h, limit, new_value);
            ++x;
        }
    }
}

// The sweeps run on bit planes (sweep_grains_on_bits), which gives the same
// mask; pixel by pixel, with the plain fills, only where that cannot take the
// mask (a byte other than 0 and 1, or a limit whose list would not fit). Either way
// aux_map's marks are scratch: every later stage that uses aux_map clears it
// first, and nothing reads it after the clean-up.
void remove_grains(int w, int h, int limit) {
    diagonal_flip_pass(w, h);
    // Every region has at least one pixel: no limit below 1 removes one.
    if (limit < 1 || sweep_grains_on_bits(w, h, limit)) return;
    clear_mask_rows(aux_map, h);
    sweep_regions(w, h, limit, 1);
    // Kept regions are measured with the keyed grains already gone, so a
    // filled hole counts towards the region around it.
    clear_mask_rows(aux_map, h);
    sweep_regions(w, h, limit, 0);
}
