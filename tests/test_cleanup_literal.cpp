// Grain removal and edge rounding against their plain versions, byte for
// byte, on the masks that make them work hardest and on the frames and
// settings the message fuzzer tries.
#include <limits.h>

#include <string>
#include <vector>

#include "tests/cleanup_hostile_masks.h"
#include "tests/cleanup_reference.h"
#include "tests/test_cleanup_masks.h"

using namespace cleanup_testing;

namespace {

class LiteralStages : public CleanupTest {
protected:
    void load(const hostile::Mask& m, int w, int h) {
        fill_buffers(0, 0);
        for (int y = 0; y < h; ++y) memcpy(key_mask + MASK_AT(0, y), &m[(size_t)y * w], (size_t)w);
        core_state.frame_w = w;
        core_state.frame_h = h;
    }
    // Runs the module's stage and the plain one on the same mask; the number
    // of pixels where they differ (0 when they agree).
    template <typename Module, typename Plain>
    int differences(const hostile::Mask& m, int w, int h, Module module, Plain plain) {
        load(m, w, h);
        plain();
        std::vector<unsigned char> expected(key_mask, key_mask + MASK_BYTES);
        load(m, w, h);
        module();
        int differ = 0;
        for (size_t i = 0; i < MASK_BYTES; ++i) differ += key_mask[i] != expected[i];
        return differ;
    }
    int rounding_differences(const hostile::Mask& m, int w, int h, int s) {
        return differences(m, w, h, [&] { round_edges(w, h, s); }, [&] { literal::round_edges(w, h, s); });
    }
    int grain_differences(const hostile::Mask& m, int w, int h, int limit) {
        return differences(m, w, h, [&] { remove_grains(w, h, limit); }, [&] { literal::remove_grains(w, h, limit); });
    }
};

// Every hostile kind at a size where the plain stages take a moment, and the
// kinds whose outlines run far past what a trace holds also at a size where
// most of their traces run out of room.
struct Size {
    int w, h;
};
const Size small_frame{240, 180};
const Size large_frame{720, 480};
bool long_outlines(int kind) {
    return kind == hostile::COMB || kind == hostile::MAZE || kind == hostile::SPIRAL || kind == hostile::RAGGED_BAND ||
           kind == hostile::RINGS || kind == hostile::NOISE_35 || kind == hostile::CHECKER_2;
}

TEST_F(LiteralStages, RoundingOnHostileMasks) {
    for (int kind = 0; kind < hostile::KIND_COUNT; ++kind)
        for (int s : {1, 5, 20}) {
            hostile::Mask m = hostile::make(kind, small_frame.w, small_frame.h);
            EXPECT_EQ(rounding_differences(m, small_frame.w, small_frame.h, s), 0) << hostile::kind_name(kind) << ", strength " << s;
        }
}

TEST_F(LiteralStages, RoundingOnOutlinesTooLongToTrace) {
    for (int kind = 0; kind < hostile::KIND_COUNT; ++kind) {
        if (!long_outlines(kind)) continue;
        for (int s : {1, 20}) {
            hostile::Mask m = hostile::make(kind, large_frame.w, large_frame.h);
            EXPECT_EQ(rounding_differences(m, large_frame.w, large_frame.h, s), 0) << hostile::kind_name(kind) << ", strength " << s;
        }
    }
}

// Strengths past the track's range: chords whose ends lie further apart
// than the chord shapes kept for short ones, each walked point by point.
TEST_F(LiteralStages, RoundingWithChordsPastTheKeptShapes) {
    for (int kind : {(int)hostile::RINGS, (int)hostile::SPIRAL, (int)hostile::NOISE_80})
        for (int s : {25, 40, 100}) {
            hostile::Mask m = hostile::make(kind, small_frame.w, small_frame.h);
            EXPECT_EQ(rounding_differences(m, small_frame.w, small_frame.h, s), 0) << hostile::kind_name(kind) << ", strength " << s;
        }
}

TEST_F(LiteralStages, GrainsOnHostileMasks) {
    for (int kind = 0; kind < hostile::KIND_COUNT; ++kind)
        for (int limit : {1, 16, 999}) {
            hostile::Mask m = hostile::make(kind, large_frame.w, large_frame.h);
            EXPECT_EQ(grain_differences(m, large_frame.w, large_frame.h, limit), 0) << hostile::kind_name(kind) << ", limit " << limit;
        }
}

// At full size the plain sweeps' fills run into the full seed stack on the
// noisier kinds, and what a cut scan leaves starts regions of its own.
TEST_F(LiteralStages, GrainsWhereTheSeedStackFills) {
    const int w = 1920, h = 1080;
    for (int kind : {(int)hostile::NOISE_50, (int)hostile::NOISE_65, (int)hostile::NOISE_80})
        for (int limit : {1, 16}) {
            hostile::Mask m = hostile::make(kind, w, h);
            int cut_before = literal::scans_cut_short();
            EXPECT_EQ(grain_differences(m, w, h, limit), 0) << hostile::kind_name(kind) << ", limit " << limit;
            if (kind == hostile::NOISE_65) {
                EXPECT_GT(literal::scans_cut_short(), cut_before) << "limit " << limit;
            }
        }
}

// Frames one pixel wide or high, widths on both sides of 64 pixels, and
// limits from far below the track bar's range to far above it.
TEST_F(LiteralStages, GrainsOnNarrowFramesAndAnyLimit) {
    const int widths[] = {1, 2, 3, 63, 64, 65, 127, 128, 129, 200};
    const int heights[] = {1, 2, 3, 40};
    const int limits[] = {INT_MIN, -1, 0, 1, 2, 5, 16, 999, 25000, INT_MAX};
    const int kinds[] = {hostile::NOISE_20, hostile::NOISE_50, hostile::NOISE_65, hostile::CHECKER_2, hostile::COMB};
    int round = 0;
    for (int w : widths)
        for (int h : heights)
            for (int kind : kinds) {
                int limit = limits[round++ % (sizeof limits / sizeof *limits)];
                hostile::Mask m = hostile::make(kind, w, h, (uint64_t)round);
                EXPECT_EQ(grain_differences(m, w, h, limit), 0)
                    << w << " x " << h << ", " << hostile::kind_name(kind) << ", limit " << limit;
            }
}

// A keyed block 2 x n in a kept field loses its corners to the diagonal pass
// (but those in the frame's last column) and measures 2n - 4: with that limit
// it goes, with one less it stays. The blocks end on either side of the
// 64-pixel steps and at the frame's edge.
TEST_F(LiteralStages, GrainRegionsOfTheLimitAndOneMore) {
    const int w = 200, h = 12;
    struct Block {
        int x, n;
    } blocks[] = {{60, 4}, {40, 40}, {30, 34}, {62, 3}, {100, 29}, {165, 35}, {1, 70}};
    for (Block b : blocks) {
        hostile::Mask m((size_t)w * h, 0);
        for (int y = 5; y < 7; ++y)
            for (int x = b.x; x < b.x + b.n && x < w; ++x) m[(size_t)y * w + x] = 1;
        int size = 2 * b.n - (b.x + b.n == w ? 2 : 4);
        std::vector<unsigned char> at[2];
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(grain_differences(m, w, h, size - i), 0) << "block at " << b.x << " of " << b.n << ", limit " << size - i;
            at[i].assign(key_mask, key_mask + MASK_BYTES);
        }
        EXPECT_NE(at[0], at[1]) << "block at " << b.x << " of " << b.n << ": the limit made no difference";
    }
}

