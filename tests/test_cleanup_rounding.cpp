// Edge rounding: gap closing, outline tracing, the chords, the whole stage and
// the line walk the chords are drawn with.
#include <algorithm>
#include <functional>
#include <random>

#include "cleanup/outline_store.h"
#include "tests/cleanup_reference.h"
#include "tests/test_cleanup_masks.h"

using namespace cleanup_testing;

namespace {

class Rounding : public CleanupTest {
protected:
    // A keyed frame of w x h with the picture at (ox, oy); the frame size as
    // the pipeline publishes it, which bounds the chords.
    void frame(int w, int h, const Picture& picture, int ox, int oy, unsigned char background = 1) {
        fill_buffers(0, 0);
        draw(w, h, background, picture, ox, oy);
        core_state.frame_w = w;
        core_state.frame_h = h;
    }
};

// A kept rectangle of w x h, optionally with pixels of it keyed.
Picture rectangle(int w, int h, std::initializer_list<std::pair<int, int>> keyed = {}) {
    Picture p(h, std::string(w, '.'));
    for (auto& k : keyed) p[k.second][k.first] = '#';
    return p;
}

// A picture of w x h keyed pixels with the listed rows of kept columns:
// {row, first, last}.
struct KeptRun {
    int row, first, last;
};
Picture kept_runs(int w, int h, std::initializer_list<KeptRun> runs) {
    Picture p(h, std::string(w, '#'));
    for (const KeptRun& r : runs)
        for (int x = r.first; x <= r.last; ++x) p[r.row][x] = '.';
    return p;
}

// Shapes sit at (OX, OY) of a keyed W x H frame.
const int W = 24, H = 20, OX = 6, OY = 5;

Picture shape_area(int w, int h) { return read_mask(OX, OY, w, h); }

TEST_F(Rounding, CloseGapsKeysPixelsSqueezedBetweenKeyedOnes) {
    // (1, 1) goes only because (0, 1), left of it, went just before.
    frame(W, H, {"#.#", "..#", "#.#", "###"}, OX, OY);
    close_gaps(W, H);
    EXPECT_EQ(shape_area(3, 4), (Picture{"###", "###", "###", "###"}));

    // A thin kept line goes, a line two pixels thick stays.
    frame(W, H, {"######", "#....#", "######", "#....#", "#....#", "######"}, OX, OY);
    close_gaps(W, H);
    EXPECT_EQ(shape_area(6, 6), (Picture{"######", "######", "######", "#....#", "#....#", "######"}));
}

TEST_F(Rounding, CloseGapsLeavesTheOuterRowsAndColumns) {
    // Kept pixels between keyed ones all along the frame's border.
    const int w = 9, h = 7;
    fill_buffers(0, 0);
    draw(w, h, 1);
    for (int x = 1; x < w - 1; x += 2) mask(x, 0) = mask(x, h - 1) = 0;
    for (int y = 1; y < h - 1; y += 2) mask(0, y) = mask(w - 1, y) = 0;
    Picture before = read_mask(0, 0, w, h);
    close_gaps(w, h);
    EXPECT_EQ(read_mask(0, 0, w, h), before);
}

TEST_F(Rounding, TraceFollowsTheOutline) {
    // Each kept outline traced by the plain walk and by the module's, on a
    // fresh store: the same result, and the same points when it closes.
    std::vector<literal::Point> points(CONTOUR_CAPACITY);
    auto trace = [&](int x, int y, int w, int h, int capacity) {
        int n = literal::trace_contour(points.data(), capacity, x, y, w, h, 0);
        outline_store_reset(w);
        EXPECT_EQ(trace_outline(x, y, w, h, 0, capacity), n) << "from " << x << "," << y << ", capacity " << capacity;
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(contour_points[i].x == points[i].x && contour_points[i].y == points[i].y) << "point " << i;
        return n;
    };
    // A Λ started at its apex: down the left arm and back; the right arm is never visited.
    frame(W, H, {"###.###", "##.#.##", "#.###.#", ".#####."}, OX, OY);
    ASSERT_EQ(trace(OX + 3, OY, W, H, CONTOUR_CAPACITY), 7);
    const int expected[7][2] = {{3, 0}, {2, 1}, {1, 2}, {0, 3}, {1, 2}, {2, 1}, {3, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(points[i].x, OX + expected[i][0]) << i;
        EXPECT_EQ(points[i].y, OY + expected[i][1]) << i;
    }
    // A pixel without neighbours of its kind.
    frame(W, H, {"###", "#.#", "###"}, OX, OY);
    EXPECT_EQ(trace(OX + 1, OY + 1, W, H, CONTOUR_CAPACITY), 1);
    EXPECT_EQ(points[0].x, OX + 1);
    // A 3 x 3 block's outline has 8 pixels: closed it holds 9 points, so 8 is too few.
    frame(W, H, rectangle(3, 3), OX, OY);
    EXPECT_EQ(trace(OX, OY, W, H, 9), 9);
    EXPECT_EQ(trace(OX, OY, W, H, 8), TRACE_OUT_OF_ROOM);
    // The frame's edge bounds the outline like pixels of the other kind.
    frame(3, 2, {}, 0, 0, 0);
    EXPECT_EQ(trace(0, 0, 3, 2, CONTOUR_CAPACITY), 7);
}

TEST_F(Rounding, SmallBlocks) {
    // A 4 x 4 block's outline (13 points) is too short to be redrawn; a 5 x 5
    // one (17) loses its outer layer, and the whole stage cuts the corners of what is left.
    frame(W, H, rectangle(4, 4), OX, OY);
    smooth_contours(W, H, 1);
    EXPECT_EQ(shape_area(4, 4), rectangle(4, 4));

    frame(W, H, rectangle(5, 5), OX, OY);
    smooth_contours(W, H, 1);
    EXPECT_EQ(shape_area(5, 5), kept_runs(5, 5, {{1, 1, 3}, {2, 1, 3}, {3, 1, 3}}));
    frame(W, H, rectangle(5, 5), OX, OY);
    round_edges(W, H, 1);
    EXPECT_EQ(shape_area(5, 5), kept_runs(5, 5, {{1, 2, 2}, {2, 1, 3}, {3, 2, 2}}));
}

TEST_F(Rounding, TenByEightRectangle) {
    const Picture inner = kept_runs(10, 8, {{1, 1, 8}, {2, 1, 8}, {3, 1, 8}, {4, 1, 8}, {5, 1, 8}, {6, 1, 8}});
    const Picture inner_cut = kept_runs(10, 8, {{1, 2, 7}, {2, 1, 8}, {3, 1, 8}, {4, 1, 8}, {5, 1, 8}, {6, 2, 7}});
    // Three corners cut; the top-left one, where the outline starts and ends, is not.
    const Picture strength5 = kept_runs(10, 8, {{1, 1, 6}, {2, 1, 7}, {3, 1, 8}, {4, 1, 8}, {5, 2, 7}, {6, 3, 6}});
    struct Case {
        int s;
        Picture smoothed;
    } cases[] = {{1, inner}, {2, inner}, {5, strength5}};
    for (const Case& c : cases) {
        frame(W, H, rectangle(10, 8), OX, OY);
        smooth_contours(W, H, c.s);
        EXPECT_EQ(shape_area(10, 8), c.smoothed) << "strength " << c.s;
        // The rest of the frame stays keyed.
        int kept_in_shape = 0;
        for (auto& row : c.smoothed) kept_in_shape += (int)std::count(row.begin(), row.end(), '.');
        EXPECT_EQ(count_mask(W, H, 0), kept_in_shape);
    }
    for (int s : {1, 2}) {
        frame(W, H, rectangle(10, 8), OX, OY);
        round_edges(W, H, s);
        EXPECT_EQ(shape_area(10, 8), inner_cut) << "strength " << s;
    }
}

TEST_F(Rounding, NotchesAreFilledBeforeRounding) {
    for (int s = 1; s <= 5; ++s) {
        frame(W, H, rectangle(10, 8), OX, OY);
        round_edges(W, H, s);
        Picture plain = read_mask(0, 0, W, H);
        frame(W, H, rectangle(10, 8, {{4, 0}}), OX, OY);
        round_edges(W, H, s);
        EXPECT_EQ(read_mask(0, 0, W, H), plain) << "strength " << s;
    }
}

TEST_F(Rounding, HolesAreRoundedToo) {
    // A 14 x 12 rectangle with a keyed 5 x 3 hole at columns 4..8, rows 4..6,
    // in which (6, 4) is kept: strength 1 leaves that pixel, strength 2 keys it.
    Picture shape = rectangle(14, 12);
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 8; ++x) shape[y][x] = '#';
    shape[4][6] = '.';
    for (int s : {1, 2}) {
        frame(W, H, shape, 4, 4);
        smooth_contours(W, H, s);
        Picture around_hole = read_mask(4 + 3, 4 + 3, 7, 5);
        Picture expected = {".......", ".#####.", ".#####.", ".#####.", "......."};
        if (s == 1) expected[1][3] = '.';
        EXPECT_EQ(around_hole, expected) << "strength " << s;
    }
}

TEST_F(Rounding, WholeFrameKept) {
    const int w = 16, h = 14;
    for (int s : {1, 2, 4}) {
        frame(w, h, {}, 0, 0, 0);
        smooth_contours(w, h, s);
        Picture expected(h, std::string(w, '.'));
        if (s == 4) expected[1][1] = expected[1][14] = expected[12][1] = expected[12][14] = '#';
        EXPECT_EQ(read_mask(0, 0, w, h), expected) << "strength " << s;
        frame(w, h, {}, 0, 0, 0);
        round_edges(w, h, s);
        EXPECT_EQ(count_mask(w, h, 1), 0) << "strength " << s;
    }
}

TEST_F(Rounding, ChordsNeverWriteTheOuterRowsAndColumns) {
    // A kept block against the frame's left edge keeps column 0; one against the
    // top and right edges keeps those.
    for (int s : {1, 3, 5, 20}) {
        frame(W, H, rectangle(9, 7), 0, 6);
        round_edges(W, H, s);
        for (int y = 6; y < 13; ++y) EXPECT_EQ(mask(0, y), 0) << "strength " << s << " row " << y;
        frame(W, H, rectangle(9, 7), W - 9, 0);
        round_edges(W, H, s);
        for (int x = W - 9; x < W; ++x) EXPECT_EQ(mask(x, 0), 0) << "strength " << s << " column " << x;
        for (int y = 0; y < 7; ++y) EXPECT_EQ(mask(W - 1, y), 0) << "strength " << s << " row " << y;
    }
}

TEST_F(Rounding, OnlyTheFrameIsTouched) {
    // A noisy field right up to the edges; bytes beyond the frame hold a
    // pattern and must keep it.
    const int w = 41, h = 29;
    fill_buffers(0, 0);
    for (int y = 0; y < MAX_FRAME_H; ++y)
        for (int x = 0; x < MASK_ROW_BYTES; ++x) mask(x, y) = ((x * 5 + y * 3) % 7) < 2 || (x / 9 + y / 7) % 3 == 0;
    for (int y = h; y < MAX_FRAME_H; ++y) memset(aux_map + MASK_AT(0, y), 7, MASK_ROW_BYTES);
    std::vector<unsigned char> before(key_mask, key_mask + MASK_BYTES);
    core_state.frame_w = w;
    core_state.frame_h = h;
    for (int s : {1, 5, 20}) round_edges(w, h, s);
    for (int y = 0; y < MAX_FRAME_H; ++y)
        for (int x = y < h ? w : 0; x < MASK_ROW_BYTES; ++x) {
            if (mask(x, y) != before[MASK_AT(x, y)]) FAIL() << "byte " << x << "," << y << " changed";
            if (y >= h && aux(x, y) != 7) FAIL() << "mark " << x << "," << y << " changed";
        }
}

TEST_F(Rounding, StrengthsOutsideTheTrackRange) {
    // Strength 0 draws chords of no length: only the notches are filled.
    frame(W, H, rectangle(10, 8, {{4, 0}}), OX, OY);
    smooth_contours(W, H, 0);
    EXPECT_EQ(shape_area(10, 8), rectangle(10, 8));
    // A negative one draws only chords whose both ends lie on the outline
    // (backwards), never reading points before the first.
    for (int s : {-1, -7, -1000000, -2147483647 - 1}) {
        frame(W, H, rectangle(10, 8), OX, OY);
        smooth_contours(W, H, s);
        EXPECT_LE(count_mask(W, H, 0), 80) << s;
        EXPECT_GT(count_mask(W, H, 0), 0) << s;
    }
}

// The stage's scan written plainly, pixel by pixel, over the plain trace and
// chord point of the reference and the module's own fills.
void plain_rounding(int w, int h, int s) {
    static std::vector<literal::Point> points(CONTOUR_CAPACITY);
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            if (mask(x, y) == 0 && ((mask(x, y - 1) && mask(x, y + 1)) || (mask(x - 1, y) && mask(x + 1, y)))) mask(x, y) = 1;
    for (int phase = 1; phase <= 2; ++phase) {
        for (int y = 0; y < h; ++y) memset(aux_map + MASK_AT(0, y), 0, MASK_ROW_BYTES);
        int step = phase == 1 ? 2 : s;
        for (int y = 0; y < h; ++y)
            for (int x = 1; x < w - 1; ++x) {
                if (aux(x, y)) continue;
                if (mask(x, y) == 0) {
                    int n = literal::trace_contour(points.data(), CONTOUR_CAPACITY, x, y, w, h, 0);
                    if (n == -2) continue;
                    flood_fill(x, y, w, h, 0);
                    if (n > 16)
                        for (int i = 0; i < n - step; ++i)
                            LineDDA(points[i].x, points[i].y, points[i + step].x, points[i + step].y,
                                    literal::plot_chord_point, phase - 1);
                } else if (phase == 2 && mask(x - 1, y) == 0 && aux(x - 1, y) == 1) {
                    int n = literal::trace_contour(points.data(), CONTOUR_CAPACITY, x, y, w, h, 1);
                    flood_fill(x, y, w, h, 1);
                    for (int i = 0; i < n - step; ++i)
                        LineDDA(points[i].x, points[i].y, points[i + step].x, points[i + step].y,
                                literal::plot_chord_point, 1);
                }
            }
    }
    diagonal_flip_pass(w, h);
}

TEST_F(Rounding, RandomMasksAgreeWithThePlainScan) {
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        int w = 1 + rng() % 60, h = 1 + rng() % 40, s = 1 + rng() % 8;
        int density = rng() % 100, blob = 1 + rng() % 6;
        fill_buffers(0, 0);
        // Blocks of blob x blob pixels, so that outlines get long enough for chords.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) mask(x, y) = ((x / blob * 7919 + y / blob * 104729 + round) * 2654435761u >> 7) % 100 < (unsigned)density;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rng() % 20 == 0) mask(x, y) ^= 1;
        std::vector<unsigned char> start(key_mask, key_mask + MASK_BYTES);
        core_state.frame_w = w;
        core_state.frame_h = h;
        plain_rounding(w, h, s);
        Picture expected = read_mask(0, 0, w, h);
        memcpy(key_mask, start.data(), MASK_BYTES);
        round_edges(w, h, s);
        ASSERT_EQ(read_mask(0, 0, w, h), expected) << "round " << round << ": " << w << " x " << h << ", strength " << s;
    }
}

