// The ten pen cursors as the module loads them: each outlines its pen at the
// zoom it is drawn for, with the hotspot on the pointer's pixel.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "platform/headless/cursor_resources.h"
#include "tests/test_ui_support.h"
#include "ui/ui.h"

namespace {

struct CursorCase {
    int pen, zoom;
    int hot_x, hot_y;
    int white_pixels;
};
const CursorCase kCursors[] = {
    {1, 1, 1, 1, 1},  {1, 2, 1, 1, 4},   {2, 1, 1, 1, 4},  {2, 2, 1, 1, 16},  {3, 1, 2, 2, 9},
    {3, 2, 3, 3, 36}, {4, 1, 3, 3, 21},  {4, 2, 5, 5, 84}, {5, 1, 4, 4, 37},  {5, 2, 7, 7, 148},
};

enum { kTransparent = 0, kWhite = 1, kBlack = 2 };

class UiCursorImages : public ui_testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        h().start();
    }
    static int pixel(HCURSOR c, int x, int y) {
        if (x < 0 || y < 0 || x >= 32 || y >= 32) return kTransparent;
        return c->pixels[32 * y + x];
    }
};

TEST_F(UiCursorImages, EachCursorIsTheWhiteFootprintWithAnEdgeOutline) {
    for (const CursorCase& k : kCursors) {
        SCOPED_TRACE(testing::Message() << "pen " << k.pen << " zoom " << k.zoom);
        HCURSOR c = ui_state.pen_cursors[PEN_CURSOR_INDEX(k.pen, k.zoom)];
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->has_image);
        EXPECT_EQ(c->hot_x, k.hot_x);
        EXPECT_EQ(c->hot_y, k.hot_y);
        int white = 0, min_x = 32, min_y = 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                int p = pixel(c, x, y);
                ASSERT_TRUE(p == kTransparent || p == kWhite || p == kBlack) << x << "," << y;
                bool beside_white = pixel(c, x - 1, y) == kWhite || pixel(c, x + 1, y) == kWhite ||
                                    pixel(c, x, y - 1) == kWhite || pixel(c, x, y + 1) == kWhite;
                if (p == kWhite) {
                    ++white;
                    min_x = std::min(min_x, x);
                    min_y = std::min(min_y, y);
                } else {
                    EXPECT_EQ(p, beside_white ? kBlack : kTransparent) << x << "," << y;
                }
            }
        EXPECT_EQ(white, k.white_pixels);
        EXPECT_EQ(min_x, 1);
        EXPECT_EQ(min_y, 1);
        EXPECT_EQ(pixel(c, k.hot_x, k.hot_y), kWhite);
    }
}

using Offsets = std::set<std::pair<int, int>>;

// The frame pixels, relative to the pointer's, that the cursor's white area
// covers at its zoom when the hotspot sits on the pointer's pixel; a pixel
// counts only when its whole zoom x zoom block is white.
Offsets covered_pixels(HCURSOR c, int zoom) {
    std::map<std::pair<int, int>, int> white;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (c->pixels[32 * y + x] == kWhite) {
                // floor division: pixels left of or above the hotspot belong to negative offsets
                int dx = (x - c->hot_x + 64 * zoom) / zoom - 64, dy = (y - c->hot_y + 64 * zoom) / zoom - 64;
                ++white[{dx, dy}];
            }
    Offsets out;
    for (auto& [offset, count] : white) {
        EXPECT_EQ(count, zoom * zoom) << "a partly white frame pixel at " << offset.first << "," << offset.second;
        out.insert(offset);
    }
    return out;
}

constexpr int kPointerX = 20, kPointerY = 20;

// Every pixel its own colour, far enough from its neighbours' to stay apart.
host::Frame distinct_colors() {
    return testing_support::frame_of(64, 48, [](int x, int y) { return testing_support::rgb(4 * x, 5 * y, 100); });
}

// The pixels keyed in the last processed frame, relative to the pointer.
Offsets keyed_pixels() {
    Offsets out;
    for (int y = 0; y < core_state.frame_h; ++y)
        for (int x = 0; x < core_state.frame_w; ++x)
            if (key_mask[MASK_AT(x, y)]) out.insert({x - kPointerX, y - kPointerY});
    return out;
}

