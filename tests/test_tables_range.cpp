// Range setting: corners placed with Shift and Ctrl, the swap when the
// pointer passes the kept corner, snapping onto the frame's edges, refusals.
#include "tests/tables_support.h"

using namespace tables_testing;
using testing_support::rgb;

namespace {

// The button flag is part of each combination, because these are messages of a drag with the left
// button held.
const int SHIFT = MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT;
const int CTRL = MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL;
const int BOTH = SHIFT | CTRL;

// Every test starts with a 640 by 100 frame, range mode on, and table 2 both chosen and enabled,
// the state in which corner messages are accepted.
class RangeTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        show(testing_support::solid_frame(640, 100, rgb(20, 40, 60)));
        h().set_check(CHECK_RANGE_MODE, 1);
        h().set_track(TRACK_TABLE_NO, 2);
        enable_tables({2});
    }
    // Puts table 2's rectangle at rows 10..50, columns 10..50.
    void start_at_10_50() {
        // Ctrl has to come first. From an all-zero rectangle, Shift at 10 would pass the kept
        // corner at 0 and swap to 0..10, and Ctrl at 50 would then give 0..50 instead of 10..50.
        EXPECT_EQ(1, range(50, 50, CTRL));
        EXPECT_EQ(1, range(10, 10, SHIFT));
        // The fields are in the order top, bottom, left, right. A failed assertion leaves only
        // this helper, not the test that called it.
        ASSERT_EQ((table_rect{10, 50, 10, 50}), *table_rect_of(2));
    }
};

TEST_F(RangeTest, ShiftMovesTheTopLeftCornerAndSwapsPastTheKeptOne) {
    start_at_10_50();
    struct Step {
        int x, y;
        // Each step starts from the rectangle the last one left. Shift at 60 on 30..50 passes the
        // kept 50, which becomes the near edge and gives 50..60; Shift at 5 on 60..70 keeps 70 and
        // gives 5..70.
        table_rect after;
    } steps[] = {{30, 30, {30, 50, 30, 50}}, {60, 60, {50, 60, 50, 60}}, {70, 70, {60, 70, 60, 70}}, {5, 5, {5, 70, 5, 70}}};
    for (const Step& s : steps) {
        EXPECT_EQ(1, range(s.x, s.y, SHIFT));
        EXPECT_EQ(s.after, *table_rect_of(2)) << "Shift at " << s.x << "," << s.y;
    }
}

TEST_F(RangeTest, CtrlMovesTheBottomRightCorner) {
    start_at_10_50();
    EXPECT_EQ(1, range(5, 5, CTRL));
    // Ctrl at 5 falls before the kept 10, so the old near edge becomes the far one: 5..10. The
    // next step then moves rows and columns independently, bottom to 20 and right to 80.
    EXPECT_EQ((table_rect{5, 10, 5, 10}), *table_rect_of(2));
    EXPECT_EQ(1, range(80, 20, CTRL));
    EXPECT_EQ((table_rect{5, 20, 5, 80}), *table_rect_of(2));
}

TEST_F(RangeTest, ShiftAndCtrlTogetherPlaceTopLeftFirst) {
    struct Case {
        int x, y;
        // At 70 the order shows: Shift first turns 10..50 into 50..70 and Ctrl leaves the far edge
        // at 70. Ctrl first would give 10..70 and then 70..70. The third case mixes both outcomes,
        // columns collapsing to 40 and rows swapping.
        table_rect after;
    } cases[] = {{40, 40, {40, 40, 40, 40}}, {70, 70, {50, 70, 50, 70}}, {40, 70, {50, 70, 40, 40}}};
    for (const Case& c : cases) {
        start_at_10_50();
        EXPECT_EQ(1, range(c.x, c.y, BOTH));
        EXPECT_EQ(c.after, *table_rect_of(2)) << c.x << "," << c.y;
    }
}

TEST_F(RangeTest, WithoutShiftOrCtrlNothingMovesButTheFrameIsRedrawn) {
    start_at_10_50();
    // A plain drag still returns 1, so it is accepted and not treated like the refusals below,
    // which return 0.
    EXPECT_EQ(1, range(30, 30, MOUSE_FLAG_LBUTTON));
    EXPECT_EQ((table_rect{10, 50, 10, 50}), *table_rect_of(2));
}