// Kept areas whose outlines are longer than a trace holds: a comb hanging
// from the frame's top edge, and a band along the top with a deeply ragged
// lower edge. The scan meets such an outline again and again; the stage must
// give what the plain scan gives. The last comb's outline is too long to be
// remembered at all.
TEST_F(Rounding, LongOutlinesAgreeWithThePlainScan) {
    struct Case {
        const char* name;
        int w, h;
        std::function<bool(int, int)> kept;
    } cases[] = {
        {"comb", 1024, 200, [](int x, int y) { return y >= 60 || x % 4 != 0; }},
        {"ragged band", 1024, 400, [](int x, int y) { return y < 40 + (x / 3 * 7919 % 13) * 15; }},
        {"long comb", 640, 460, [](int x, int y) { return y >= 440 || x % 4 != 0; }},
    };
    for (const Case& c : cases) {
        fill_buffers(0, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) mask(x, y) = c.kept(x, y) ? 0 : 1;
        std::vector<unsigned char> start(key_mask, key_mask + MASK_BYTES);
        core_state.frame_w = c.w;
        core_state.frame_h = c.h;
        plain_rounding(c.w, c.h, 5);
        Picture expected = read_mask(0, 0, c.w, c.h);
        memcpy(key_mask, start.data(), MASK_BYTES);
        round_edges(c.w, c.h, 5);
        EXPECT_TRUE(read_mask(0, 0, c.w, c.h) == expected) << c.name;
    }
}

