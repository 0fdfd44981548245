// Extreme settings and sizes: values a loaded table file can set (any 32-bit
// value in the enables, the grain size, the mask type and colours, the
// rectangles), values the filter window never gives (set straight into the
// host's track array), frame numbers at the ends of the 32-bit range and frames
// at and past the largest size. Every path completes, in time that depends on
// the frame and never on the values, and keeps to the frame.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "core/buffers.h"
#include "corrections/corrections.h"
#include "tables/tables.h"
#include "tests/test_robustness_support.h"
#include "ui/ui.h"

namespace {

using robustness::kBlack;
using robustness::kWhite;
using robustness::RobustnessTest;
using robustness::ScratchFolder;
using testing_support::rgb;
using testing_support::same_yc;

const int32_t kExtremes[] = {INT_MIN, INT_MIN + 1, -1000000, -8, -1, 0, 8, 1000000, INT_MAX - 1, INT_MAX};

PIXEL_YC yc(PIXEL p) { return host::rgb_to_yc(p); }
PIXEL color_code(int k) {
    return PIXEL{(unsigned char)(k & 1 ? 255 : 0), (unsigned char)(k & 4 ? 255 : 0), (unsigned char)(k & 2 ? 255 : 0)};
}

// A frame that is black (keyed once black is taught) left of column w / 2 and
// white right of it, with a white speck and a black speck for the clean-up.
host::Frame halves(int w, int h) {
    return robustness::mask_frame(w, h, [&](int x, int y) {
        if (x == w / 4 && y == h / 2) return false;
        if (x == 3 * w / 4 && y == h / 2) return true;
        return x < w / 2;
    });
}

// A table file of full length: magic, the seven rectangles, the sixteen
// settings words; its colour table keys black in every table.
struct TableFile {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(TABLE_FILE_BYTES, 0);
    TableFile() {
        memcpy(bytes.data(), TABLE_MAGIC, TABLE_MAGIC_BYTES);
        bytes[192 + 0] = 0xff;  // the entry of (0, 0, 0)
    }
    TableFile& rect(int t, int32_t top, int32_t bottom, int32_t left, int32_t right) {
        int32_t v[4] = {top, bottom, left, right};
        memcpy(&bytes[16 * t], v, sizeof v);
        return *this;
    }
    TableFile& word(int k, int32_t v) {
        memcpy(&bytes[128 + 4 * k], &v, sizeof v);
        return *this;
    }
    TableFile& all_rects(int32_t top, int32_t bottom, int32_t left, int32_t right) {
        for (int t = 1; t <= 7; ++t) rect(t, top, bottom, left, right);
        return *this;
    }
};

class Extremes : public RobustnessTest {
protected:
    ScratchFolder folder_;
    void load(const TableFile& file) {
        std::string path = folder_.path("t.kari");
        robustness::write_file(path, file.bytes);
        h().answer_dialog(path);
        h().command(BUTTON_TABLE_LOAD);
        ASSERT_TRUE(headless::message_boxes().empty());
    }
};

// Whatever a table file holds in the words the filter window shows, frames are
// processed with grain removal and edge rounding (switched on by any nonzero
// word), in range mode and out of it, and the output follows the low bits of
// the mask type and colours.
TEST_F(Extremes, AnyValuesOfALoadedTableFileAreProcessed) {
    const int w = 48, rows = 20;
    h().add_frame(halves(w, rows));
    for (int32_t v : kExtremes) {
        SCOPED_TRACE(testing::Message() << "words " << v);
        TableFile file;
        for (int k = 0; k < 16; ++k) file.word(k, v);
        file.all_rects(INT_MIN, INT_MAX, INT_MIN, INT_MAX);
        load(file);
        EXPECT_EQ(h().track(TRACK_GRAIN_SIZE), v);
        EXPECT_EQ(h().track(TRACK_MASK_TYPE), v);
        EXPECT_EQ(h().check(CHECK_GRAINS), v);

        h().set_check(CHECK_RANGE_MODE, 0);
        host::Frame out = h().process();
        // Away from the edges that edge rounding may move (the border of the
        // halves, the frame's edge, the specks), each half shows its mask type.
        int type = v & 3;
        PIXEL_YC c1 = yc(color_code(v & 7)), c2 = c1;  // both colours hold v
        for (int y = 4; y < rows - 4; ++y)
            for (int x = 4; x < w - 4; ++x) {
                if (std::abs(x - w / 2) < 4 || std::abs(x - w / 4) < 4 || std::abs(x - 3 * w / 4) < 4) continue;
                const PIXEL_YC& p = out.at(x, y);
                // a grain limit past the frame's size removes every region, the
                // whole frame in the end, which is then keyed
                bool keyed = x < w / 2 || v >= w * rows;
                PIXEL_YC in = yc(x < w / 2 ? kBlack : kWhite);
                SCOPED_TRACE(testing::Message() << x << "," << y);
                if (v == 0) {  // no table enabled, no clean-up: table 0 keys black, mask type 0 tints it
                    PIXEL_YC b = yc(kBlack);
                    EXPECT_TRUE(same_yc(p, keyed ? PIXEL_YC{(short)(b.y / 2), (short)(b.cb / 2), (short)(b.cr / 2)}
                                                 : yc(kWhite)));
                } else if (type == 3) {
                    EXPECT_TRUE(same_yc(p, keyed ? c1 : c2));
                } else if (type == 1) {
                    EXPECT_TRUE(same_yc(p, keyed ? c1 : in));
                } else if (type == 2) {
                    EXPECT_TRUE(same_yc(p, keyed ? in : c2));
                }
            }

        h().set_check(CHECK_RANGE_MODE, 1);
        out = h().process();  // every enabled rectangle covers the whole frame: tinted toward table 7's white
        for (int x = 0; x < w; ++x) {
            PIXEL_YC in = yc(x < w / 2 ? kBlack : kWhite), white = yc(kWhite);
            PIXEL_YC expected = v ? PIXEL_YC{(short)((in.y + white.y) / 2), (short)((in.cb + white.cb) / 2),
                                             (short)((in.cr + white.cr) / 2)}
                                  : in;
            if (x != w / 4 && x != 3 * w / 4) {
                EXPECT_TRUE(same_yc(out.at(x, 0), expected)) << x;
            }
        }
    }
}

// Rectangles anywhere in the 32-bit range: only their part inside the frame
// counts, and one that lies wholly outside, or is turned inside out, covers
// nothing.
TEST_F(Extremes, LoadedRectanglesAtTheEndsOfTheRangeAreClipped) {
    const int w = 40, rows = 30;
    h().add_frame(robustness::mask_frame(w, rows, [](int, int) { return true; }));
    struct Case {
        int32_t top, bottom, left, right;
        int covered_x0, covered_x1, covered_y0, covered_y1;  // inclusive; x1 < x0: nothing
    } cases[] = {
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX, 0, w - 1, 0, rows - 1},
        {INT_MIN, 5, INT_MIN, 7, 0, 7, 0, 5},
        {20, INT_MAX, 30, INT_MAX, 30, w - 1, 20, rows - 1},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1, 0, 1, 0},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1, 0, 1, 0},
        {INT_MAX, INT_MIN, INT_MIN, INT_MAX, 1, 0, 1, 0},
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, 1, 0, 1, 0},
        {rows, INT_MAX, 0, w - 1, 1, 0, 1, 0},
        {-1, -1, -1, -1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << ".." << c.bottom << " x " << c.left << ".." << c.right);
        TableFile file;
        file.rect(3, c.top, c.bottom, c.left, c.right).word(3, 1);
        load(file);
        h().set_check(CHECK_RANGE_MODE, 1);
        host::Frame out = h().process();
        PIXEL_YC black = yc(kBlack), green = yc(color_code(3));  // table 3's colour
        PIXEL_YC tinted{(short)((black.y + green.y) / 2), (short)((black.cb + green.cb) / 2),
                        (short)((black.cr + green.cr) / 2)};
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x) {
                bool inside = x >= c.covered_x0 && x <= c.covered_x1 && y >= c.covered_y0 && y <= c.covered_y1;
                ASSERT_TRUE(same_yc(out.at(x, y), inside ? tinted : black)) << x << "," << y;
            }
        // Dragging the loaded rectangle puts it back into the frame.
        h().set_track(TRACK_TABLE_NO, 3);
        EXPECT_EQ(h().mouse_down(2, 3, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT | MOUSE_FLAG_CONTROL), 1);
        EXPECT_EQ(h().mouse_down(2, 3, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT | MOUSE_FLAG_CONTROL), 1);
        out = h().process();
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x) ASSERT_TRUE(same_yc(out.at(x, y), x == 2 && y == 3 ? tinted : black));
        h().set_check(CHECK_RANGE_MODE, 0);
    }
}

