// The key mask against the keying rule evaluated pixel by pixel: the highest
// enabled table whose rectangle covers the pixel governs it (table 0 where
// none does), and the pixel is keyed when that table's bit is set in its
// colour's entry. Random sets of rectangles of every awkward kind, on frames
// of several shapes; the mask is read from the host's frame as a matte.
#include <stdint.h>

#include <algorithm>
#include <random>

#include "core/geometry.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/support.h"

using namespace testing_support;

namespace {

struct Placed {
    int table;
    table_rect r;
};

// The rule, with 64-bit comparisons so that no rectangle can overflow it.
int governing_table(const std::vector<Placed>& enabled, int x, int y) {
    int t = 0;
    for (const Placed& p : enabled)
        if ((int64_t)p.r.top <= y && y <= (int64_t)p.r.bottom && (int64_t)p.r.left <= x && x <= (int64_t)p.r.right)
            t = p.table > t ? p.table : t;
    return t;
}

// A rectangle of one of the kinds that break row-span logic.
table_rect random_rect(std::mt19937& rng, int w, int h) {
    auto in = [&](int n) { return (int)(rng() % (unsigned)n); };
    auto around = [&](int n) { return in(n + 6) - 3; };  // a little past either edge
    int top = around(h), left = around(w);
    int bottom = top + in(h + 2), right = left + in(w + 2);
    switch (in(9)) {
        case 0: return {top, bottom, left, right};                   // anywhere, often clipped
        case 1: return {top, bottom, left, w - 1 + in(200)};         // reaching the right edge or past it
        case 2: return {top, top, left, left};                       // one pixel
        case 3: return {bottom, top - 1, left, right};               // inverted rows
        case 4: return {top, bottom, right, left - 1};               // inverted columns
        case 5: return {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}; // the whole 32-bit plane
        case 6: return {top, bottom, INT32_MIN, right};              // open to the left
        case 7: return {h + in(50), h + 60, w + in(50), INT32_MAX};  // far outside
        default: return {INT32_MIN, top, left, INT32_MAX};           // open above and to the right
    }
}

class KeyRule : public HostTest {
protected:
    // Mask type 3 paints keyed pixels in colour 1 and kept ones in colour 2.
    void SetUp() override {
        HostTest::SetUp();
        h().set_track(TRACK_MASK_TYPE, 3);
        h().set_track(TRACK_MASK_COLOR1, 7);
        h().set_track(TRACK_MASK_COLOR2, 0);
    }
    void enable(const std::vector<Placed>& set) {
        for (int t = 1; t <= 7; ++t) h().set_check(CHECK_TABLE1 + t - 1, 0);
        for (const Placed& p : set) {
            h().set_check(CHECK_TABLE1 + p.table - 1, 1);
            *table_rect_of(p.table) = p.r;
        }
    }
    // Compares frame 0's output with the rule; reports the first pixel that differs.
    void expect_rule(const std::vector<Placed>& set, const std::string& what) {
        const host::Frame& in = h().timeline[0];
        host::Frame out = h().process(0);
        PIXEL_YC keyed = host::rgb_to_yc(rgb(255, 255, 255)), kept = host::rgb_to_yc(rgb(0, 0, 0));
        std::vector<PIXEL> row((size_t)in.w);
        for (int y = 0; y < in.h; ++y) {
            host::yc_to_rgb_row(row.data(), &in.pixels[(size_t)in.pitch * y], in.w);
            for (int x = 0; x < in.w; ++x) {
                const PIXEL& p = row[(size_t)x];
                unsigned char entry = color_table[(unsigned)p.b << 16 | (unsigned)p.g << 8 | p.r];
                int t = governing_table(set, x, y);
                bool expect = (entry >> t) & 1;
                PIXEL_YC got = out.at(x, y);
                ASSERT_TRUE(same_yc(got, expect ? keyed : kept))
                    << what << ": pixel " << x << "," << y << " governed by table " << t << " should be "
                    << (expect ? "keyed" : "kept");
            }
        }
    }
    // Every colour entry a random byte, so each table keys about half the colours.
    void random_table(std::mt19937& rng) {
        for (int i = 0; i < 1 << 24; ++i) color_table[i] = (unsigned char)(rng() >> 24);
    }
};

// The case that went wrong: a rectangle reaching the right edge and a
// narrower one on the same rows.
TEST_F(KeyRule, RectanglesSharingRowsWithOneAtTheRightEdge) {
    h().add_frame(frame_of(12, 10, [](int x, int y) { return rgb(x * 20, y * 25, 90); }));
    h().start();
    std::mt19937 rng(12);
    random_table(rng);
    std::vector<Placed> set = {{1, {0, 3, 9, 100}}, {2, {1, 6, 1, 6}}};
    enable(set);
    expect_rule(set, "tables 1 and 2");
    set.push_back({5, {3, 8, 4, 10}});
    enable(set);
    expect_rule(set, "tables 1, 2 and 5");
}

struct Shape {
    int w, h, sets;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.w << "x" << s.h << ", " << s.sets << " sets"; }

class RandomRectangles : public KeyRule, public ::testing::WithParamInterface<Shape> {};

TEST_P(RandomRectangles, KeyAsTheRuleSays) {
    const Shape s = GetParam();
    std::mt19937 rng((unsigned)(s.w * 4099 + s.h));
    // a host whose largest frame holds the shape, as the editor's settings would
    h().largest_w = std::max(h().largest_w, s.w);
    h().largest_h = std::max(h().largest_h, s.h);
    h().add_frame(frame_of(s.w, s.h, [](int x, int y) { return rgb(x * 7 + y, y * 13 + x / 3, x ^ y); }));
    h().start();
    ASSERT_GE(MAX_FRAME_W, s.w);
    ASSERT_GE(MAX_FRAME_H, s.h);
    random_table(rng);
    for (int i = 0; i < s.sets; ++i) {
        std::vector<Placed> set;
        for (int t = 1; t <= 7; ++t)
            if (rng() % 3) set.push_back({t, random_rect(rng, s.w, s.h)});
        enable(set);
        expect_rule(set, "set " + std::to_string(i));
        if (HasFatalFailure()) {
            for (const Placed& p : set)
                ADD_FAILURE() << "table " << p.table << " rows " << p.r.top << ".." << p.r.bottom << " columns "
                              << p.r.left << ".." << p.r.right;
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, RandomRectangles,
                         ::testing::Values(Shape{1, 1, 40}, Shape{12, 10, 300}, Shape{37, 23, 200}, Shape{256, 3, 60},
                                           Shape{3, 200, 60}, Shape{640, 360, 8}, Shape{3840, 2160, 2},
                                           Shape{4096, 24, 20}, Shape{24, 4096, 20}),
                         [](const ::testing::TestParamInfo<Shape>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