// The remembered walks, with small capacities so that traces both run out
// of room and close after running into a remembered walk, on kept and on
// keyed areas: every start of a scan gives the plain trace's result and
// points, also after pixels change under the remembered walks.
TEST_F(Rounding, RememberedWalksGiveThePlainTrace) {
    std::mt19937 rng(11);
    std::vector<literal::Point> plain(CONTOUR_CAPACITY);
    // Small frames and rooms, where most walks run out of room or into each
    // other; and larger ones, where plain walks run into long recorded stretches.
    struct Walks {
        int rounds, max_w, max_h, max_capacity;
    };
    for (Walks walks : {Walks{300, 50, 30, 120}, Walks{40, 240, 120, 4000}}) {
        int joined_closes = 0;
        for (int round = 0; round < walks.rounds; ++round) {
            int w = 3 + rng() % walks.max_w, h = 3 + rng() % walks.max_h, capacity = 2 + rng() % walks.max_capacity;
            int blob = 1 + rng() % 4, density = 20 + rng() % 60;
            fill_buffers(0, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    mask(x, y) = ((x / blob * 7919 + y / blob * 104729 + round) * 2654435761u >> 9) % 100 < (unsigned)density;
            outline_store_reset(w);
            int failed_before = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    if (aux(x, y)) continue;
                    int value = mask(x, y);
                    int expected = literal::trace_contour(plain.data(), capacity, x, y, w, h, value);
                    int n = trace_outline(x, y, w, h, value, capacity);
                    ASSERT_EQ(n, expected) << "round " << round << " at " << x << "," << y << ", capacity " << capacity;
                    for (int i = 0; i < n; ++i) {
                        ASSERT_EQ(contour_points[i].x, plain[i].x) << "round " << round << " point " << i;
                        ASSERT_EQ(contour_points[i].y, plain[i].y) << "round " << round << " point " << i;
                    }
                    if (n == -2) {
                        failed_before = 1;
                        continue;
                    }
                    joined_closes += failed_before && n > plain_walk_steps(capacity);
                    flood_fill(x, y, w, h, value);
                    // Now and then a pixel changes, as chords change them.
                    if (rng() % 3 == 0) {
                        int cx = 1 + rng() % (w - 2), cy = (int)(rng() % h);
                        mask(cx, cy) ^= 1;
                        outline_store_pixel_changed(cx, cy, w, h);
                    }
                }
        }
        EXPECT_GT(joined_closes, 20) << "frames up to " << walks.max_w << " x " << walks.max_h;
    }
}

