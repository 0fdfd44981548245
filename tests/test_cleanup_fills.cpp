// The two region fills: regions, limits, bounds, marks and the full stack.
#include <algorithm>
#include <deque>
#include <random>

#include "tests/test_cleanup_masks.h"

using namespace cleanup_testing;

namespace {

class Fills : public CleanupTest {};

typedef int (*FillCall)(int x, int y, int w, int h, int value);
int measuring_fill_16(int x, int y, int w, int h, int value) { return fill_small_region(x, y, w, h, 16, value); }
int measuring_fill_999(int x, int y, int w, int h, int value) { return fill_small_region(x, y, w, h, 999, value); }

// Both fills, where a case holds for both.
struct NamedFill {
    const char* name;
    FillCall call;
};
const NamedFill both_fills[] = {{"fill_small_region", measuring_fill_16}, {"flood_fill", flood_fill}};
// Both, with a limit that the regions of these cases stay under.
const NamedFill large_fills[] = {{"fill_small_region", measuring_fill_999}, {"flood_fill", flood_fill}};

// The bytes of rows 0..rows-1 of both maps, whole rows.
struct Snapshot {
    std::vector<unsigned char> key, aux;
    static Snapshot take(int rows) {
        size_t n = (size_t)rows * MASK_ROW_BYTES;
        return {std::vector<unsigned char>(key_mask, key_mask + n), std::vector<unsigned char>(aux_map, aux_map + n)};
    }
    void restore() const {
        memcpy(key_mask, key.data(), key.size());
        memcpy(aux_map, aux.data(), aux.size());
    }
    bool operator==(const Snapshot& o) const { return key == o.key && aux == o.aux; }
};

// A plain breadth-first fill: the region is every side-connected pixel that
// holds the seed's value and is unmarked.
int reference_fill(bool measuring, int x, int y, int w, int h, int limit, unsigned char value) {
    if (aux(x, y)) return 0;
    unsigned char t = mask(x, y);
    std::vector<std::pair<int, int>> region;
    std::deque<std::pair<int, int>> queue{{x, y}};
    aux(x, y) = 1;
    while (!queue.empty()) {
        auto [px, py] = queue.front();
        queue.pop_front();
        region.push_back({px, py});
        const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (auto& s : steps) {
            int nx = px + s[0], ny = py + s[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || mask(nx, ny) != t || aux(nx, ny)) continue;
            aux(nx, ny) = 1;
            queue.push_back({nx, ny});
        }
    }
    if (measuring && (int)region.size() > limit) return 2;
    for (auto& p : region) mask(p.first, p.second) = value;
    return 0;
}

// The scan step by step, one byte at a time, with a stack of 50,000 seeds:
// the order in which a full stack cuts a scan short.
int stepwise_fill(bool measuring, int x, int y, int w, int h, int limit, unsigned char value, bool* filled_up = nullptr) {
    if (aux(x, y)) return 0;
    unsigned char t = mask(x, y);
    std::vector<seed_point> stack{{x, y}};
    std::vector<size_t> list;
    int count = 0;
    auto qualifies = [&](int px, int py) { return mask(px, py) == t && aux(px, py) == 0; };
    auto push = [&](int px, int py) {
        if (stack.size() < 50000) stack.push_back({px, py});
    };
    for (;;) {
        if (stack.size() == 50000) {
            if (filled_up) *filled_up = true;
            break;
        }
        seed_point s = stack.back();
        stack.pop_back();
        if (!aux(s.x, s.y)) {
            int sx = s.x;
            while (sx > 0 && qualifies(sx - 1, s.y)) --sx;
            bool above = false, below = false;
            for (int cx = sx; cx < w && qualifies(cx, s.y); ++cx) {
                aux(cx, s.y) = 1;
                if (measuring) {
                    if (++count <= limit) list.push_back(MASK_AT(cx, s.y));
                } else {
                    mask(cx, s.y) = value;
                }
                if (s.y > 0) {
                    bool q = qualifies(cx, s.y - 1);
                    if (q && !above) push(cx, s.y - 1);
                    above = q;
                }
                if (s.y < h - 1) {
                    bool q = qualifies(cx, s.y + 1);
                    if (q && !below) push(cx, s.y + 1);
                    below = q;
                }
            }
        }
        if (stack.empty()) break;
    }
    if (!measuring) return 0;
    if (count > limit) return 2;
    for (size_t p : list) key_mask[p] = value;
    return 0;
}

TEST_F(Fills, MarkedSeedChangesNothing) {
    for (const NamedFill& fill : both_fills) {
        SCOPED_TRACE(fill.name);
        for (unsigned char mark : {1, 2}) {
            fill_buffers(0, 0);
            draw(8, 6, 1, {"....", "...."}, 2, 2);
            aux(3, 2) = mark;
            Snapshot before = Snapshot::take(6);
            EXPECT_EQ(fill.call(3, 2, 8, 6, 1), 0);
            EXPECT_TRUE(Snapshot::take(6) == before);
        }
    }
}

TEST_F(Fills, SixteenPixelsAreFilledSeventeenAreNot) {
    struct Case {
        Picture shape;
        int result;
    } cases[] = {
        {{"....", "....", "....", "...."}, 0},     // 16 pixels
        {{"....", "....", "....", "....."}, 2},    // 17
        {{"........", "........", "#"}, 0},       // 16 in two rows
        {{".#######", ".#######", "........", "........", "......"}, 2},  // 24, reached round a bend
    };
    for (const Case& c : cases) {
        fill_buffers(0, 0);
        draw(12, 9, 1, c.shape, 2, 2);
        int pixels = count_mask(12, 9, 0);
        EXPECT_EQ(fill_small_region(2, 2, 12, 9, 16, 1), c.result) << pixels << " pixels";
        if (c.result == 0) {
            EXPECT_EQ(count_mask(12, 9, 0), 0);
        } else {
            // The mask is unchanged, the region marked, and measured only once.
            EXPECT_EQ(count_mask(12, 9, 0), pixels);
            Picture marks = read_aux(0, 0, 12, 9);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 12; ++x) EXPECT_EQ(marks[y][x] == '1', mask(x, y) == 0) << x << "," << y;
            Snapshot before = Snapshot::take(9);
            EXPECT_EQ(fill_small_region(4, 4, 12, 9, 16, 1), 0);
            EXPECT_TRUE(Snapshot::take(9) == before);
        }
    }
}

