// Replay of the correction log onto the key mask of each frame.
#include <string.h>

#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/test_corrections_support.h"

using namespace testing_support;

namespace {

using Rows = std::vector<std::string>;

class Replay : public CorrectionsTest {
protected:
    // Whether the key mask of frame n holds a keyed pixel at (x, y).
    bool keyed(int n, int x, int y) { return mask_of_frame(n)[y][x] == '#'; }
};

const Rows kEmpty9 = {".........", ".........", ".........", ".........", ".........",
                      ".........", ".........", ".........", "........."};

// The 7 x 7 disc around (4, 4) and the 3 x 3 square, drawn by hand.
const Rows kDisc9 = {".........", "...###...", "..#####..", ".#######.", ".#######.",
                     ".#######.", "..#####..", "...###...", "........."};
const Rows kSquare9 = {".........", ".........", ".........", "...###...", "...###...",
                       "...###...", ".........", ".........", "........."};

Rows invert(Rows rows) {
    for (auto& row : rows)
        for (char& c : row) c = c == '#' ? '.' : '#';
    return rows;
}

TEST_F(Replay, RecordAppliesFromItsFrameThroughItsDuration) {
    ASSERT_EQ(load_records({{3, 0, 2, 1, 1}, {10, 5, 2, 6, 6}}), 1);
    struct Case {
        int frame;
        bool first, second;
    } cases[] = {{2, false, false},  {3, true, false},   {4, false, false}, {9, false, false},
                 {10, false, true},  {15, false, true},  {16, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        Rows mask = mask_of_frame(c.frame);
        EXPECT_EQ(mask[1][1] == '#', c.first);
        EXPECT_EQ(mask[6][6] == '#', c.second);
    }
}

TEST_F(Replay, RecordedStampShowsOnTheFramesItLasts) {
    h().current_frame = 2;
    h().set_track(TRACK_PEN, 3);
    h().set_track(TRACK_HOLD_FRAMES, 1);
    ASSERT_EQ(record_at(4, 4), 1);
    EXPECT_EQ(mask_of_frame(1), kEmpty9);
    EXPECT_EQ(mask_of_frame(2), kSquare9);
    EXPECT_EQ(mask_of_frame(3), kSquare9);
    EXPECT_EQ(mask_of_frame(4), kEmpty9);
}

// A frame number read from a file wraps to a negative one; the span still counts from it.
TEST_F(Replay, NegativeFrameNumberCoversTheFramesAfterIt) {
    ASSERT_EQ(load_text("4294967295, 2, 2, 0, 0\n"), 1);
    EXPECT_EQ(records()[0].frame, -1);
    EXPECT_TRUE(keyed(0, 0, 0));
    EXPECT_TRUE(keyed(1, 0, 0));
    EXPECT_FALSE(keyed(2, 0, 0));
}

// The timeline cannot reach frame numbers near the 32-bit limit, so the frame's
// record reports them to the replay directly.
TEST_F(Replay, CoverageNearTheLargestFrameNumberDoesNotOverflow) {
    ASSERT_EQ(load_text("2147483645, 5, 2, 4, 4\n2147483647, 0, 2, 0, 0\n"), 1);
    h().process(0);
    struct Case {
        int frame;
        bool first, second;
    } cases[] = {{2147483644, false, false}, {2147483645, true, false}, {2147483646, true, false},
                 {2147483647, true, true},   {-2147483647 - 1, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        memset(key_mask, 0, MASK_BYTES);
        FILTER_PROC_INFO info{};
        info.w = info.h = 9;
        info.editp = &h();
        frame_run run{&h().fp, &info, &h(), c.frame, 9, 9, 9};
        apply_corrections(&run);
        EXPECT_EQ(key_mask[MASK_AT(4, 4)], c.first ? 1 : 0);
        EXPECT_EQ(key_mask[MASK_AT(0, 0)], c.second ? 1 : 0);
    }
}

TEST_F(Replay, StampsAreCutAtTheFrameEdges) {
    struct Case {
        const char* what;
        csv_record record;
        Rows expected;
    } cases[] = {
        {"square at the top-left corner", {0, 0, 3, 0, 0},
         {"##.......", "##.......", ".........", ".........", ".........", ".........", ".........",
          ".........", "........."}},
        {"2 x 2 at the bottom-right corner", {0, 0, 2, 8, 8},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          ".........", "........#"}},
        {"disc one column in from the right", {0, 0, 5, 7, 4},
         {".........", "......###", ".....####", "....#####", "....#####", "....#####", ".....####",
          "......###", "........."}},
        {"disc whose point is beyond the right edge", {0, 0, 5, 10, 4},
         {".........", ".........", "........#", ".......##", ".......##", ".......##", "........#",
          ".........", "........."}},
        {"disc below the frame", {0, 0, 5, 4, 20}, kEmpty9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load_records({c.record}), 1);
        EXPECT_EQ(mask_of_frame(0), c.expected);
        // Nothing is written right of the frame either, where the host cannot look.
        for (int y = 0; y < 9; ++y) EXPECT_EQ(key_mask[MASK_AT(9, y)], 0) << "row " << y;
    }
}

TEST_F(Replay, StampLeftOfAndAboveTheFrame) {
    h().set_track(TRACK_PEN, 4);
    ASSERT_EQ(record_at(-1, 4), 1);
    ASSERT_EQ(record_at(3, -2), 1);
    EXPECT_EQ(mask_of_frame(0), (Rows{"..###....", ".........", "#........", "##.......", "##.......",
                                      "##.......", "#........", ".........", "........."}));
}

TEST_F(Replay, LaterStampsWinWhereTheyOverlap) {
    // Keyed disc, then a kept square inside it: the square shows as a hole.
    ASSERT_EQ(load_records({{0, 0, 5, 4, 4}, {0, 0, 103, 4, 4}}), 1);
    Rows hole = kDisc9;
    for (int y = 3; y <= 5; ++y) hole[y] = ".##...##.";
    EXPECT_EQ(mask_of_frame(0), hole);
    // The other way round the square is written over by the disc.
    ASSERT_EQ(load_records({{0, 0, 103, 4, 4}, {0, 0, 5, 4, 4}}), 1);
    EXPECT_EQ(mask_of_frame(0), kDisc9);
}

// Key-0 codes are shown against a keyed frame made of nine keyed squares.
TEST_F(Replay, EveryPenCodeDecodesToAShapeAndAKeyValue) {
    std::vector<csv_record> keyed_frame;
    for (int y = 1; y < 9; y += 3)
        for (int x = 1; x < 9; x += 3) keyed_frame.push_back({0, 0, 3, x, y});
    struct Case {
        int code;
        Rows on_kept, on_keyed;
    } cases[] = {
        {0, kEmpty9, invert(kEmpty9)},     {100, kEmpty9, invert(kEmpty9)},
        {5, kDisc9, invert(kEmpty9)},      {6, kDisc9, invert(kEmpty9)},
        {7, kDisc9, invert(kEmpty9)},      {105, kEmpty9, invert(kDisc9)},
        {106, kEmpty9, invert(kDisc9)},    {107, kEmpty9, invert(kDisc9)},
        {99, kSquare9, invert(kEmpty9)},   {255, kEmpty9, invert(kSquare9)},
        {11, kSquare9, invert(kEmpty9)},   {203, kEmpty9, invert(kDisc9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(load_records({{0, 0, c.code, 4, 4}}), 1);
        EXPECT_EQ(mask_of_frame(0), c.on_kept);
        std::vector<csv_record> list = keyed_frame;
        list.push_back({0, 0, c.code, 4, 4});
        ASSERT_EQ(load_records(list), 1);
        EXPECT_EQ(mask_of_frame(0), c.on_keyed);
    }
}

// A 9 x 5 frame split by a wall of two squares (columns 3..5) recorded after
// the fills: every stamp of the frame bounds the fills, wherever it stands in the log.
TEST_F(Replay, FillsRunAfterEveryStampOfTheFrame) {
    use_frames(9, 5, 20);
    const std::vector<csv_record> wall = {{0, 0, 3, 4, 1}, {0, 0, 3, 4, 3}};
    struct Case {
        const char* what;
        std::vector<csv_record> fills;
        std::string row;  // every row alike
    } cases[] = {
        {"no fill", {}, "...###..."},
        {"fill left of the wall", {{0, 0, 1, 1, 2}}, "######..."},
        {"fill recorded with Ctrl still keys out", {{0, 0, 101, 7, 2}}, "...######"},
        {"fill whose point the wall covers", {{0, 0, 1, 4, 2}}, "...###..."},
        {"two fills in one region", {{0, 0, 1, 0, 0}, {0, 0, 1, 2, 4}}, "######..."},
        {"fills in both regions", {{0, 0, 1, 0, 0}, {0, 0, 1, 2, 4}, {0, 0, 1, 8, 0}}, "#########"},
        {"fill points outside the frame", {{0, 0, 1, 9, 2}, {0, 0, 1, 1, 5}}, "...###..."},
        {"fill of another frame", {{5, 0, 1, 1, 2}}, "...###..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<csv_record> list = c.fills;
        list.insert(list.end(), wall.begin(), wall.end());
        ASSERT_EQ(load_records(list), 1);
        EXPECT_EQ(mask_of_frame(0), Rows(5, c.row));
    }
}

// Stages before the replay leave marks in aux_map (here the table map); the
// fills start from a cleared map all the same.
TEST_F(Replay, FillIsNotBlockedByEarlierStages) {
    tables_state.table_header.rects[0] = table_rect{0, 8, 0, 8};
    h().set_check(CHECK_TABLE1, 1);
    ASSERT_EQ(load_records({{0, 0, 5, 4, 4}, {0, 0, 1, 0, 0}}), 1);
    EXPECT_EQ(mask_of_frame(0), invert(kEmpty9));
}

TEST_F(Replay, RecordedFillKeysOutTheRegionUnderThePointer) {
    h().set_track(TRACK_PEN, 3);
    for (int y = 0; y < 9; ++y) record_at(4, y);  // a wall down the middle
    h().set_track(TRACK_PEN, 1);
    record_at(8, 8);
    EXPECT_EQ(mask_of_frame(0), Rows(9, "...######"));
    EXPECT_EQ(mask_of_frame(1), Rows(9, "........."));
}

TEST_F(Replay, EmptyLogLeavesTheMaskAndClearsTheVisitedMarks) {
    // Table 1 governs the whole frame, so the table map fills aux_map with 1.
    tables_state.table_header.rects[0] = table_rect{0, 8, 0, 8};
    h().set_check(CHECK_TABLE1, 1);
    EXPECT_EQ(mask_of_frame(0), kEmpty9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < MASK_ROW_BYTES; ++x) ASSERT_EQ(aux_map[MASK_AT(x, y)], 0) << x << "," << y;
}

}  // namespace
