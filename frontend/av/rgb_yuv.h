// RGB (b g r bytes, as the editor's conversion gives the filter's frames
// back) to limited-range YUV 4:4:4 at 10 bits by the very sums libswscale
// makes of it (SWS_ACCURATE_RND, BITEXACT), byte for byte, at a fraction of
// the scaler's cost: its C code took 9 ms of a 1080p frame.
#ifndef PELSKARI_FRONTEND_AV_RGB_YUV_H
#define PELSKARI_FRONTEND_AV_RGB_YUV_H

#include <stdint.h>

namespace av {

// The scaler's 15-bit weights of r, g and b for y, u and v.
struct RgbToYuvWeights {
    int r[3] = {0, 0, 0}, g[3] = {0, 0, 0}, b[3] = {0, 0, 0};
};

// False for a matrix (SWS_CS_*) whose sums are not known here; BT.601,
// BT.709 and BT.2020 are.
bool rgb_to_yuv_weights(int matrix, RgbToYuvWeights& k);

// n pixels of b g r bytes into three planes of 10-bit samples.
void bgr24_to_yuv444p10_row(uint16_t* y, uint16_t* u, uint16_t* v, const uint8_t* bgr, int n,
                            const RgbToYuvWeights& k);

}  // namespace av

#endif