// The stage's input is 0 and 1, but other bytes are taken as the plain stage takes them.
TEST_F(LiteralStages, GrainsOnBytesOtherThanZeroAndOne) {
    const int w = 130, h = 50;
    hostile::Mask m = hostile::make(hostile::NOISE_35, w, h);
    hostile::Random r{3};
    for (auto& b : m)
        if (r.next() % 9 == 0) b = (unsigned char)(2 + r.next() % 254);
    for (int limit : {1, 16, 999}) EXPECT_EQ(grain_differences(m, w, h, limit), 0) << "limit " << limit;
}

// Grain removal then rounding, as the pipeline runs them.
TEST_F(LiteralStages, GrainsThenRounding) {
    const int w = small_frame.w, h = small_frame.h;
    for (int kind = 0; kind < hostile::KIND_COUNT; ++kind) {
        hostile::Mask m = hostile::make(kind, w, h, 7);
        int differ = differences(
            m, w, h, [&] { remove_grains(w, h, 16), round_edges(w, h, 5); },
            [&] { literal::remove_grains(w, h, 16), literal::round_edges(w, h, 5); });
        EXPECT_EQ(differ, 0) << hostile::kind_name(kind);
    }
}

// The frames of the message fuzzer: its sizes, its four image patterns (one
// colour, two halves, blocks of three colours, random pixels of three
// colours) with one of the colours keyed, and the settings it reaches,
// in and far out of the track bars' ranges.
hostile::Mask fuzz_frame(int w, int h, unsigned pattern, int keyed_color) {
    hostile::Mask m((size_t)w * h);
    uint32_t state = 0x9e3779b9u ^ (uint32_t)(w * 2654435761u) ^ (uint32_t)h ^ (pattern << 24);
    int block = 1 + (int)(pattern >> 2) % 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int color;
            switch (pattern % 4) {
            case 0: color = 0; break;
            case 1: color = x * 2 < w ? 0 : 1; break;
            case 2: color = ((x / block) * 7 + (y / block) * 13) % 3; break;
            default:
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                color = (int)(state % 3);
                break;
            }
            m[(size_t)y * w + x] = color == keyed_color;
        }
    return m;
}

