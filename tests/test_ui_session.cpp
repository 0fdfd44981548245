// A whole session through the host's messages alone: teach the filter a clip's
// background, clean the mask, paint corrections, save both files, and get the
// same frames from a fresh module that loads them.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "tests/test_ui_support.h"
#include "ui/ui.h"

namespace {

using testing_support::rgb;

constexpr int kW = 96, kH = 64, kFrames = 6;

// A green screen with a little noise, a red ball moving right, a few specks of
// green inside the ball, a speck and a small blot of dark dirt on the screen.
host::Frame clip_frame(int n) {
    return testing_support::frame_of(kW, kH, [n](int x, int y) {
        int cx = 30 + 6 * n, cy = 32, dx = x - cx, dy = y - cy;
        unsigned noise = (unsigned)(x * 7 + y * 13 + n * 5) % 9;
        if ((x == cx + 3 && y == cy - 2) || (x == cx - 4 && y == cy + 1)) return rgb(40, 170, 60);
        if (dx * dx + dy * dy <= 144) return rgb(200, 40 + (int)noise, 50);
        if ((x == 10 + n && y == 8) || (x >= 80 && x <= 82 && y >= 50 && y <= 52)) return rgb(20, 20, 20);
        return rgb(40 + (int)noise, 170 - (int)noise, 60 + (int)noise);
    });
}

class UiSession : public ui_testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        char dir[] = "/tmp/pelskari-session-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        table_path_ = dir_ + "/take1_ColorTable.kari";
        csv_path_ = dir_ + "/take1_HandWork.csv";
    }
    void TearDown() override {
        remove(table_path_.c_str());
        remove(csv_path_.c_str());
        rmdir(dir_.c_str());
        UiTest::TearDown();
    }
    void open_clip() {
        h().timeline.clear();
        for (int n = 0; n < kFrames; ++n) h().add_frame(clip_frame(n));
        h().start();
        h().process(0);
    }
    std::vector<host::Frame> all_outputs() {
        std::vector<host::Frame> out;
        for (int n = 0; n < kFrames; ++n) out.push_back(h().process(n));
        return out;
    }
    void click(int x, int y, int flags = MOUSE_FLAG_LBUTTON) {
        EXPECT_EQ(h().mouse_move(x, y, 0), 0);
        EXPECT_EQ(h().mouse_down(x, y, flags), 1);
    }
    std::string dir_, table_path_, csv_path_;
};