// The grain limit at its extremes: none or every region is small. With no
// limit every keyed region turns kept and then the whole frame, one kept
// region, turns keyed.
TEST_F(Extremes, GrainLimitsAtTheEndsOfTheRange) {
    const int w = 64, rows = 32;
    h().add_frame(halves(w, rows));
    key_black(0);
    h().set_check(CHECK_GRAINS, 1);
    h().set_track(TRACK_MASK_TYPE, 3);
    for (int32_t limit : kExtremes) {
        SCOPED_TRACE(limit);
        h().fp.track[TRACK_GRAIN_SIZE] = limit;
        host::Frame out = h().process();
        for (int y = 0; y < rows; ++y)
            for (int x = 1; x < w - 1; ++x) {
                bool keyed = same_yc(out.at(x, y), yc(color_code(1)));
                if (limit >= w * rows) {
                    ASSERT_TRUE(keyed) << x << "," << y;
                } else if (limit < 1 || limit == 8) {
                    // the diagonal pass takes the specks; nothing else changes
                    ASSERT_EQ(keyed, x < w / 2) << x << "," << y;
                }
            }
    }
}

// Values the filter window never gives, set straight into the host's tracks:
// picking, recording, range dragging, the cursor, edge rounding and the chB
// frame all finish and keep to the frame; what they do follows the rules for
// values out of range (pens and tables outside 1..7 mark and move nothing).
TEST_F(Extremes, TrackValuesBeyondTheWindowsRangesFinish) {
    const int w = 33, rows = 17;
    h().add_frame(halves(w, rows));
    h().add_frame(robustness::mask_frame(w, rows, [](int, int) { return false; }));
    h().set_check(CHECK_TABLE1 + 1, 1);  // table 2, for range dragging
    h().process(0);
    for (int track = 0; track < TRACK_COUNT; ++track)
        for (int32_t v : kExtremes) {
            SCOPED_TRACE(testing::Message() << "track " << track << " = " << v);
            int cursor_calls = headless::set_cursor_calls();
            h().fp.track[track] = v;
            for (int mode = 0; mode < 3; ++mode) {
                h().set_check(CHECK_PICK_MODE, mode == 0);
                h().set_check(CHECK_RECORD_MODE, mode == 1);
                h().set_check(CHECK_RANGE_MODE, mode == 2);
                for (auto at : {std::pair<int, int>{5, 5}, {w - 1, rows - 1}, {-1, 3}}) {
                    for (int flags : {1 | MOUSE_FLAG_SHIFT, 1 | MOUSE_FLAG_SHIFT | MOUSE_FLAG_CONTROL, 0}) {
                        h().mouse_down(at.first, at.second, flags);
                        h().mouse_move(at.first + 1, at.second, flags);
                    }
                }
            }
            h().set_check(CHECK_PICK_MODE, 0);
            h().set_check(CHECK_RECORD_MODE, 0);
            h().set_check(CHECK_RANGE_MODE, 0);
            for (int check : {CHECK_GRAINS, CHECK_ROUNDING, CHECK_CHB_REPLACE, CHECK_CHB_ALONE}) {
                h().set_check(check, 1);
                h().process(0);
                h().process(1);
                h().set_check(check, 0);
            }
            h().key_down(UNDO_KEY);
            h().command(BUTTON_CHB_FROM_FRAME);
            if (track == TRACK_PEN && (v < 1 || v > 5)) {
                EXPECT_EQ(headless::set_cursor_calls(), cursor_calls);
            }
            h().fp.track[track] = filter_record.track_default[track];
        }
    // A table number out of 1..7 moves no rectangle and leaves the header alone.
    table_header_block before = tables_state.table_header;
    h().set_check(CHECK_RANGE_MODE, 1);
    for (int32_t v : kExtremes) {
        if (v >= 1 && v <= 7) continue;
        h().fp.track[TRACK_TABLE_NO] = v;
        EXPECT_EQ(h().mouse_down(4, 4, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT), 0) << v;
    }
    EXPECT_EQ(memcmp(&before, &tables_state.table_header, sizeof before), 0);
}

