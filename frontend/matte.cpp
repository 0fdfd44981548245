/*
 * Has the filter paint a black and white mask, then turns such a picture into alpha by a luma
 * threshold; show_matte must be in force when the frame is made.
 */
#include "frontend/matte.h"

#include "plugin/plugin.h"

namespace frontend {

// White has the largest luma, black none; nothing else is painted.
static const int kHalfLuma = 2048;

void show_matte(host::SimHost& h) {
    h.set_track(TRACK_MASK_TYPE, MATTE_MASK_TYPE);
    h.set_track(TRACK_MASK_COLOR1, MATTE_KEYED_COLOR);
    h.set_track(TRACK_MASK_COLOR2, MATTE_KEPT_COLOR);
}

std::vector<unsigned char> alpha_of_matte(const host::Frame& matte) {
    std::vector<unsigned char> alpha((size_t)matte.w * matte.h);
    unsigned char* a = alpha.data();
    for (int y = 0; y < matte.h; ++y) {
        const PIXEL_YC* row = &matte.at(0, y);
        // Strictly greater: a luma of 2048 gives 0, 2049 gives 255.
        for (int x = 0; x < matte.w; ++x) *a++ = row[x].y > kHalfLuma ? ALPHA_KEPT : ALPHA_KEYED;
    }
    return alpha;
}

}  // namespace frontend
