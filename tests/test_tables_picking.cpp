// Colour picking: boxes around the colours under the pen, the tables that
// govern the pen's pixels, removal with Ctrl, the refusals, and the module's
// walk compared with the literal one entry by entry.
#include <iterator>
#include <random>
#include <set>
#include <utility>

#include "tests/tables_reference.h"
#include "tests/tables_support.h"

using namespace tables_testing;
using testing_support::rgb;

namespace {

// Every pixel its own colour, far enough apart that the host's colour
// conversion keeps them apart.
host::Frame distinct_frame(int w, int h) {
    // Channel values are 16 apart, so x = 15 gives red 248. Sixteen columns or rows is as far as a
    // byte goes; 16 * 16 + 8 = 264 would no longer fit.
    return testing_support::frame_of(w, h, [](int x, int y) { return rgb(16 * x + 8, 16 * y + 8, 100); });
}

// Turns picking mode on for each test here; a test that wants a refusal has to switch something
// off itself.
class PickingTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        h().set_check(CHECK_PICK_MODE, 1);
    }
    // Both tracks feed the half-width of the box around a colour. With 0 and 0 the box shrinks to
    // the colour's own entry, which lets a test count marked entries as if they were pixels.
    void widths(int percent, int aid) {
        h().set_track(TRACK_COLOR_WIDTH, percent);
        h().set_track(TRACK_WIDTH_AID, aid);
    }
    // Pixels of the shown frame whose own colour has one of `bits` set.
    std::set<std::pair<int, int>> marked_pixels(unsigned bits = 0xff) {
        // Works backwards from the colour table to the frame: a pixel is reported when its
        // colour's entry is marked, whether or not the pen touched it. Tests that read the result
        // as pen cells therefore need a frame without repeated colours.
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < core_state.frame_h; ++y)
            for (int x = 0; x < core_state.frame_w; ++x)
                if (color_table[index_at(x, y)] & bits) out.insert({x, y});
        return out;
    }
};

TEST_F(PickingTest, GreyPixelMarksTheClampedCubeOfItsHalfWidth) {
    // The expected half-widths agree with (grey + aid) * percent / 200, rounded down. Grey 64 with
    // 16 and 64 gives 128 * 16 / 200 = 10.24, so 10; grey 255 with 50 and 128 gives 383 * 50 / 200
    // = 95.75, so 95.
    struct Case {
        int grey, percent, aid, half;
    } cases[] = {
        {0, 16, 64, 5},    {64, 16, 64, 10},  {128, 16, 64, 15}, {192, 16, 64, 20}, {255, 16, 64, 25},
        {0, 50, 128, 32},  {128, 50, 128, 64}, {255, 50, 128, 95}, {64, 50, 0, 16},   {255, 50, 0, 63},
        {0, 50, 0, 0},     {200, 0, 128, 0},
    };
    for (const Case& c : cases) h().add_frame(testing_support::solid_frame(4, 4, rgb(c.grey, c.grey, c.grey)));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "grey " << c.grey << " widths " << c.percent << "," << c.aid);
        h().process((int)k);
        // Each case counts marked entries over the whole table, so marks left by the case before
        // would spoil the total.
        memset(color_table, 0, COLOR_TABLE_BYTES);
        // The expected box is computed from the grey put into the frame, so the test is only
        // meaningful if that grey comes back unchanged as the index, with the same byte three
        // times.
        ASSERT_EQ(index_at(1, 1), (unsigned)c.grey * 0x010101u) << "the host's conversion keeps greys";
        widths(c.percent, c.aid);
        h().set_track(TRACK_PEN, 1);
        EXPECT_EQ(1, pick(1, 1));
        // The box is cut off at 0 and 255 and not shifted. Grey 0 with half-width 5 covers 0..5, a
        // side of 6 and 216 entries; grey 128 with 64 covers 64..192, a side of 129 and 2,146,689
        // entries.
        int lo = std::max(0, c.grey - c.half), hi = std::min(255, c.grey + c.half);
        size_t side = (size_t)(hi - lo + 1);
        EXPECT_EQ(side * side * side, entries_with(0xff));
        EXPECT_EQ(1, color_table[(size_t)lo * 0x010101u]);
        EXPECT_EQ(1, color_table[(size_t)hi * 0x010101u]);
        // A corner with mixed channels. Marking only the greys between lo and hi would satisfy the
        // two checks above but miss this entry.
        EXPECT_EQ(1, color_table[((size_t)lo << 16) | ((size_t)hi << 8) | (size_t)lo]);
        if (hi < 255) {
            EXPECT_EQ(0, color_table[(size_t)(hi + 1) * 0x010101u]);
        }
        if (lo > 0) {
            // Only the lowest byte is outside the box here; the other two hold the centre grey.
            // One channel out of range has to be enough to leave an entry unmarked.
            EXPECT_EQ(0, color_table[(size_t)(lo - 1) | ((size_t)c.grey << 8) | ((size_t)c.grey << 16)]);
        }
    }
}