// Picking widths far past their ranges: the box of colours around a pixel is
// clamped to the colour cube, so a click finishes at once whatever the widths
// (their product wraps at 32 bits, as on the host's processor), and wide
// enough boxes key every colour.
TEST_F(Extremes, PickingWidthsAtTheEndsOfTheRange) {
    h().add_frame(testing_support::frame_of(16, 8, [](int x, int y) { return rgb(16 * x, 30 * y, 77); }));
    h().set_check(CHECK_PICK_MODE, 1);
    h().set_track(TRACK_MASK_TYPE, 3);
    h().process();
    struct Case {
        int32_t width, aid;
        bool all_keyed;
    } cases[] = {
        {INT_MAX, INT_MAX, false}, {INT_MAX, 0, false}, {0, INT_MAX, false}, {INT_MIN, 0, false},
        {0, INT_MIN, false},       {-1, -1, false},     {50, 1 << 30, false}, {1000, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "widths " << c.width << ", " << c.aid);
        h().command(BUTTON_TABLE_CLEAR);
        h().fp.track[TRACK_COLOR_WIDTH] = c.width;
        h().fp.track[TRACK_WIDTH_AID] = c.aid;
        EXPECT_EQ(h().mouse_down(8, 4), 1);
        h().set_check(CHECK_PICK_MODE, 0);
        host::Frame out = h().process();
        h().set_check(CHECK_PICK_MODE, 1);
        int keyed = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) keyed += same_yc(out.at(x, y), yc(color_code(1)));
        if (c.all_keyed) {
            EXPECT_EQ(keyed, 16 * 8);
        }
    }
}

