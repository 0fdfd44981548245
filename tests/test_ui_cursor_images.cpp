// The ten pen cursors as the module loads them: each outlines its pen at the
// zoom it is drawn for, with the hotspot on the pointer's pixel.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/headless/cursor_resources.h"
#include "tests/test_ui_support.h"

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
        HCURSOR c = pen_cursors[PEN_CURSOR_INDEX(k.pen, k.zoom)];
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
