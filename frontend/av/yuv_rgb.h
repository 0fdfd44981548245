// 8-bit YUV 4:4:4 to RGB24 by the very sums libswscale's full-chroma RGB
// output makes of it (SWS_ACCURATE_RND, BITEXACT), so that a picture comes
// out byte for byte as the scaler gives it, at a fraction of the scaler's
// cost: its C code takes about 13 ms for a 1080p frame.
#ifndef PELSKARI_FRONTEND_AV_YUV_RGB_H
#define PELSKARI_FRONTEND_AV_YUV_RGB_H

#include <stdint.h>

namespace av {

// The scaler's fixed-point weights for a matrix (SWS_CS_*) and range, at
// neutral brightness, contrast and saturation.
struct YuvToRgbWeights {
    int y_offset = 0, y = 0, v_r = 0, v_g = 0, u_g = 0, u_b = 0;
};

YuvToRgbWeights yuv_to_rgb_weights(int matrix, bool full_range);

// n pixels: r g b bytes out of three planes.
void yuv444_to_rgb24_row(uint8_t* rgb, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n,
                         const YuvToRgbWeights& k);

}  // namespace av

#endif