// The frame number anywhere in the 32-bit range: corrections lasting up to
// the longest duration are replayed without their ranges overflowing, and the
// chB frame is asked for at a number that wraps around.
int reported_frame;
int HOST_CALL frame_number_of_host(void*) { return reported_frame; }
std::vector<int> chb_requests;
void* HOST_CALL chb_frame_of_host(void*, int n) {
    chb_requests.push_back(n);
    return nullptr;
}

TEST_F(Extremes, FrameNumbersAtTheEndsOfTheRange) {
    const int w = 20, rows = 12;
    h().add_frame(robustness::mask_frame(w, rows, [](int, int) { return false; }));
    h().exfunc.get_frame = frame_number_of_host;
    h().exfunc.get_ycp = chb_frame_of_host;
    chb_requests.clear();
    h().set_track(TRACK_MASK_TYPE, 3);
    h().set_check(CHECK_RECORD_MODE, 1);
    h().set_track(TRACK_PEN, 3);
    h().fp.track[TRACK_HOLD_FRAMES] = 32767;
    for (int32_t n : {INT_MAX, INT_MAX - 5, INT_MIN, -1}) {
        reported_frame = n;
        EXPECT_EQ(h().mouse_down(5, 5), 1) << n;
    }
    EXPECT_EQ(corrections_state.correction_count, 4);
    h().set_check(CHECK_RECORD_MODE, 0);
    struct Case {
        int32_t n;
        bool stamped;
    } cases[] = {{INT_MAX, true}, {INT_MAX - 5, true}, {INT_MAX - 6, false}, {INT_MIN, true},
                 {INT_MIN + 32767, true}, {INT_MIN + 32768, false}, {-1, true}, {32766, true}, {32767, false}};
    for (const Case& c : cases) {
        reported_frame = c.n;
        host::Frame out = h().process();
        EXPECT_EQ(same_yc(out.at(5, 5), yc(color_code(1))), c.stamped) << c.n;
        EXPECT_TRUE(same_yc(out.at(15, 5), yc(color_code(2)))) << c.n;
    }
    // The chB start at the top of its range, with the frame number at the top of its own.
    h().fp.track[TRACK_CHB_OFFSET] = INT_MAX;
    h().set_check(CHECK_CHB_ALONE, 1);
    reported_frame = INT_MAX;
    h().process();
    ASSERT_FALSE(chb_requests.empty());
    EXPECT_EQ(chb_requests.back(), -2);  // INT_MAX + INT_MAX, wrapped
    h().command(BUTTON_CHB_FROM_FRAME);
    EXPECT_EQ(h().track(TRACK_CHB_OFFSET), INT_MAX);
}