TEST_F(UiSession, SavedTablesAndCorrectionsGiveAFreshModuleTheSameFrames) {
    open_clip();
    headless::set_cursor_pos(ui_testing::kPreviewLeft + 2 * 50, 300);  // a preview at zoom 2

    // Table 1 over most of the frame, dragged out corner by corner.
    h().set_check(CHECK_TABLE1, 1);
    h().process();
    h().set_check(CHECK_RANGE_MODE, 1);
    h().set_track(TRACK_TABLE_NO, 1);
    EXPECT_EQ(h().mouse_down(70, 50, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL), 1);
    EXPECT_EQ(h().mouse_move(85, 58, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL), 1);
    EXPECT_EQ(h().mouse_down(4, 3, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT), 1);
    h().set_check(CHECK_RANGE_MODE, 0);

    // The background, picked with the big pen inside and outside the rectangle.
    h().set_check(CHECK_PICK_MODE, 1);
    h().set_track(TRACK_PEN, 5);
    click(50, 10);
    EXPECT_EQ(headless::current_cursor(), ui_state.pen_cursors[PEN_CURSOR_INDEX(5, 2)]);
    for (int x = 52; x <= 60; x += 2) EXPECT_EQ(h().mouse_move(x, 12), 1);
    click(90, 60);  // table 0, outside the rectangle
    click(8, 55);
    h().set_check(CHECK_PICK_MODE, 0);

    h().set_check(CHECK_GRAINS, 1);
    h().set_check(CHECK_ROUNDING, 1);
    h().process();

    // Corrections lasting two frames more than their own: a bite out of the
    // ball on frame 1, a patch of screen kept on frame 3, the ball filled away
    // on frame 4, and a last stamp undone.
    h().set_check(CHECK_RECORD_MODE, 1);
    h().set_track(TRACK_HOLD_FRAMES, 2);
    h().set_current_frame(1);
    h().set_track(TRACK_PEN, 3);
    click(36, 28);
    for (int x = 39; x <= 45; x += 3) EXPECT_EQ(h().mouse_move(x, 28), 1);
    h().set_current_frame(3);
    h().set_track(TRACK_PEN, 4);
    click(70, 15, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL);
    h().set_current_frame(4);
    h().set_track(TRACK_PEN, 1);
    click(54, 32);
    h().set_track(TRACK_PEN, 2);
    click(10, 10, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL);
    EXPECT_EQ(h().filter_window_title(), step_title(7));
    EXPECT_EQ(h().key_down('U'), 1);
    EXPECT_EQ(h().filter_window_title(), step_title(6));
    h().set_check(CHECK_RECORD_MODE, 0);

    std::vector<host::Frame> before = all_outputs();

    h().answer_dialog(table_path_);
    EXPECT_EQ(h().command(BUTTON_TABLE_SAVE), 1);
    h().answer_dialog(csv_path_);
    EXPECT_EQ(h().command(BUTTON_CSV_SAVE), 1);
    EXPECT_TRUE(headless::message_boxes().empty());

    // A fresh module under a fresh host with the filter's default settings.
    host_.reset();
    testing_support::reset_module_state();
    headless::reset();
    host_ = std::make_unique<host::SimHost>();
    open_clip();
    h().answer_dialog(table_path_);
    EXPECT_EQ(h().command(BUTTON_TABLE_LOAD), 1);
    h().answer_dialog(csv_path_);
    EXPECT_EQ(h().command(BUTTON_CSV_LOAD), 1);
    EXPECT_EQ(h().filter_window_title(), step_title(6));
    EXPECT_TRUE(headless::message_boxes().empty());
    EXPECT_EQ(h().check(CHECK_TABLE1), 1);
    EXPECT_EQ(h().check(CHECK_GRAINS), 1);
    EXPECT_EQ(h().check(CHECK_ROUNDING), 1);

    std::vector<host::Frame> after = all_outputs();
    for (int n = 0; n < kFrames; ++n) {
        EXPECT_TRUE(after[n].same_image(before[n])) << "frame " << n;
        EXPECT_FALSE(after[n].same_image(h().timeline[n])) << "frame " << n << " shows keying";
    }
    // The screen is keyed, the ball kept until the fill of frame 4 takes it.
    h().process(0);
    EXPECT_EQ(key_mask[MASK_AT(50, 10)], 1);
    EXPECT_EQ(key_mask[MASK_AT(90, 60)], 1);
    EXPECT_EQ(key_mask[MASK_AT(30, 32)], 0);
    h().process(4);
    EXPECT_EQ(key_mask[MASK_AT(54, 32)], 1);

    // Every part counts: without grain removal, edge rounding or the two
    // newest corrections the frames come out otherwise.
    for (int stage : {CHECK_GRAINS, CHECK_ROUNDING}) {
        h().set_check(stage, 0);
        EXPECT_FALSE(h().process(0).same_image(before[0])) << "check " << stage;
        h().set_check(stage, 1);
    }
    EXPECT_EQ(h().command(BUTTON_CSV_UNDO), 1);
    EXPECT_EQ(h().command(BUTTON_CSV_UNDO), 1);
    EXPECT_TRUE(h().process(1).same_image(before[1]));
    EXPECT_FALSE(h().process(3).same_image(before[3]));
    EXPECT_FALSE(h().process(4).same_image(before[4]));
}

}  // namespace