TEST_F(PickingTest, PenCellsInsideTheFrameAreMarkedOnEachEdge) {
    show(distinct_frame(16, 12));
    widths(0, 0);
    using Cells = std::set<std::pair<int, int>>;
    // Cells that fall outside the frame are dropped, not moved to the nearest edge or wrapped into
    // a neighbouring row. Pen 3 at (-1, 5) reaches columns -2..0, so only column 0 is left.
    struct Case {
        const char* what;
        int pen, x, y;
        Cells expected;
    } cases[] = {
        {"pen 1", 1, 3, 4, {{3, 4}}},
        {"pen 2 at the last column", 2, 15, 3, {{15, 3}, {15, 4}}},
        {"pen 2 at the last row and column", 2, 15, 11, {{15, 11}}},
        {"pen 3 left of the frame", 3, -1, 5, {{0, 4}, {0, 5}, {0, 6}}},
        {"pen 3 above the frame", 3, 5, -1, {{4, 0}, {5, 0}, {6, 0}}},
        {"pen 1 left of the frame", 1, -1, 5, {}},
        {"pen 1 at x = frame width", 1, 16, 5, {}},
        {"pen 1 at y = frame height", 1, 5, 12, {}},
        {"pen 4 at the top-left pixel", 4, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}}},
        {"pen 5 far outside", 5, -300, 900, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(color_table, 0, COLOR_TABLE_BYTES);
        h().set_track(TRACK_PEN, c.pen);
        // The result is 1 even where no cell lands in the frame: the message counts as handled
        // although the table stays empty.
        EXPECT_EQ(1, pick(c.x, c.y));
        EXPECT_EQ(c.expected, marked_pixels());
        // marked_pixels sees only colours that occur in the frame. Counting the whole table as
        // well catches marks on entries that no pixel uses.
        EXPECT_EQ(c.expected.size(), entries_with(0xff));
    }
}

TEST_F(PickingTest, PenFiveIsTheSevenBySevenDiscWithoutCorners) {
    show(distinct_frame(16, 12));
    widths(0, 0);
    h().set_track(TRACK_PEN, 5);
    EXPECT_EQ(1, pick(8, 6));
    // The rows add up to 3 + 5 + 7 + 7 + 7 + 5 + 3 = 37 cells. Around (8, 6) they span columns
    // 5..11 and rows 3..9, well inside the 16 by 12 frame, so nothing is clipped.
    const int row_widths[7] = {3, 5, 7, 7, 7, 5, 3};
    std::set<std::pair<int, int>> expected;
    // Integer division truncates toward zero, so a width of 3 runs from -3 / 2 = -1 to 1 and a
    // width of 7 from -3 to 3. The odd widths keep the rows centred.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -row_widths[dy + 3] / 2; dx <= row_widths[dy + 3] / 2; ++dx) expected.insert({8 + dx, 6 + dy});
    EXPECT_EQ(37u, expected.size());
    EXPECT_EQ(expected, marked_pixels());
}

