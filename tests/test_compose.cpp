// Output composition: the mask types, the tint, and the chB frame.
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/support.h"

using namespace testing_support;

namespace {

// The bits of the code switch channels fully on: 1 is blue, 2 red, 4 green. Code 5 is therefore
// green plus blue, code 6 red plus green, and code 0 black.
PIXEL_YC code_yc(int code) { return host::rgb_to_yc(rgb(code & 2 ? 255 : 0, code & 4 ? 255 : 0, code & 1 ? 255 : 0)); }
// Integer division drops the fraction toward zero, so half(-5, 0) is -2; an arithmetic right shift
// would give -3.
short half(int v, int p) { return (short)((v + p) / 2); }

// Frame 0: left half green (the keyed background), right half grey.
// Frames 1 and 2: other images, the chB candidates.
class Compose : public HostTest {
protected:
    static constexpr int W = 12, H = 6;
    static bool keyed(int x, int) { return x < W / 2; }
    void SetUp() override {
        HostTest::SetUp();
        h().add_frame(frame_of(W, H, [](int x, int y) { return keyed(x, y) ? rgb(0, 200, 0) : rgb(90, 90, 90 + y); }));
        h().add_frame(frame_of(W, H, [](int x, int y) { return rgb(200, x * 10, y * 10); }));
        h().add_frame(frame_of(W, H, [](int x, int y) { return rgb(x * 20, 30, 200 - y); }));
        h().start();
        // Frame 0's green has to match this entry exactly to be keyed. The greys of the right half
        // stay unmarked and are kept.
        color_table[200 << 8] = 1;  // b 0, g 200, r 0
        h().set_track(TRACK_MASK_COLOR1, 5);
        h().set_track(TRACK_MASK_COLOR2, 6);
    }
    const host::Frame& frame(int n) { return h().timeline[n]; }
    // What each mask type does to one pixel over the image `base`.
    PIXEL_YC expected(int type, const host::Frame& base, int x, int y) {
        PIXEL_YC v = base.at(x, y), c1 = code_yc(5), c2 = code_yc(6);
        if (type == 0) return keyed(x, y) ? PIXEL_YC{half(v.y, c1.y), half(v.cb, c1.cb), half(v.cr, c1.cr)} : v;
        // Above 0 the type is a pair of bits: 1 paints the keyed pixels in colour 1, 2 paints the
        // kept ones in colour 2, and 3 does both. A pixel whose bit is clear shows `base`, while
        // the key still comes from frame 0.
        if (keyed(x, y)) return (type & 1) ? c1 : v;
        return (type & 2) ? c2 : v;
    }
    void expect_output(const host::Frame& out, int type, const host::Frame& base, const char* what) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_TRUE(same_yc(out.at(x, y), expected(type, base, x, y))) << what << " type " << type << " at " << x << "," << y;
    }
};

TEST_F(Compose, EveryMaskTypeOnTheFrameAndOnChB) {
    for (int type = 0; type <= 3; ++type) {
        h().set_track(TRACK_MASK_TYPE, type);
        // The round before left chB switched on, so it has to be cleared before the frame's own
        // image is checked.
        h().set_check(CHECK_CHB_REPLACE, 0);
        expect_output(h().process(0), type, frame(0), "own image");
        h().set_check(CHECK_CHB_REPLACE, 1);
        h().set_track(TRACK_CHB_OFFSET, 2);
        expect_output(h().process(0), type, frame(2), "chB image");
    }
}

TEST_F(Compose, ChBOffsetZeroShowsTheSameFrameNumber) {
    h().set_check(CHECK_CHB_REPLACE, 1);
    // Type 2 leaves the keyed half unpainted, so that half shows which frame was fetched: green
    // for offset 0, frame 1's reds for offset 1.
    h().set_track(TRACK_MASK_TYPE, 2);
    h().set_track(TRACK_CHB_OFFSET, 0);
    expect_output(h().process(0), 2, frame(0), "offset 0");
    h().set_track(TRACK_CHB_OFFSET, 1);
    expect_output(h().process(0), 2, frame(1), "offset 1");
}

TEST_F(Compose, ChBAloneWinsOverEverything) {
    h().set_check(CHECK_CHB_ALONE, 1);
    h().set_track(TRACK_CHB_OFFSET, 1);
    for (int replace : {0, 1})
        for (int type : {0, 3}) {
            h().set_check(CHECK_CHB_REPLACE, replace);
            h().set_track(TRACK_MASK_TYPE, type);
            EXPECT_TRUE(h().process(0).same_image(frame(1)));
        }
}

TEST_F(Compose, MissingChBFrameLeavesTheCurrentImage) {
    h().set_track(TRACK_CHB_OFFSET, 50);  // past the timeline's end: get_ycp returns null
    h().set_check(CHECK_CHB_ALONE, 1);
    // Types 0 to 3 would each change some pixel here, so an identical image means the mask was
    // skipped too. With replacement instead of chB alone, the mask is still applied below.
    EXPECT_TRUE(h().process(0).same_image(frame(0)));
    h().set_check(CHECK_CHB_ALONE, 0);
    h().set_check(CHECK_CHB_REPLACE, 1);
    h().set_track(TRACK_MASK_TYPE, 1);
    expect_output(h().process(0), 1, frame(0), "null chB");
}

TEST_F(Compose, ChBHasNoEffectInRangeMode) {
    h().set_check(CHECK_RANGE_MODE, 1);
    h().set_check(CHECK_CHB_ALONE, 1);
    h().set_track(TRACK_CHB_OFFSET, 1);
    EXPECT_TRUE(h().process(0).same_image(frame(0))) << "no table enabled: nothing tinted, no chB";
}

TEST_F(Compose, TintTruncatesTowardZero) {
    h().set_track(TRACK_MASK_TYPE, 0);
    // With black as the tint colour the result is simply half the pixel, which leaves the rounding
    // bare to see.
    h().set_track(TRACK_MASK_COLOR1, 0);  // black: (0, 0, 0) on the host's scale
    ASSERT_TRUE(same_yc(code_yc(0), PIXEL_YC{0, 0, 0}));
    h().process(0);  // keys the green half
    host::Frame& f = h().timeline[0];
    // Odd values of both signs in each channel: flooring would turn -5 into -3 and -1 into -1
    // instead of -2 and 0.
    f.at(0, 0) = PIXEL_YC{-5, 5, -1};
    f.at(1, 0) = PIXEL_YC{5, -5, 1};
    host::Frame out = h().process(0);  // same frame number: the old conversion still keys them
    EXPECT_TRUE(same_yc(out.at(0, 0), PIXEL_YC{-2, 2, 0}));
    EXPECT_TRUE(same_yc(out.at(1, 0), PIXEL_YC{2, -2, 0}));
}

TEST_F(Compose, ColourPickingStillSeesTheOwnImageUnderChB) {
    h().set_check(CHECK_CHB_ALONE, 1);
    h().set_track(TRACK_CHB_OFFSET, 1);
    h().process(0);
    // Three bytes per pixel, so this is the pixel at x = 1, with green as its middle byte. Frame 1
    // has a green of 10 there, so the two images cannot be confused.
    const unsigned char* p = rgb_frame + 3 * 1;
    EXPECT_EQ(p[1], 200) << "rgb_frame holds frame 0's green, not the chB image";
}

}  // namespace