TEST_F(Fills, MeasuringListsTheFirstPixelsUpToTheLimit) {
    fill_buffers(0, 0);
    draw(12, 8, 1, {"......", "......", "......"}, 3, 2);  // 18 pixels
    pixel_list[16] = 0xFFFFFFFFu;
    EXPECT_EQ(fill_small_region(3, 2, 12, 8, 16, 0), 2);
    std::vector<uint32_t> listed(pixel_list, pixel_list + 16);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::unique(listed.begin(), listed.end()), listed.end());
    for (uint32_t p : listed) EXPECT_EQ(key_mask[p], 0) << p;
    EXPECT_EQ(pixel_list[16], 0xFFFFFFFFu);
}

TEST_F(Fills, CornersDoNotConnect) {
    for (const NamedFill& fill : both_fills) {
        SCOPED_TRACE(fill.name);
        fill_buffers(0, 0);
        draw(6, 6, 0, {"#.", ".#"}, 2, 2);
        EXPECT_EQ(fill.call(2, 2, 6, 6, 0), 0);
        EXPECT_EQ(read_aux(0, 0, 6, 6), (Picture{"000000", "000000", "001000", "000000", "000000", "000000"}));
        EXPECT_EQ(read_mask(0, 0, 6, 6)[3], "...#..");
    }
}

TEST_F(Fills, RegionsEndAtOtherValuesAndAtMarks) {
    // A kept field with a keyed wall and marks 1 and 2 across it: the fill
    // from the left keeps to the left part.
    Picture field = {"........", "...#....", "...#....", "...#....", "........", "........"};
    for (const NamedFill& fill : large_fills) {
        SCOPED_TRACE(fill.name);
        fill_buffers(0, 0);
        draw(8, 6, 0, field);
        aux(3, 0) = 2;
        aux(3, 4) = 1;
        aux(3, 5) = 2;
        EXPECT_EQ(fill.call(0, 2, 8, 6, 1), 0);
        EXPECT_EQ(read_mask(0, 0, 8, 6), (Picture{"###.....", "####....", "####....", "####....", "###.....", "###....."}));
        EXPECT_EQ(read_aux(0, 0, 8, 6), (Picture{"11120000", "11100000", "11100000", "11100000", "11110000", "11120000"}));
    }
}