TEST_F(PickingTest, ADragMarksThePenOncePerMessage) {
    show(distinct_frame(16, 12));
    widths(0, 0);
    h().set_track(TRACK_PEN, 1);
    // Read after the set-up, so the difference of 3 below comes from the four mouse messages
    // alone: one press and two moves with the button held.
    int redraws = h().redraws;
    EXPECT_EQ(1, h().mouse_down(2, 2));
    EXPECT_EQ(1, h().mouse_move(8, 2));
    EXPECT_EQ(1, h().mouse_move(14, 3));
    EXPECT_EQ(0, h().mouse_move(9, 9, 0));  // no button held: the cursor moves, nothing is marked
    EXPECT_EQ(redraws + 3, h().redraws);
    // The pen is not drawn along the line between messages: going from (2, 2) to (8, 2) leaves
    // columns 3..7 unmarked.
    EXPECT_EQ((std::set<std::pair<int, int>>{{2, 2}, {8, 2}, {14, 3}}), marked_pixels());
}

TEST_F(PickingTest, PenValuesOutsideOneToFiveMarkNothing) {
    show(distinct_frame(16, 12));
    for (int pen : {0, -1, 6, 1000}) {
        h().fp.track[TRACK_PEN] = pen;  // the host keeps it in 1..5; another host might not
        // An unusable pen is not a refusal. The message still returns 1, as it does for a pen
        // lying wholly outside the frame.
        EXPECT_EQ(1, pick(5, 5)) << pen;
        EXPECT_EQ(0u, entries_with(0xff)) << pen;
    }
}

TEST_F(PickingTest, EachPenPixelMarksTheTableGoverningIt) {
    show(distinct_frame(16, 12));
    widths(0, 0);
    h().set_track(TRACK_PEN, 3);
    drag_rect(3, 0, 0, 4, 11);  // columns 0..4
    enable_tables({3});
    EXPECT_EQ(1, pick(4, 5));  // columns 3..5: two inside, one outside
    // Table t owns bit t of an entry, and bit 0 takes the pixels that no enabled table covers. The
    // rectangle's right edge is inclusive, so column 4 still belongs to table 3.
    EXPECT_EQ((std::set<std::pair<int, int>>{{3, 4}, {4, 4}, {3, 5}, {4, 5}, {3, 6}, {4, 6}}), marked_pixels(1u << 3));
    EXPECT_EQ((std::set<std::pair<int, int>>{{5, 4}, {5, 5}, {5, 6}}), marked_pixels(1u << 0));
    // Six cells for table 3 and three for bit 0 make nine entries, so the two sets do not share a
    // colour.
    EXPECT_EQ(9u, entries_with(0xff));
}

TEST_F(PickingTest, OverlapGoesToTheHighestEnabledTable) {
    show(distinct_frame(16, 12));
    widths(0, 0);
    h().set_track(TRACK_PEN, 1);
    // The check boxes count from table 1, so an offset of 1 is table 2 and an offset of 4 is table
    // 5.
    h().set_check(CHECK_TABLE1 + 1, 1);
    h().set_check(CHECK_TABLE1 + 4, 1);
    h().process();
    drag_rect(2, 2, 2, 10, 10);
    drag_rect(5, 5, 5, 12, 11);
    struct Case {
        std::initializer_list<int> enabled;
        // Pixel (6, 6) lies in both rectangles. With 2 and 5 enabled, 5 wins; with only 2 enabled,
        // the disabled 5 no longer hides it; with none, bit 0 is marked. In the last case 7 is
        // enabled too, but its rectangle was never dragged over the pixel, so the number alone
        // does not win.
        unsigned bit;
    } cases[] = {{{2, 5}, 1u << 5}, {{2}, 1u << 2}, {{5}, 1u << 5}, {{}, 1u << 0}, {{1, 2, 5, 7}, 1u << 5}};
    for (const Case& c : cases) {
        memset(color_table, 0, COLOR_TABLE_BYTES);
        enable_tables(c.enabled);
        EXPECT_EQ(1, pick(6, 6));
        EXPECT_EQ(c.bit, color_table[index_at(6, 6)]);
        EXPECT_EQ(1u, entries_with(0xff));
    }
}

