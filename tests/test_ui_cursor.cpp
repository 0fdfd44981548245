// The pen cursor the handler sets while picking or recording: chosen by pen
// and by the preview's zoom as measured from the pointer and the main window.
#include "tests/test_ui_support.h"

namespace {

class UiCursor : public ui_testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        h().start();
        h().set_check(CHECK_PICK_MODE, 1);
    }
    // A move without a button: sets the cursor, picks nothing.
    int hover(int frame_x, int screen_x) {
        headless::set_cursor_pos(screen_x, 300);
        return h().mouse_move(frame_x, 10, 0);
    }
};

struct ScaleCase {
    int frame_x, screen_x;
    int zoom;  // the cursor drawn for zoom 1 or 2; 0 leaves the cursor as it was
};

// The main window's left edge is at 100; the preview starts 5 pixels right of it.
const ScaleCase kScales[] = {
    {0, 2000, 1},   // frame column 0 counts as zoom 1 wherever the pointer is
    {10, 115, 1},   // 1.0
    {10, 120, 1},   // 1.5 exactly
    {10, 121, 2},   // 1.6
    {10, 130, 2},   // 2.5 exactly
    {10, 131, 0},   // 2.6
    {10, 145, 0},   // 4.0
    {1000, 1605, 1}, {1000, 1606, 2}, {1000, 2605, 2}, {1000, 2606, 0},
    {10, 100, 1},   // left of the preview: a negative zoom
    {10, 105, 1},   // zoom 0
    {-10, 200, 1},  // a negative frame column
    {-10, 85, 2},   // both negative: zoom 2
};

TEST_F(UiCursor, ZoomPicksTheCursorColumnAndTooLargeAZoomLeavesTheCursor) {
    for (const ScaleCase& c : kScales) {
        for (int pen = 1; pen <= 5; ++pen) {
            SCOPED_TRACE(testing::Message() << "frame x " << c.frame_x << " screen x " << c.screen_x << " pen " << pen);
            h().set_track(TRACK_PEN, pen);
            SetCursor(nullptr);
            int sets = headless::set_cursor_calls();
            EXPECT_EQ(hover(c.frame_x, c.screen_x), 0);
            if (c.zoom) {
                EXPECT_EQ(cursor_id(), ui_testing::cursor_resource(pen, c.zoom));
                EXPECT_EQ(headless::current_cursor(), ui_state.pen_cursors[PEN_CURSOR_INDEX(pen, c.zoom)]);
            } else {
                EXPECT_EQ(headless::set_cursor_calls(), sets);
                EXPECT_EQ(headless::current_cursor(), nullptr);
            }
        }
    }
}

TEST_F(UiCursor, ZoomIsMeasuredFromWhereverTheMainWindowIs) {
    h().main_window->rect.left = 400;
    EXPECT_EQ(hover(10, 425), 0);  // zoom 2 from 400, 3.2 from the old place
    EXPECT_EQ(cursor_id(), ui_testing::cursor_resource(5, 2));
    EXPECT_EQ(hover(10, 415), 0);
    EXPECT_EQ(cursor_id(), ui_testing::cursor_resource(5, 1));
}

TEST_F(UiCursor, PenOutsideOneToFiveLeavesTheCursor) {
    EXPECT_EQ(hover(10, 115), 0);
    HCURSOR before = headless::current_cursor();
    int sets = headless::set_cursor_calls();
    for (int pen : {0, 6, -1, 100}) {
        h().fp.track[TRACK_PEN] = pen;  // as a project file might bring it
        EXPECT_EQ(hover(10, 115), 0);
        EXPECT_EQ(hover(0, 115), 0);
    }
    EXPECT_EQ(headless::set_cursor_calls(), sets);
    EXPECT_EQ(headless::current_cursor(), before);
}

TEST_F(UiCursor, RecordingModeShowsThePenCursorToo) {
    h().set_check(CHECK_PICK_MODE, 0);
    h().set_check(CHECK_RECORD_MODE, 1);
    h().set_track(TRACK_PEN, 3);
    EXPECT_EQ(hover(10, 125), 0);
    EXPECT_EQ(cursor_id(), ui_testing::cursor_resource(3, 2));
}

TEST_F(UiCursor, NoCursorWithoutAModeOrInRangeMode) {
    h().set_check(CHECK_PICK_MODE, 0);
    EXPECT_EQ(hover(10, 115), 0);
    EXPECT_EQ(headless::set_cursor_calls(), 0);
    for (int mode : {CHECK_PICK_MODE, CHECK_RECORD_MODE}) {
        h().set_check(mode, 1);
        h().set_check(CHECK_RANGE_MODE, 1);
        EXPECT_EQ(hover(10, 115), 0);
        EXPECT_EQ(h().mouse_down(10, 10), h().mouse_down(10, 10));
        EXPECT_EQ(headless::set_cursor_calls(), 0);
    }
}

TEST_F(UiCursor, CursorsAreLoadedInTheOrderTheHandlerLooksThemUp) {
    for (int pen = 1; pen <= 5; ++pen)
        for (int zoom = 1; zoom <= 2; ++zoom) {
            HCURSOR c = ui_state.pen_cursors[PEN_CURSOR_INDEX(pen, zoom)];
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->resource_id, ui_testing::cursor_resource(pen, zoom));
            EXPECT_EQ(c->instance, h().fp.dll_hinst);
        }
}

}  // namespace
