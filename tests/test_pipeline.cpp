// The frame pipeline as the host sees it: guards, the RGB cache, the table
// map through range display, the keying rule, the busy flag, the size limit.
#include <string.h>

#include "core/file_dialog.h"
#include "host/host_records.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/support.h"

using namespace testing_support;

namespace {

// The colour code's PIXEL, spelled out independently of the module.
PIXEL code_pixel(int code) { return rgb(code & 2 ? 255 : 0, code & 4 ? 255 : 0, code & 1 ? 255 : 0); }
// Code 1 is blue, 2 red, 4 green and 7 white. The tests compare output exactly, so the expected
// colour goes through the host's own conversion.
PIXEL_YC code_yc(int code) { return host::rgb_to_yc(code_pixel(code)); }
// Blue is the high byte and red the low one, so pure green is entry 0x00ff00. This must match the
// order in which the pipeline indexes color_table, or a test would mark some other colour.
unsigned index_of(PIXEL p) { return (unsigned)p.b << 16 | (unsigned)p.g << 8 | p.r; }
// Integer division drops the fraction toward zero: a sum of -3 gives -1, where a right shift would
// give -2.
short half(int v, int p) { return (short)((v + p) / 2); }

// Since each gradient pixel has its own colour, one color_table entry picks out one pixel. The
// tests index by the original RGB, so they rely on that colour coming back unchanged from YC.
class Pipeline : public HostTest {
protected:
    // A frame whose every pixel has its own colour.
    static PIXEL color_at(int x, int y) { return rgb(10 + x * 7, 20 + y * 11, 128); }
    // At 24x16 the largest components are 171 and 185. A width above 36 or a height above 22 would
    // take them past 255.
    void add_gradient(int w = 24, int h = 16) { h_add(frame_of(w, h, color_at)); }
    void h_add(const host::Frame& f) { h().add_frame(f); }
    // t runs from 1 to 7, as table 0 has no check box. The rectangle is top, bottom, left, right,
    // with all four edges included.
    void enable(int t, table_rect r) {
        h().set_check(CHECK_TABLE1 + t - 1, 1);
        *table_rect_of(t) = r;
    }
    // The output a range display gives for a pixel governed by table t.
    PIXEL_YC tinted(PIXEL_YC in, int t) {
        // Table 0 has no tint at all, so its pixels must equal the input exactly and not be
        // averaged with a colour.
        if (t == 0) return in;
        PIXEL_YC p = code_yc(t);
        return PIXEL_YC{half(in.y, p.y), half(in.cb, p.cb), half(in.cr, p.cr)};
    }
};

// The gradient is 16 rows high and the host's conversion is called once per row, so 16 calls are
// one whole frame and 32 are two.
TEST_F(Pipeline, ConvertsOncePerFrameNumber) {
    add_gradient();
    add_gradient();
    h().process(0);
    EXPECT_EQ(h().yc2rgb_calls, 16);
    h().process(0);
    h().process(0);
    EXPECT_EQ(h().yc2rgb_calls, 16) << "same frame number: the conversion is reused";
    h().process(1);
    EXPECT_EQ(h().yc2rgb_calls, 32);
    EXPECT_EQ(pipeline_state.cached_frame_no, 1);
}

// Stopping sets the cached number to -1, which matches no frame. Were it left at 0, frame 0 would
// be keyed from buffers that were never filled after the restart.
TEST_F(Pipeline, ARestartedModuleConvertsAgain) {
    add_gradient();
    h().process(0);
    h().stop();
    EXPECT_EQ(pipeline_state.cached_frame_no, -1);
    h().start();
    h().process(0);
    EXPECT_EQ(h().yc2rgb_calls, 32) << "the new buffers hold no conversion";
}

// The cache is looked up by frame number alone. After the pixels turn red the kept RGB is still
// green, whose entry has bit 0 set, so the pixel comes out keyed. A fresh conversion would find
// red and leave it.
TEST_F(Pipeline, ChangedImageUnderTheSameNumberIsKeyedWithTheOldConversion) {
    h().add_frame(solid_frame(8, 8, rgb(0, 255, 0)));
    h().start();
    color_table[index_of(rgb(0, 255, 0))] = 1;  // green belongs to table 0
    host::Frame out = h().process(0);
    EXPECT_TRUE(same_yc(out.at(3, 3), code_yc(1)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) h().timeline[0].at(x, y) = host::rgb_to_yc(rgb(255, 0, 0));
    out = h().process(0);
    EXPECT_TRUE(same_yc(out.at(3, 3), code_yc(1))) << "still keyed: the red image was not converted";
}

// Bit n of an entry belongs to table n. With no table enabled only bit 0 counts, so 0x01 keys its
// pixel while 0xfe, with the seven other bits set, does not.
TEST_F(Pipeline, KeysAPixelOutsideEveryRectangleByBitZero) {
    add_gradient();
    h().start();
    color_table[index_of(color_at(2, 3))] = 0x01;
    color_table[index_of(color_at(4, 5))] = 0xfe;  // every table but 0
    host::Frame out = h().process(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            bool keyed = x == 2 && y == 3;
            PIXEL_YC expect = keyed ? code_yc(1) : h().timeline[0].at(x, y);
            ASSERT_TRUE(same_yc(out.at(x, y), expect)) << x << "," << y;
        }
}

// The governing table, made visible by range display: each pixel is tinted
// toward its table's colour, pixels of table 0 are unchanged.
struct GoverningCase {
    const char* name;
    std::vector<std::pair<int, table_rect>> enabled;  // table, rectangle
    // These rectangles are written while their check boxes stay off.
    std::vector<std::pair<int, table_rect>> disabled;
    // Returns the table that governs the pixel, or 0. It is a plain function pointer, so a case's
    // lambda can't capture and repeats its rectangle's numbers.
    int (*expected)(int x, int y);
};

class GoverningTable : public Pipeline, public ::testing::WithParamInterface<GoverningCase> {};

// Comparing each pixel with its tint shows which table governs it, without any keying involved.
TEST_P(GoverningTable, RangeDisplayShowsIt) {
    const GoverningCase& c = GetParam();
    add_gradient();
    h().start();
    for (auto& e : c.enabled) enable(e.first, e.second);
    for (auto& d : c.disabled) *table_rect_of(d.first) = d.second;
    h().set_check(CHECK_RANGE_MODE, 1);
    color_table[index_of(color_at(1, 1))] = 0xff;  // keying does not run in range mode
    host::Frame out = h().process(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_TRUE(same_yc(out.at(x, y), tinted(h().timeline[0].at(x, y), c.expected(x, y))))
                << c.name << " at " << x << "," << y;
}

// Edges are included, so an all-zero rectangle still covers the pixel (0, 0). The rectangles that
// mark nothing are inverted in rows or columns, start at row 16 just below the frame, or end at
// column -1 just left of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoverningTable,
    ::testing::Values(
        GoverningCase{"overlap: higher table wins",
                      {{2, {2, 9, 3, 12}}, {5, {6, 14, 8, 20}}},
                      {},
                      [](int x, int y) {
                          // Table 5 is tested before table 2 because the higher one wins: the
                          // pixel at x 10, y 7 lies in both rectangles and belongs to 5.
                          if (y >= 6 && y <= 14 && x >= 8 && x <= 20) return 5;
                          if (y >= 2 && y <= 9 && x >= 3 && x <= 12) return 2;
                          return 0;
                      }},
        GoverningCase{"disabled table is ignored",
                      {{2, {2, 9, 3, 12}}},
                      {{5, {0, 15, 0, 23}}},
                      [](int x, int y) { return (y >= 2 && y <= 9 && x >= 3 && x <= 12) ? 2 : 0; }},
        GoverningCase{"clipped at the frame's edges",
                      {{3, {-5, 3, 20, 400}}},
                      {},
                      [](int x, int y) { return (y <= 3 && x >= 20) ? 3 : 0; }},
        GoverningCase{"inverted and outside rectangles mark nothing",
                      {{1, {9, 2, 0, 23}}, {4, {0, 15, 12, 3}}, {6, {16, 20, 0, 23}}, {7, {0, 15, -9, -1}}},
                      {},
                      [](int, int) { return 0; }},
        GoverningCase{"all-zero rectangles give (0, 0) to the highest enabled table",
                      {{1, {0, 0, 0, 0}}, {7, {0, 0, 0, 0}}},
                      {},
                      [](int x, int y) { return x == 0 && y == 0 ? 7 : 0; }},
        GoverningCase{"rectangles at the 32-bit extremes cover the frame",
                      {{6, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}}},
                      {},
                      [](int, int) { return 6; }}));

// Both colours carry only bit 5. The pixel in row 2 lies in table 5's rectangle and is keyed,
// while the one in row 12 falls to table 0, whose bit is clear, and passes unchanged.
TEST_F(Pipeline, KeyingUsesTheGoverningTablesBit) {
    add_gradient();
    h().start();
    enable(5, {0, 7, 0, 23});  // top half governed by table 5
    PIXEL top = color_at(4, 2), bottom = color_at(4, 12);
    color_table[index_of(top)] = 1 << 5;
    color_table[index_of(bottom)] = 1 << 5;  // not keyed: its pixel is governed by table 0
    host::Frame out = h().process(0);
    EXPECT_TRUE(same_yc(out.at(4, 2), code_yc(1)));
    EXPECT_TRUE(same_yc(out.at(4, 12), h().timeline[0].at(4, 12)));
}

TEST_F(Pipeline, RangeTintTruncatesTowardZero) {
    host::Frame f(4, 1);
    h().add_frame(f);
    h().start();
    enable(7, {0, 0, 0, 3});
    h().set_check(CHECK_RANGE_MODE, 1);
    PIXEL_YC p = code_yc(7);
    // sums of -3, 3, -1 and 1 with the palette's components
    const int sums[4] = {-3, 3, -1, 1};
    // The pixels are written as YC directly so that adding the palette colour gives exactly the
    // wanted sum; halved, -3, 3, -1 and 1 become -1, 1, 0 and 0.
    for (int x = 0; x < 4; ++x)
        h().timeline[0].at(x, 0) = PIXEL_YC{(short)(sums[x] - p.y), (short)(sums[x] - p.cb), (short)(sums[x] - p.cr)};
    host::Frame out = h().process(0);
    const short expect[4] = {-1, 1, 0, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(out.at(x, 0).y, expect[x]);
        EXPECT_EQ(out.at(x, 0).cb, expect[x]);
        EXPECT_EQ(out.at(x, 0).cr, expect[x]);
    }
}

// Words 8 and 15 start at 5, so the 0 expected of them proves that they are written, while word 0
// must keep its 77. Checking the third table sets word 3.
TEST_F(Pipeline, SnapshotFollowsTheSettingsButNotWordZero) {
    add_gradient();
    h().start();
    tables_state.table_settings[0] = 77;
    tables_state.table_settings[8] = tables_state.table_settings[15] = 5;
    h().set_check(CHECK_TABLE1 + 2, 1);
    h().set_check(CHECK_GRAINS, 1);
    h().set_check(CHECK_ROUNDING, 1);
    h().set_track(TRACK_GRAIN_SIZE, 33);
    h().set_track(TRACK_MASK_TYPE, 2);
    h().set_track(TRACK_MASK_COLOR1, 6);
    h().set_track(TRACK_MASK_COLOR2, 3);
    h().process(0);
    const int32_t expect[16] = {77, 0, 0, 1, 0, 0, 0, 0, 0, 33, 2, 6, 3, 1, 1, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tables_state.table_settings[i], expect[i]) << "word " << i;
}

// Guards: the frame passes unchanged and nothing the pipeline publishes moves.
TEST_F(Pipeline, GuardsLeaveFrameAndSnapshotUntouched) {
    add_gradient();
    h().set_track(TRACK_MASK_TYPE, 3);  // would repaint every pixel
    h().start();
    // A run that got past the guard would overwrite this word with the grain size track, so 1234
    // still being there shows that no snapshot was taken.
    tables_state.table_settings[9] = 1234;
    struct Case {
        const char* name;
        std::function<void()> arrange, undo;
    } cases[] = {
        {"no video open", [&] { h().editing = 0; }, [&] { h().editing = 1; }},
        {"file dialog open", [&] { core_state.dialog_busy = 1; }, [&] { core_state.dialog_busy = 0; }},
    };
    // Each case is undone before the next, so that one guard at a time is what stops the frame.
    for (auto& c : cases) {
        c.arrange();
        host::Frame out = h().process(0);
        EXPECT_TRUE(out.same_image(h().timeline[0])) << c.name;
        EXPECT_EQ(core_state.frame_w, 0) << c.name;
        EXPECT_EQ(tables_state.table_settings[9], 1234) << c.name;
        EXPECT_EQ(h().yc2rgb_calls, 0) << c.name;
        c.undo();
    }
    // Without its records the procedure still has to report success.
    EXPECT_EQ(h().fp.func_proc(nullptr, nullptr), TRUE);
    EXPECT_EQ(h().fp.func_proc(&h().fp, nullptr), TRUE);
    // writing the output counts as a video being open
    h().editing = 0;
    h().saving = 1;
    host::Frame out = h().process(0);
    EXPECT_FALSE(out.same_image(h().timeline[0]));
    EXPECT_EQ(core_state.frame_w, 24);
}

// The nested call works on its own copy of the frame, so what it did can be told apart from the
// outer run. On a multi-thread host it returns TRUE and leaves the copy as it was; otherwise it
// runs and repaints it.
TEST_F(Pipeline, BusyFlagTurnsAwayANestedRunOnlyOnMultiThreadHosts) {
    add_gradient();
    h().set_track(TRACK_MASK_TYPE, 3);
    for (bool multi : {true, false}) {
        h().multi_thread = multi;
        host::Frame nested_frame = h().timeline[0];
        FILTER_PROC_INFO info = host::proc_info(nested_frame.pixels.data(), nullptr, nested_frame.w, nested_frame.h,
                                                nested_frame.pitch, 0, h().frame_count(), &h());
        BOOL nested_result = FALSE;
        // The hook holds references to this pass's locals, so it is set anew on each pass before
        // process runs.
        h().during_proc = [&] { nested_result = h().fp.func_proc(&h().fp, &info); };
        host::Frame out = h().process(0);
        EXPECT_EQ(nested_result, TRUE);
        EXPECT_EQ(nested_frame.same_image(h().timeline[0]), multi) << "multi-thread host: " << multi;
        EXPECT_FALSE(out.same_image(h().timeline[0]));
        // The flag must be down again after the outer run, or later frames would be turned away as
        // nested ones.
        EXPECT_EQ(plugin_state.proc_busy, 0);
    }
}

// One side of 2049 is enough to be refused, whichever side it is, while 2048 by 2048 is processed.
// The refused frames come first because frame_w must still be 0 after them, and the third frame
// sets it.
TEST_F(Pipeline, FramesBeyondTheBuffersPassUnchanged) {
    h().set_track(TRACK_MASK_TYPE, 3);
    h().add_frame(host::Frame(2049, 4));
    h().add_frame(host::Frame(4, 2049));
    h().add_frame(host::Frame(2048, 2048));
    for (int n = 0; n < 2; ++n) {
        host::Frame out = h().process(n);
        EXPECT_TRUE(out.same_image(h().timeline[n])) << n;
        EXPECT_EQ(core_state.frame_w, 0);
    }
    host::Frame out = h().process(2);
    EXPECT_EQ(core_state.frame_w, 2048);
    EXPECT_EQ(core_state.frame_h, 2048);
    // The last pixel of the largest frame shows that the whole buffer was processed.
    EXPECT_TRUE(same_yc(out.at(2047, 2047), code_yc(2))) << "kept pixels painted in mask colour 2";
}

}  // namespace