// Frames at the largest size are keyed and cleaned to their last row and
// column; frames one pixel wider or taller pass unchanged, and nothing a
// click asks for there reaches past the buffers.
TEST_F(Extremes, FramesAtAndPastTheLargestSize) {
    h().add_frame(robustness::mask_frame(MAX_FRAME_W, MAX_FRAME_H, [](int x, int y) { return (x ^ y) & 64; }));
    h().add_frame(testing_support::solid_frame(MAX_FRAME_W + 1, 4, kBlack));
    h().add_frame(testing_support::solid_frame(4, MAX_FRAME_H + 1, kBlack));
    h().add_frame(testing_support::solid_frame(1, 1, kBlack));
    h().set_track(TRACK_MASK_TYPE, 3);
    h().process(3);  // teach black on the single pixel
    h().set_check(CHECK_PICK_MODE, 1);
    h().set_track(TRACK_COLOR_WIDTH, 0);
    h().set_track(TRACK_WIDTH_AID, 0);
    EXPECT_EQ(h().mouse_down(0, 0), 1);
    EXPECT_TRUE(same_yc(h().last_output.at(0, 0), yc(color_code(1))));

    for (int n : {1, 2}) {
        host::Frame out = h().process(n);
        EXPECT_TRUE(out.same_image(h().timeline[n])) << "frame " << n;
        EXPECT_EQ(h().mouse_down(MAX_FRAME_W, 2), 1) << "picks nothing outside the last frame processed";
    }
    h().set_check(CHECK_PICK_MODE, 0);
    h().set_check(CHECK_GRAINS, 1);
    h().set_check(CHECK_RECORD_MODE, 1);
    h().set_track(TRACK_PEN, 5);
    host::Frame out = h().process(0);
    EXPECT_EQ(h().mouse_down(MAX_FRAME_W - 1, MAX_FRAME_H - 1), 1);
    out = h().last_output;
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(same_yc(out.at(MAX_FRAME_W - 1 - d, MAX_FRAME_H - 1), yc(color_code(1))));
    EXPECT_TRUE(same_yc(out.at(MAX_FRAME_W / 2 + 32, 10), yc(color_code(2))));
}

// A kept comb in a keyed frame: a spine two rows high with teeth two columns
// wide, two keyed columns apart, `teeth_rows` long. Its outline runs down and
// up every tooth, far longer than the 30,000 points an outline may have, and
// no pixel of it has kept neighbours all round.
bool comb_keyed(int x, int y, int teeth_rows, int w) {
    if (x < 1 || x > w - 2 || y < 1 || y >= 3 + teeth_rows) return true;
    return y >= 3 && x % 4 < 2;
}

// Edge rounding on shapes whose outlines are too long to trace, across the
// largest frame: combs, whose every pixel would start a trace of 30,000
// steps if each were traced anew, and a checkerboard, whose squares touch at
// their corners and so share one endless outline. Both finish like any frame,
// and the outer rows and columns, which rounding never changes, stay.
TEST_F(Extremes, OutlinesTooLongToTraceCostNoMoreThanTheFrame) {
    const int w = MAX_FRAME_W, rows = MAX_FRAME_H, band = 44;
    h().add_frame(robustness::mask_frame(w, rows, [&](int x, int y) { return comb_keyed(x, y % band, 40, w); }));
    h().add_frame(robustness::mask_frame(w, rows, [](int x, int y) { return ((x >> 6) ^ (y >> 6)) & 1; }));
    key_black(0);
    h().set_check(CHECK_ROUNDING, 1);
    for (int n = 0; n < 2; ++n)
        for (int strength : {1, 20}) {
            h().set_track(TRACK_ROUNDING, strength);
            host::Frame out = h().process(n);
            const host::Frame& in = h().timeline[n];
            for (int i = 0; i < w; ++i) {
                ASSERT_EQ(shown_keyed(out, i, 0), same_yc(in.at(i, 0), yc(kBlack))) << n << ": " << i;
                ASSERT_EQ(shown_keyed(out, 0, i), same_yc(in.at(0, i), yc(kBlack))) << n << ": " << i;
            }
        }
}

// Pen values outside 1..5: a pick marks nothing (and still asks for a
// redraw); a recorded stamp keeps the value's low three bits, so 6, 7 and -1
// stamp the largest disc and 0, 8 and INT_MIN stamp nothing.
TEST_F(Extremes, PenValuesOutsideTheirRange) {
    const int w = 20, rows = 12;
    h().add_frame(robustness::mask_frame(w, rows, [](int, int) { return false; }));
    h().set_track(TRACK_MASK_TYPE, 1);
    h().process();
    struct Case {
        int32_t pen;
        bool stamps_disc;
    } cases[] = {{0, false}, {6, true}, {7, true}, {8, false}, {13, true}, {-1, true}, {INT_MIN, false}, {INT_MAX, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pen);
        h().fp.track[TRACK_PEN] = c.pen;
        h().set_check(CHECK_PICK_MODE, 1);
        EXPECT_EQ(h().mouse_down(10, 6), 1);
        h().set_check(CHECK_PICK_MODE, 0);
        h().set_check(CHECK_RECORD_MODE, 1);
        EXPECT_EQ(h().mouse_down(10, 6), 1);
        h().set_check(CHECK_RECORD_MODE, 0);
        host::Frame out = h().process();
        int keyed = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x) keyed += shown_keyed(out, x, y);
        EXPECT_EQ(keyed, c.stamps_disc ? 37 : 0);
        EXPECT_EQ(h().key_down(UNDO_KEY), 1);
    }
}

}  // namespace