TEST_F(Fills, NothingBeyondTheFrameIsReadOrWritten) {
    // The bytes right of the frame and below it hold the region's value and
    // no mark, so reading them would take them in.
    const int w = 13, h = 9;
    for (const NamedFill& fill : large_fills) {
        SCOPED_TRACE(fill.name);
        for (int seed_y : {0, h - 1}) {
            fill_buffers(0, 0);
            draw(w, h, 0, {"#####", "#...#", "#####"}, 4, 3);
            Snapshot before = Snapshot::take(MAX_FRAME_H);
            EXPECT_EQ(fill.call(w - 1, seed_y, w, h, 1), 0);
            // The frame except the enclosed three pixels is keyed now, each pixel marked once.
            EXPECT_EQ(count_mask(w, h, 0), 3);
            Snapshot after = Snapshot::take(MAX_FRAME_H);
            for (int y = 0; y < MAX_FRAME_H; ++y)
                for (int x = y < h ? w : 0; x < MASK_ROW_BYTES; ++x) {
                    size_t i = MASK_AT(x, y);
                    if (after.key[i] != before.key[i] || after.aux[i] != before.aux[i]) {
                        ADD_FAILURE() << "byte " << x << "," << y << " written";
                        y = MAX_FRAME_H;
                        break;
                    }
                }
        }
    }
}

TEST_F(Fills, PlainFillWithTheRegionsOwnValueOnlyMarks) {
    fill_buffers(0, 0);
    draw(10, 7, 1, {"..#", ".##", "....", "#"}, 2, 1);
    Picture before = read_mask(0, 0, 10, 7);
    EXPECT_EQ(flood_fill(2, 1, 10, 7, 0), 0);
    EXPECT_EQ(read_mask(0, 0, 10, 7), before);
    EXPECT_EQ(read_aux(0, 0, 10, 7),
              (Picture{"0000000000", "0011000000", "0010000000", "0011110000", "0000000000", "0000000000", "0000000000"}));
    // The keyed field around it, seeded at the corner, up to the edge.
    EXPECT_EQ(flood_fill(9, 6, 10, 7, 1), 0);
    EXPECT_EQ(read_mask(0, 0, 10, 7), before);
    EXPECT_EQ(read_aux(0, 0, 10, 7), (Picture(7, "1111111111")));
}

TEST_F(Fills, PlainFillTurnsAKeptRegionKeyed) {
    fill_buffers(0, 0);
    // Two kept areas split by a keyed line; the one at the frame's corner is filled.
    draw(9, 6, 0, {"....#....", "....#....", "...#.....", "..#......", ".#.......", "#........"});
    EXPECT_EQ(flood_fill(0, 0, 9, 6, 1), 0);
    EXPECT_EQ(read_mask(0, 0, 9, 6),
              (Picture{"#####....", "#####....", "####.....", "###......", "##.......", "#........"}));
}

// A grid of kept lines (every even row and column) leaves one seed per column
// on the stack for every row the scan goes down: the stack fills long before
// the region is taken.
void draw_grid() {
    fill_buffers(0, 0);
    for (int y = 0; y < MAX_FRAME_H; ++y)
        for (int x = 0; x < MAX_FRAME_W; ++x) mask(x, y) = (y % 2 == 0 || x % 2 == 0) ? 0 : 1;
}

int taken_pixels(int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += aux(x, y) != 0;
    return n;
}