TEST_F(RangeTest, OnlyTheChosenTableMoves) {
    start_at_10_50();
    for (int t = 1; t <= 7; ++t)
        if (t != 2) {
            EXPECT_EQ((table_rect{0, 0, 0, 0}), *table_rect_of(t)) << t;
        }
}

TEST_F(RangeTest, SnapsTenPixelsFromTheLeftAndTopElevenFromTheRightAndBottom) {
    h().set_check(CHECK_SNAP, 1);
    // The zones differ by one pixel. Columns 0..9 go to 0 and 10 stays; 628 stays and 629..639,
    // eleven columns, go to 639. Rows follow the same rule, with 88 staying and 89 going to 99.
    struct Case {
        int x, y, snapped_x, snapped_y;
    } cases[] = {{9, 9, 0, 0},       {10, 10, 10, 10}, {628, 88, 628, 88},
                 {629, 89, 639, 99}, {639, 99, 639, 99}, {0, 50, 0, 50}};
    for (const Case& c : cases) {
        collapse_to(c.x, c.y);
        EXPECT_EQ((table_rect{c.snapped_y, c.snapped_y, c.snapped_x, c.snapped_x}), *table_rect_of(2)) << c.x << "," << c.y;
    }
}

TEST_F(RangeTest, OnANarrowFrameEverySnappedColumnIsTheLast) {
    h().add_frame(testing_support::solid_frame(11, 100, rgb(1, 2, 3)));
    h().process(1);
    h().set_check(CHECK_SNAP, 1);
    // With 11 columns the right zone starts at 11 - 11 = 0 and covers the left zone entirely. The
    // right edge wins, so even x = 0 ends up at 10.
    for (int x = 0; x < 11; ++x) {
        collapse_to(x, 50);
        EXPECT_EQ(10, table_rect_of(2)->left) << x;
        EXPECT_EQ(10, table_rect_of(2)->right) << x;
    }
}

TEST_F(RangeTest, WithoutSnappingTheEdgesAreTakenAsTheyAre) {
    EXPECT_EQ(1, range(0, 0, SHIFT));
    EXPECT_EQ(1, range(639, 99, CTRL));
    EXPECT_EQ((table_rect{0, 99, 0, 639}), *table_rect_of(2));
    // Column 3 and row 97 lie inside the snapping zones and would become 0 and 99 if snapping were
    // on.
    collapse_to(3, 97);
    EXPECT_EQ((table_rect{97, 97, 3, 3}), *table_rect_of(2));
}