// How the remembered walks must be used, checked where assertions are
// compiled in (the sanitizer build): each misuse stops the program there.
TEST_F(Rounding, RememberedWalksStopOnMisuse) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> misuse;
        const char* check;  // a part of the failed assertion's text
    } cases[] = {
        {"a second capacity within a phase", [] { trace_outline(OX, OY, W, H, 0, 100), trace_outline(OX, OY, W, H, 0, 200); },
         "phase_capacity"},
        {"a width other than the phase's", [] { trace_outline(OX, OY, W - 1, H, 0, 100); }, "row_width"},
        {"a capacity past the points' room", [] { trace_outline(OX, OY, W, H, 0, CONTOUR_CAPACITY + 1); }, "CONTOUR_CAPACITY"},
        {"a point past the last closed trace", [] { outline_point_record(trace_outline(OX, OY, W, H, 0, 100)); },
         "last_trace_points"},
        {"a changed pixel outside the frame", [] { outline_store_pixel_changed(W, 0, W, H); }, "x < w"},
    };
    for (const Case& c : cases) {
        frame(W, H, rectangle(10, 8), OX, OY);
        outline_store_reset(W);
        EXPECT_DEATH(c.misuse(), c.check) << c.name;
    }
    // Used as it should be, the same calls run through.
    frame(W, H, rectangle(10, 8), OX, OY);
    outline_store_reset(W);
    int n = trace_outline(OX, OY, W, H, 0, 100);
    ASSERT_EQ(n, 33);
    EXPECT_EQ(trace_outline(OX, OY, W, H, 0, 100), n);
    EXPECT_NE(outline_point_record(n - 1), NO_RECORD);
    outline_store_pixel_changed(W - 1, H - 1, W, H);