TEST_F(Fills, AFullStackEndsTheScanWhereTheSeedOrderSays) {
    const int w = MAX_FRAME_W, h = MAX_FRAME_H;
    for (bool measuring : {true, false}) {
        SCOPED_TRACE(measuring ? "fill_small_region" : "flood_fill");
        draw_grid();
        Snapshot start = Snapshot::take(h);
        int result = measuring ? fill_small_region(0, 0, w, h, 999, 1) : flood_fill(0, 0, w, h, 1);
        Snapshot ours = Snapshot::take(h);
        start.restore();
        bool filled_up = false;
        int expected = stepwise_fill(measuring, 0, 0, w, h, 999, 1, &filled_up);
        EXPECT_TRUE(filled_up);
        EXPECT_EQ(result, expected);
        EXPECT_TRUE(Snapshot::take(h) == ours) << "the scan took other pixels than the step-by-step scan";

        // Cut short: far fewer pixels taken than the region holds, but at
        // least 25,000; a measured region is left as it was.
        const int grid_holes = (w / 2) * (h / 2), region = w * h - grid_holes;
        int taken = taken_pixels(w, h);
        EXPECT_GE(taken, 25000);
        EXPECT_LT(taken, region / 2);
        EXPECT_EQ(result, measuring ? 2 : 0);
        EXPECT_EQ(count_mask(w, h, 1), measuring ? grid_holes : grid_holes + taken);

        // The rest starts a region of its own, bounded by the marks.
        int y = h - 1, x = 0;
        EXPECT_EQ(aux(x, y), 0);
        int second = measuring ? fill_small_region(x, y, w, h, 999, 1) : flood_fill(x, y, w, h, 1);
        EXPECT_EQ(second, measuring ? 2 : 0);
        EXPECT_GT(taken_pixels(w, h), taken);
    }
}

// Random fields whose kept region needs more seeds than the stack holds.
TEST_F(Fills, AFullStackOnRandomMasks) {
    const int w = MAX_FRAME_W, h = MAX_FRAME_H;
    std::mt19937 rng(7);
    for (int kept_percent : {66, 80, 90}) {
        for (bool measuring : {true, false}) {
            SCOPED_TRACE(kept_percent);
            fill_buffers(0, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) mask(x, y) = (int)(rng() % 100) < kept_percent ? 0 : 1;
            mask(w / 2, h / 2) = 0;
            Snapshot start = Snapshot::take(h);
            int result = measuring ? fill_small_region(w / 2, h / 2, w, h, 999, 1) : flood_fill(w / 2, h / 2, w, h, 1);
            Snapshot ours = Snapshot::take(h);
            start.restore();
            bool filled_up = false;
            int expected = stepwise_fill(measuring, w / 2, h / 2, w, h, 999, 1, &filled_up);
            EXPECT_TRUE(filled_up);
            EXPECT_EQ(result, expected);
            EXPECT_TRUE(Snapshot::take(h) == ours) << "the scan took other pixels than the step-by-step scan";
        }
    }
}

TEST_F(Fills, RandomSeriesAgreeWithAPlainFill) {
    std::mt19937 rng(20261220);
    for (int round = 0; round < 300; ++round) {
        int w = 1 + rng() % 40, h = 1 + rng() % 40;
        int density = rng() % 100;
        fill_buffers(0, 0);
        // The frame, and bytes beyond it that look like region pixels.
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x < w + 10; ++x) {
                mask(x, y) = (int)(rng() % 100) < density ? 1 : (rng() % 50 == 0 ? 2 : 0);
                aux(x, y) = rng() % 30 == 0 ? (unsigned char)(1 + rng() % 2) : 0;
            }
        for (int call = 0; call < 12; ++call) {
            int x = rng() % w, y = rng() % h;
            bool measuring = rng() % 2;
            int limit = (int)(rng() % 40) - 2;
            unsigned char value = rng() % 3;
            Snapshot start = Snapshot::take(h + 1);
            int ours = measuring ? fill_small_region(x, y, w, h, limit, value) : flood_fill(x, y, w, h, value);
            Snapshot after = Snapshot::take(h + 1);
            start.restore();
            int expected = reference_fill(measuring, x, y, w, h, limit, value);
            ASSERT_EQ(ours, expected) << "round " << round << " call " << call;
            ASSERT_TRUE(Snapshot::take(h + 1) == after) << "round " << round << " call " << call;
        }
    }
}

}  // namespace