TEST_F(RangeTest, RefusedMessagesChangeNothing) {
    start_at_10_50();
    // The whole header block is compared, so a write to another table's rectangle would show as
    // well as one to table 2.
    table_header_block before = tables_state.table_header;
    struct Case {
        const char* what;
        int x, y;
        void (*setup)(host::SimHost&);
    } cases[] = {
        {"x = frame width", 640, 20, [](host::SimHost&) {}},
        {"y = frame height", 20, 100, [](host::SimHost&) {}},
        {"left of the frame", -1, 20, [](host::SimHost&) {}},
        {"above the frame", 20, -1, [](host::SimHost&) {}},
        {"beyond the frame with snapping on", 640, 20, [](host::SimHost& s) { s.set_check(CHECK_SNAP, 1); }},
        {"range mode off", 20, 20, [](host::SimHost& s) { s.set_check(CHECK_RANGE_MODE, 0); }},
        {"a disabled table", 20, 20, [](host::SimHost& s) { s.set_track(TRACK_TABLE_NO, 3); }},
        {"host writing its output", 20, 20, [](host::SimHost& s) { s.saving = 1; }},
        {"no video open", 20, 20, [](host::SimHost& s) { s.editing = 0; }},
        {"filter switched off", 20, 20, [](host::SimHost& s) { s.filter_active = 0; }},
        {"table number 0", 20, 20, [](host::SimHost& s) { s.fp.track[TRACK_TABLE_NO] = 0; }},
        {"table number 8", 20, 20, [](host::SimHost& s) { s.fp.track[TRACK_TABLE_NO] = 8; }},
        {"table number -1", 20, 20, [](host::SimHost& s) { s.fp.track[TRACK_TABLE_NO] = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes whatever the case before changed, so each refusal has a single cause.
        h().set_check(CHECK_RANGE_MODE, 1);
        h().set_check(CHECK_SNAP, 0);
        h().set_track(TRACK_TABLE_NO, 2);
        h().saving = 0;
        h().editing = 1;
        h().filter_active = 1;
        c.setup(h());
        // With both keys held, an accepted message at (20, 20) would collapse 10..50 to 20..20, so
        // a missed refusal cannot go unseen in the comparison.
        EXPECT_EQ(0, range(c.x, c.y, BOTH));
        EXPECT_EQ(0, range_op(c.x, c.y, BOTH));
        EXPECT_EQ(0, memcmp(&before, &tables_state.table_header, sizeof before));
    }
    EXPECT_EQ(0, specify_table_range(nullptr, &h(), BOTH, at(20, 20)));
}

TEST_F(RangeTest, TableNumbersOutsideOneToSevenLeaveMagicAndSettingsAlone) {
    // Enable words beyond 7 would be read for a table 8 or more: make them look enabled.
    for (int w = 8; w < SETTINGS_WORDS; ++w) tables_state.table_settings[w] = 1;
    // Word 0 gets the same treatment, so table number 0 has to be refused for its number and not
    // for being disabled.
    tables_state.table_settings[0] = 1;
    table_header_block header = tables_state.table_header;
    int32_t settings[SETTINGS_WORDS];
    memcpy(settings, tables_state.table_settings, sizeof settings);
    // These numbers cover both sides of 1..7, including -1 and 2^20, which would index far outside
    // the settings if the range were checked too late.
    for (int t : {0, 8, 9, 15, -1, 1 << 20}) {
        h().fp.track[TRACK_TABLE_NO] = t;
        EXPECT_EQ(0, range(20, 20, BOTH)) << t;
        EXPECT_EQ(0, range_op(20, 20, BOTH)) << t;
    }
    EXPECT_EQ(0, memcmp(&header, &tables_state.table_header, sizeof header));
    EXPECT_EQ(0, memcmp(settings, tables_state.table_settings, sizeof settings));
}

TEST_F(RangeTest, BeforeTheFirstFrameNothingIsAccepted) {
    // The fixture has already shown a frame, so the module is stopped, reset and started again to
    // get back to a state without one.
    h().stop();
    testing_support::reset_module_state();
    h().start();
    // Table 2 is enabled by hand so that a disabled table is not what causes the refusal.
    tables_state.table_settings[2] = 1;
    EXPECT_EQ(0, range(0, 0, BOTH));
    EXPECT_EQ(0, range_op(0, 0, BOTH));
}

// Through the pipeline: the range display tints the rectangle, and keying
// follows it once range mode is off.
TEST_F(RangeTest, TheMovedRectangleGovernsKeying) {
    show(testing_support::solid_frame(64, 48, rgb(20, 40, 60)));  // frame 1
    h().process(1);
    drag_rect(2, 8, 4, 20, 30);
    ASSERT_EQ((table_rect{4, 30, 8, 20}), *table_rect_of(2));
    // The range display would tint the rectangle itself, so it must be off for the output to show
    // keying alone.
    h().set_check(CHECK_RANGE_MODE, 0);
    // The whole frame has one colour, marked for table 2 and not in bit 0. Pixels outside the
    // rectangle fall under bit 0 and stay unkeyed, so position alone decides the result.
    color_table[index_at(0, 0)] = 1u << 2;  // the frame's colour belongs to table 2 only
    h().set_track(TRACK_MASK_TYPE, 1);
    h().set_track(TRACK_MASK_COLOR1, 7);
    host::Frame out = h().process(1);
    PIXEL_YC white = host::rgb_to_yc(rgb(255, 255, 255));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // All four edges are inclusive: 13 columns by 27 rows, 351 white pixels, and each
            // pixel outside must differ from white.
            bool inside = x >= 8 && x <= 20 && y >= 4 && y <= 30;
            ASSERT_EQ(inside, testing_support::same_yc(out.at(x, y), white)) << x << "," << y;
        }
}

}  // namespace
