// Mask pictures for the clean-up tests: '#' is a keyed pixel (1), '.' a kept
// pixel (0). A picture is drawn into key_mask and read back as rows of text,
// so a failing comparison prints the two masks.
#ifndef PELSKARI_TESTS_TEST_CLEANUP_MASKS_H
#define PELSKARI_TESTS_TEST_CLEANUP_MASKS_H

#include <string.h>

#include <string>
#include <vector>

#include "cleanup/cleanup.h"
#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tests/support.h"

namespace cleanup_testing {

typedef std::vector<std::string> Picture;

inline unsigned char& mask(int x, int y) { return key_mask[MASK_AT(x, y)]; }
inline unsigned char& aux(int x, int y) { return aux_map[MASK_AT(x, y)]; }

// Whole buffers set to one byte each (rows beyond a frame included).
inline void fill_buffers(unsigned char key_byte, unsigned char aux_byte) {
    memset(key_mask, key_byte, MASK_BYTES);
    memset(aux_map, aux_byte, MASK_BYTES);
}

// A frame of w x h pixels holding `background`, with `picture` drawn at (ox, oy).
inline void draw(int w, int h, unsigned char background, const Picture& picture = {}, int ox = 0, int oy = 0) {
    for (int y = 0; y < h; ++y) memset(key_mask + MASK_AT(0, y), background, (size_t)w);
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < picture[r].size(); ++c) {
            char ch = picture[r][c];
            if (ch == '#' || ch == '.') mask(ox + (int)c, oy + (int)r) = ch == '#' ? 1 : 0;
        }
}

// Rows of key_mask (or of another byte map) as text; bytes other than 0 and 1 as digits.
inline Picture read_map(const unsigned char* map, int x0, int y0, int w, int h, const char* symbols = ".#") {
    Picture rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string row;
        for (int x = x0; x < x0 + w; ++x) {
            unsigned char b = map[MASK_AT(x, y)];
            row += b < 2 ? symbols[b] : (char)('0' + b % 10);
        }
        rows.push_back(row);
    }
    return rows;
}
inline Picture read_mask(int x0, int y0, int w, int h) { return read_map(key_mask, x0, y0, w, h); }
inline Picture read_aux(int x0, int y0, int w, int h) { return read_map(aux_map, x0, y0, w, h, "01"); }

// Number of frame pixels holding `value` in key_mask.
inline int count_mask(int w, int h, unsigned char value) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += mask(x, y) == value;
    return n;
}

// A started host: the working buffers are committed, as the module has them
// while the editor runs.
class CleanupTest : public testing_support::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        h().start();
        ASSERT_NE(key_mask, nullptr);
        ASSERT_NE(pixel_list, nullptr);
    }

    // The host shows `frame`; the user picks the colour at (x, y) with the
    // single-pixel pen. The output then paints keyed pixels in mask colour 1
    // (blue) and kept ones in mask colour 2 (red).
    void show_and_key(const host::Frame& frame, int x, int y) {
        h().add_frame(frame);
        h().set_track(TRACK_MASK_TYPE, 3);
        h().set_track(TRACK_MASK_COLOR1, 1);
        h().set_track(TRACK_MASK_COLOR2, 2);
        h().set_track(TRACK_PEN, 1);
        h().process();
        h().set_check(CHECK_PICK_MODE, 1);
        EXPECT_EQ(h().mouse_down(x, y), 1);
        h().set_check(CHECK_PICK_MODE, 0);
    }

    // The key as the output shows it: '#' mask colour 1, '.' mask colour 2.
    static Picture shown_key(const host::Frame& out) {
        Picture rows;
        for (int y = 0; y < out.h; ++y) {
            std::string row;
            for (int x = 0; x < out.w; ++x) {
                const PIXEL_YC& p = out.at(x, y);
                row += testing_support::same_yc(p, pipeline_state.mask_color1_yc) ? '#' : testing_support::same_yc(p, pipeline_state.mask_color2_yc) ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// A frame of two colours from a picture: '#' light (the background to key),
// anything else dark.
inline host::Frame light_and_dark(const Picture& picture) {
    const PIXEL light = testing_support::rgb(240, 240, 240), dark = testing_support::rgb(20, 20, 20);
    return testing_support::frame_of((int)picture[0].size(), (int)picture.size(),
                                     [&](int x, int y) { return picture[y][x] == '#' ? light : dark; });
}

}  // namespace cleanup_testing

#endif