#endif
}

// Through the host: a dark rectangle on a light background, the background
// keyed; with rounding on, the kept area shown is the rounded rectangle.
TEST_F(Rounding, TheHostSeesTheRoundedKey) {
    Picture image(16, std::string(20, '#'));
    for (int y = 4; y < 12; ++y) image[y].replace(5, 10, std::string(10, '.'));
    show_and_key(light_and_dark(image), 0, 0);
    h().set_track(TRACK_ROUNDING, 1);
    EXPECT_EQ(shown_key(h().process()), image);

    h().set_check(CHECK_ROUNDING, 1);
    Picture expected = image;
    Picture rounded = kept_runs(10, 8, {{1, 2, 7}, {2, 1, 8}, {3, 1, 8}, {4, 1, 8}, {5, 1, 8}, {6, 2, 7}});
    for (int y = 0; y < 8; ++y) expected[4 + y].replace(5, 10, rounded[y]);
    EXPECT_EQ(shown_key(h().process()), expected);
}

// The tie rule of the line walk behind the chords, where the walk goes left
// or up and where it goes along y (the platform tests have the plain cases).
std::vector<std::pair<int, int>> walked;
void CALLBACK note_point(int x, int y, LPARAM) { walked.push_back({x, y}); }

TEST(ChordWalk, TiesKeepTheStartSideInEveryDirection) {
    typedef std::vector<std::pair<int, int>> Points;
    struct Case {
        int x0, y0, x1, y1;
        Points points;
    } cases[] = {
        {0, 0, -4, 2, {{0, 0}, {-1, 0}, {-2, 1}, {-3, 1}}},  // ties at x = -1 and -3
        {0, 0, -4, -2, {{0, 0}, {-1, 0}, {-2, -1}, {-3, -1}}},
        {1, 5, 4, 1, {{1, 5}, {2, 4}, {2, 3}, {3, 2}}},    // tie at y = 3
        {4, 1, 1, 5, {{4, 1}, {3, 2}, {3, 3}, {2, 4}}},    // backwards: the other pixel there
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},  // no tie
    };
    for (const Case& c : cases) {
        walked.clear();
        EXPECT_TRUE(LineDDA(c.x0, c.y0, c.x1, c.y1, note_point, 0));
        EXPECT_EQ(walked, c.points) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

}  // namespace