TEST_F(PickingTest, CtrlRemovesExactlyWhatAClickAdds) {
    // A pen across table 4's edge, at the largest widths, on varied colours.
    show(testing_support::frame_of(24, 16, [](int x, int y) { return rgb((x * 37 + y * 11) % 256, (y * 53) % 256, (x * y * 7) % 256); }));
    widths(50, 128);
    h().set_track(TRACK_PEN, 5);
    // The rectangle ends at column 10, the pen's centre. Pen 5 reaches columns 7..13, so a single
    // click marks for table 4 on one side and bit 0 on the other.
    drag_rect(4, 0, 0, 10, 15);
    enable_tables({4, 6});
    EXPECT_EQ(1, pick(10, 8));
    // This first click lands on a cleared table, so the copy serves as the mask of bits the click
    // sets, entry by entry. Both later comparisons rest on it.
    std::vector<unsigned char> added = table_copy();
    size_t added_count = entries_with(0xff);
    EXPECT_GT(entries_with(1u << 4), 0u);
    EXPECT_GT(entries_with(1u << 0), 0u);
    // Each marked entry carries bit 4 or bit 0, so none was marked for the enabled table 6 alone.
    EXPECT_EQ(added_count, entries_with((1u << 4) | 1u));

    std::mt19937 random(7);
    std::vector<unsigned char> before(COLOR_TABLE_BYTES);
    // Random bytes also fill the bits the click has no business with; over an empty table, a
    // removal that cleared a whole byte would pass unnoticed.
    for (auto& v : before) v = (unsigned char)random();
    memcpy(color_table, before.data(), COLOR_TABLE_BYTES);
    // Shift is held along with Ctrl to show that it does not alter the removal.
    EXPECT_EQ(1, pick(10, 8, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL | MOUSE_FLAG_SHIFT));
    // One failure at the first differing entry is enough; an expectation per entry could print
    // millions of lines.
    for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i)
        if (color_table[i] != (before[i] & ~added[i])) FAIL() << "entry " << i;

    // The removal has changed the table, so the same random start is put back before adding.
    memcpy(color_table, before.data(), COLOR_TABLE_BYTES);
    EXPECT_EQ(1, pick(10, 8));
    for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i)
        if (color_table[i] != (before[i] | added[i])) FAIL() << "entry " << i;
}

TEST_F(PickingTest, RemovingClearsOnlyTheTablesBit) {
    show(distinct_frame(16, 12));
    widths(0, 0);
    h().set_track(TRACK_PEN, 1);
    drag_rect(3, 0, 0, 15, 11);
    enable_tables({3});
    unsigned i = index_at(2, 2);
    // 0x09 has bits 0 and 3 set. Table 3 governs the pixel, so removal leaves 0x09 & ~0x08 = 0x01.
    color_table[i] = 0x09;  // tables 0 and 3
    EXPECT_EQ(1, pick(2, 2, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL));
    EXPECT_EQ(0x01, color_table[i]);
}