class UiCursorFootprint : public UiCursorImages {
protected:
    void SetUp() override {
        UiCursorImages::SetUp();
        h().timeline.clear();
        h().add_frame(distinct_colors());
        h().process(0);
        headless::set_cursor_pos(ui_testing::kPreviewLeft + kPointerX, 300);  // zoom 1
    }
};

TEST_F(UiCursorFootprint, WhiteAreaCoversWhatAPickTouches) {
    h().set_track(TRACK_COLOR_WIDTH, 0);  // each pick marks just the pixel's own colour
    h().set_track(TRACK_WIDTH_AID, 0);
    h().set_check(CHECK_PICK_MODE, 1);
    for (int pen = 1; pen <= 5; ++pen) {
        SCOPED_TRACE(testing::Message() << "pen " << pen);
        h().set_track(TRACK_PEN, pen);
        h().command(BUTTON_TABLE_CLEAR);  // answered Yes
        ASSERT_EQ(h().mouse_down(kPointerX, kPointerY), 1);
        EXPECT_EQ(headless::current_cursor(), ui_state.pen_cursors[PEN_CURSOR_INDEX(pen, 1)]);
        Offsets picked = keyed_pixels();
        EXPECT_EQ(picked.count({0, 0}), 1u);
        for (int zoom = 1; zoom <= 2; ++zoom)
            EXPECT_EQ(covered_pixels(ui_state.pen_cursors[PEN_CURSOR_INDEX(pen, zoom)], zoom), picked) << "zoom " << zoom;
    }
}

TEST_F(UiCursorFootprint, WhiteAreaCoversWhatAStampWrites) {
    h().set_check(CHECK_RECORD_MODE, 1);
    for (int pen = 2; pen <= 5; ++pen) {
        SCOPED_TRACE(testing::Message() << "pen " << pen);
        h().set_track(TRACK_PEN, pen);
        h().key_down('U');
        ASSERT_EQ(h().mouse_down(kPointerX, kPointerY), 1);
        Offsets stamped = keyed_pixels();
        EXPECT_EQ(stamped.count({0, 0}), 1u);
        for (int zoom = 1; zoom <= 2; ++zoom)
            EXPECT_EQ(covered_pixels(ui_state.pen_cursors[PEN_CURSOR_INDEX(pen, zoom)], zoom), stamped) << "zoom " << zoom;
    }
}

TEST(UiCursorFiles, OnlyTheTenCursorsAreResources) {
    headless::reset();
    for (int id : {50010, 50013, 50061, 50001, 1, 0}) EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(id)), nullptr) << id;
    EXPECT_EQ(LoadCursorA(nullptr, "PEN1"), nullptr);
    HCURSOR first = LoadCursorA(nullptr, MAKEINTRESOURCEA(50031));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(50031)), first);  // loaded once, shared after
    headless::reset();
}

// A cut-short or altered file is refused, never read past its end.
TEST(UiCursorFiles, BrokenCursorFilesAreRefused) {
    int resources = 0;
    for (const headless::cursor_resource* r = headless::cursor_resources; r->id; ++r, ++resources) {
        headless::decoded_cursor out;
        ASSERT_TRUE(headless::decode_cur(r->bytes, r->size, &out));
        for (size_t n = 0; n < r->size; ++n) EXPECT_FALSE(headless::decode_cur(r->bytes, n, &out)) << n;
        std::vector<unsigned char> bytes(r->bytes, r->bytes + r->size);
        bytes[22 + 14] = 4;  // four bits per pixel
        EXPECT_FALSE(headless::decode_cur(bytes.data(), bytes.size(), &out));
        bytes = std::vector<unsigned char>(r->bytes, r->bytes + r->size);
        bytes[18] = 0xff;  // image offset far beyond the end
        EXPECT_FALSE(headless::decode_cur(bytes.data(), bytes.size(), &out));
    }
    EXPECT_EQ(resources, 10);
}

}  // namespace