TEST_F(LiteralStages, FuzzerFramesAndSettings) {
    const int sides[] = {1, 2, 3, 4, 5, 7, 8, 11, 12, 16, 17, 21, 23, 32, 33, 40, 64};
    const int strengths[] = {INT_MIN, -1000000, -3, -1, 0, 1, 2, 5, 20, 21, 1000, INT_MAX};
    const int limits[] = {INT_MIN, -1, 0, 1, 16, 999, 1000, INT_MAX};
    int round = 0;
    for (int w : sides)
        for (int h : sides) {
            unsigned pattern = (unsigned)(w * 31 + h * 7) & 0xff;
            for (int keyed = 0; keyed < 3; ++keyed, ++round) {
                hostile::Mask m = fuzz_frame(w, h, pattern + (unsigned)keyed, keyed);
                int s = strengths[round % (sizeof strengths / sizeof *strengths)];
                int limit = limits[round % (sizeof limits / sizeof *limits)];
                ASSERT_EQ(rounding_differences(m, w, h, s), 0) << w << " x " << h << ", pattern " << pattern << ", strength " << s;
                ASSERT_EQ(grain_differences(m, w, h, limit), 0) << w << " x " << h << ", pattern " << pattern << ", limit " << limit;
            }
        }
    // The largest frames it sends, with the block and random patterns.
    for (Size size : {Size{2048, 3}, Size{1024, 1024}, Size{2047, 40}})
        for (unsigned pattern : {6u, 11u}) {
            hostile::Mask m = fuzz_frame(size.w, size.h, pattern, 0);
            EXPECT_EQ(rounding_differences(m, size.w, size.h, 5), 0) << size.w << " x " << size.h << ", pattern " << pattern;
            EXPECT_EQ(grain_differences(m, size.w, size.h, 16), 0) << size.w << " x " << size.h << ", pattern " << pattern;
        }
}

}  // namespace

// A host whose largest frame is wider than 2048 and not a power of two: rows
// lie 4096 bytes apart, and a frame of the largest size keeps every record of
// the remembered walks within pixel_list, down to the last row.
class WideHostLiteralStages : public LiteralStages {
protected:
    void SetUp() override {
        HostTest::SetUp();
        h().largest_w = 3000;
        h().largest_h = 1100;
        h().start();
    }
};

TEST_F(WideHostLiteralStages, RoundingOnTheLargestFrame) {
    ASSERT_EQ(MAX_FRAME_W, 3000);
    ASSERT_EQ(MASK_ROW_BYTES, 4096);
    for (int kind : {(int)hostile::MAZE, (int)hostile::RAGGED_BAND}) {
        hostile::Mask m = hostile::make(kind, 3000, 1100);
        EXPECT_EQ(rounding_differences(m, 3000, 1100, 5), 0) << hostile::kind_name(kind);
    }
}

// The largest frame of that host, noisy enough for full seed stacks; with the
// largest limit, the list of a fill's pixels to write would not fit beside
// the bit planes, and the sweeps go pixel by pixel.
TEST_F(WideHostLiteralStages, GrainsOnTheLargestFrame) {
    const int w = 3000, h = 1100;
    for (int kind : {(int)hostile::NOISE_65, (int)hostile::CHECKER_1})
        for (int limit : {16, INT_MAX}) {
            hostile::Mask m = hostile::make(kind, w, h);
            EXPECT_EQ(grain_differences(m, w, h, limit), 0) << hostile::kind_name(kind) << ", limit " << limit;
        }
}