TEST_F(PickingTest, RefusedPicksChangeNothing) {
    show(distinct_frame(16, 12));
    struct Case {
        const char* what;
        void (*setup)(host::SimHost&);
    } cases[] = {
        {"picking mode off", [](host::SimHost& s) { s.set_check(CHECK_PICK_MODE, 0); }},
        {"host writing its output", [](host::SimHost& s) { s.saving = 1; }},
        {"no video open", [](host::SimHost& s) { s.editing = 0; }},
        {"filter switched off", [](host::SimHost& s) { s.filter_active = 0; }},
        {"filter active reported as 2", [](host::SimHost& s) { s.filter_active = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the state in which picking is accepted, so the one thing its setup
        // changes is the only reason for the refusal.
        h().set_check(CHECK_PICK_MODE, 1);
        h().saving = 0;
        h().editing = 1;
        h().filter_active = 1;
        c.setup(h());
        EXPECT_EQ(0, pick(5, 5));
        EXPECT_EQ(0, pick_op(5, 5));
        EXPECT_EQ(0u, entries_with(0xff));
    }
    // A null first argument is refused as well, whatever the host's state is at that point.
    EXPECT_EQ(0, pick_colors(nullptr, &h(), MOUSE_FLAG_LBUTTON, at(5, 5)));
}

TEST_F(PickingTest, SavingOtherThanOneDoesNotRefuse) {
    show(distinct_frame(16, 12));
    // Only the value 1 was shown to refuse above; 2 must let the pick through. The filter's active
    // flag is stricter, as 2 is refused there.
    h().saving = 2;
    EXPECT_EQ(1, pick(5, 5));
    EXPECT_GT(entries_with(0xff), 0u);
}

TEST_F(PickingTest, BeforeTheFirstFrameNothingIsMarked) {
    // The host is started but no frame is shown. The pick is still accepted with 1, unlike range
    // setting, which returns 0 in this state.
    h().start();
    EXPECT_EQ(1, pick(0, 0));
    EXPECT_EQ(0u, entries_with(0xff));
}

TEST_F(PickingTest, WithoutBuffersPickingIsRefused) {
    h().start();
    h().stop();
    // After the stop a pick is turned down at the entry. The direct call below skips that check,
    // so it has to cope with the missing buffers itself; the test passes if it simply returns.
    EXPECT_EQ(0, pick_op(0, 0));
    mark_color_box(0, 0, 1, 16, 64);  // must not touch anything
}

TEST_F(PickingTest, ExtremeWidthsStayInsideTheCube) {
    show(testing_support::solid_frame(4, 4, rgb(255, 255, 255)));
    struct Case {
        int percent, aid;
        size_t entries;
    } cases[] = {
        {-16, 64, 0},                     // negative half-widths: an empty box
        {16, -1000, 0},
        {1000000, 0, COLOR_TABLE_BYTES},  // the whole cube, without walking it a million times over
        {1 << 30, 0, 0},                  // 255 * 2^30 wraps negative, as 32-bit arithmetic does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "," << c.aid);
        memset(color_table, 0, COLOR_TABLE_BYTES);
        // Called directly, so these widths reach the arithmetic as written. For white, -16 and 64
        // give 319 * -16 / 200 = -25, a low end above the high end and no entries. For 2^30, the
        // product modulo 2^32 is 3 * 2^30, which reads as -1073741824 in signed 32 bits.
        mark_color_box(1, 1, 1, c.percent, c.aid);
        EXPECT_EQ(c.entries, entries_with(0xff));
    }
}

// Randomised pens, colours, widths, rectangles, enables and Ctrl, the module's
// picking against the literal walk over all 16,777,216 entries.
TEST_F(PickingTest, MatchesTheLiteralWalkEntryForEntry) {
    // The fixed seed repeats the same generator sequence on each run, but the standard leaves the
    // mapping of uniform_int_distribution open, so a failing round may not reappear with another
    // standard library.
    std::mt19937 random(20261220);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int w = 40, hgt = 30;
    // Patches of nearly equal colour, some of them noise.
    std::vector<PIXEL> patch_colour(20);
    for (auto& p : patch_colour) p = rgb(uniform(0, 255), uniform(0, 255), uniform(0, 255));
    std::vector<int> noisy(20);
    for (auto& n : noisy) n = uniform(0, 4) == 0;
    host::Frame frame = testing_support::frame_of(w, hgt, [&](int x, int y) {
        // Patches are 8 pixels wide, five to a row. Rows 0..29 give y / 8 = 0..3, so k runs from 0
        // to 19 and fits the vectors of 20.
        int k = (x / 8) + 5 * (y / 8);
        if (noisy[k]) return rgb(uniform(0, 255), uniform(0, 255), uniform(0, 255));
        PIXEL p = patch_colour[k];
        auto jitter = [&](int v) { return std::min(255, std::max(0, v + uniform(-3, 3))); };
        return rgb(jitter(p.r), jitter(p.g), jitter(p.b));
    });
    show(frame);

    std::vector<unsigned char> expected(COLOR_TABLE_BYTES);
    for (int round = 0; round < 40; ++round) {
        // Four entries are filled per draw. The table's size is a multiple of 4, so the last copy
        // ends exactly at its end.
        for (size_t i = 0; i < COLOR_TABLE_BYTES; i += 4) {
            uint32_t v = random();
            memcpy(&expected[i], &v, 4);
        }
        memcpy(color_table, expected.data(), COLOR_TABLE_BYTES);
        for (int t = 1; t <= 7; ++t) {
            tables_state.table_settings[t] = uniform(0, 1);
            table_rect* r = table_rect_of(t);
            // The edges are drawn independently, so left may exceed right, and edges may lie up to
            // 5 outside the frame. One rectangle in ten spans the whole int32 range, where a width
            // computed as right - left would overflow.
            r->left = uniform(-5, w + 5);
            r->right = uniform(-5, w + 5);
            r->top = uniform(-5, hgt + 5);
            r->bottom = uniform(-5, hgt + 5);
            if (uniform(0, 9) == 0) *r = table_rect{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
        }
        int pen = uniform(1, 5), x = uniform(-4, w + 3), y = uniform(-4, hgt + 3), ctrl = uniform(0, 1);
        // Every eighth round uses the largest widths, 50 and 128, so the biggest boxes the tracks
        // allow are certain to be covered.
        int percent = round % 8 == 0 ? 50 : uniform(0, 50), aid = round % 8 == 0 ? 128 : uniform(0, 128);
        h().set_track(TRACK_PEN, pen);
        widths(percent, aid);
        SCOPED_TRACE(testing::Message() << "round " << round << " pen " << pen << " at " << x << "," << y << " widths "
                                        << percent << "," << aid << (ctrl ? " ctrl" : ""));
        // The reference works on its own copy and the module on color_table. Both start the round
        // with the same bytes, so any difference afterwards comes from the pick.
        reference::pick_colors(expected.data(), x, y, ctrl, pen, percent, aid);
        EXPECT_EQ(1, pick(x, y, MOUSE_FLAG_LBUTTON | (ctrl ? MOUSE_FLAG_CONTROL : 0)));
        ASSERT_TRUE(table_equals(expected));
    }
}

// mark_color_box on its own, including arguments the tracks never give.
TEST_F(PickingTest, SingleBoxMatchesTheLiteralWalk) {
    show(testing_support::frame_of(8, 8, [](int x, int y) { return rgb(x * 36, 255 - y * 36, (x * y * 29) % 256); }));
    std::mt19937 random(5);
    std::vector<unsigned char> expected = table_copy();
    // Beyond the tracks' limits are percentages of 120 and -3 and an aid of 300. The last case
    // asks for x = 8, one past the last column of the 8 by 8 frame.
    struct Case {
        int x, y, set, percent, aid;
    } cases[] = {{0, 0, 1, 16, 64}, {7, 7, 1, 50, 128}, {3, 5, 0, 50, 128}, {2, 2, 1, 7, 300},
                 {4, 4, 1, 120, 10}, {5, 1, 1, -3, 10}, {6, 6, 0, 33, 0},   {8, 0, 1, 50, 128}};
    for (const Case& c : cases) {
        // Only every 97th entry is refreshed, so results build up from case to case. This is why a
        // mismatch stops the test: later cases would start from a wrong expectation.
        for (size_t i = 0; i < COLOR_TABLE_BYTES; i += 97) expected[i] = (unsigned char)random();
        memcpy(color_table, expected.data(), COLOR_TABLE_BYTES);
        reference::mark_color_box(expected.data(), c.x, c.y, c.set, c.percent, c.aid);
        mark_color_box(c.x, c.y, c.set, c.percent, c.aid);
        ASSERT_TRUE(table_equals(expected)) << c.x << "," << c.y << " " << c.percent << "," << c.aid;
    }
}

}  // namespace
