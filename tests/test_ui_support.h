// The filter window as the tests of its handler see it: a started host with a
// small clip, the cursor the preview shows, the title the handler writes.
#ifndef PELSKARI_TESTS_TEST_UI_SUPPORT_H
#define PELSKARI_TESTS_TEST_UI_SUPPORT_H

#include <string>

#include "plugin/plugin.h"
#include "tests/support.h"
#include "ui/ui.h"

namespace ui_testing {

// The main window's left edge as the simulated host places it, plus the
// margin of the preview inside it.
constexpr int kPreviewLeft = 100 + 5;

// The resource ids of the pen cursors, as the resource script numbers them:
// kCursorIds[pen - 1][zoom - 1].
constexpr int kCursorIds[5][2] = {{50011, 50012}, {50021, 50022}, {50031, 50032}, {50041, 50042}, {50051, 50052}};
inline int cursor_resource(int pen, int zoom) { return kCursorIds[pen - 1][zoom - 1]; }

class UiTest : public testing_support::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        h().add_frame(testing_support::solid_frame(64, 48, testing_support::rgb(30, 60, 90)));
    }
    // The resource id of the cursor last set; 0 when none was.
    int cursor_id() const {
        HCURSOR c = headless::current_cursor();
        return c ? c->resource_id : 0;
    }
    // Puts the pointer where a preview at `zoom` shows frame column `frame_x`.
    void point_at(int frame_x, double zoom) {
        headless::set_cursor_pos(kPreviewLeft + (int)(frame_x * zoom), 300);
    }
    static std::string step_title(int count) {
        return testing_support::sjis("ペルスカリ(手動修正Step数=" + std::to_string(count) + ")");
    }
    std::string host_title() const { return testing_support::sjis("ペルスカリ"); }
};

}  // namespace ui_testing

#endif
