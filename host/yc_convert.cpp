// The host's colour conversion between PIXEL and PIXEL_YC, shared by every
// host of ours (the simulated host and the Windows test host) so that they
// hand the module the same frames.
#include "host/yc_convert.h"

namespace host {

// BT.601, full range, 0..255 onto 0..4096, in 16.16 fixed point.
namespace {
constexpr double kScale = 4096.0 / 255.0;
constexpr int fixed(double c) { return (int)(c * 65536.0 + (c < 0 ? -0.5 : 0.5)); }
constexpr int ky_r = fixed(0.299 * kScale), ky_g = fixed(0.587 * kScale), ky_b = fixed(0.114 * kScale);
constexpr int kcb_r = fixed(-0.168736 * kScale), kcb_g = fixed(-0.331264 * kScale), kcb_b = fixed(0.5 * kScale);
constexpr int kcr_r = fixed(0.5 * kScale), kcr_g = fixed(-0.418688 * kScale), kcr_b = fixed(-0.081312 * kScale);
constexpr int kr_cr = fixed(1.402 / kScale), kg_cb = fixed(-0.344136 / kScale), kg_cr = fixed(-0.714136 / kScale),
          kb_cb = fixed(1.772 / kScale), k_y = fixed(1.0 / kScale);
inline unsigned char clamp255(int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Every product and sum stays within 32 bits for any 8-bit or 16-bit input,
// so plain int arithmetic gives the same results as wider arithmetic would.
inline int round_shift16(int v) { return (v + 32768) >> 16; }

inline PIXEL_YC convert_rgb(PIXEL p) {
    PIXEL_YC yc;
    yc.y = (short)round_shift16(ky_r * p.r + ky_g * p.g + ky_b * p.b);
    yc.cb = (short)round_shift16(kcb_r * p.r + kcb_g * p.g + kcb_b * p.b);
    yc.cr = (short)round_shift16(kcr_r * p.r + kcr_g * p.g + kcr_b * p.b);
    return yc;
}

inline PIXEL convert_yc(PIXEL_YC yc) {
    int y = k_y * yc.y;
    PIXEL p;
    p.r = clamp255(round_shift16(y + kr_cr * yc.cr));
    p.g = clamp255(round_shift16(y + kg_cb * yc.cb + kg_cr * yc.cr));
    p.b = clamp255(round_shift16(y + kb_cb * yc.cb));
    return p;
}

}  // namespace

PIXEL_YC rgb_to_yc(PIXEL p) { return convert_rgb(p); }
PIXEL yc_to_rgb(PIXEL_YC yc) { return convert_yc(yc); }

void rgb_to_yc_row(PIXEL_YC* out, const PIXEL* in, int n) {
    for (int i = 0; i < n; ++i) out[i] = convert_rgb(in[i]);
}

// In blocks of channels apart, so the arithmetic runs on whole vectors.
void yc_to_rgb_row(PIXEL* out, const PIXEL_YC* in, int n) {
    const int kBlock = 64;
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        int y[kBlock], cb[kBlock], cr[kBlock];
        unsigned char r[kBlock], g[kBlock], b[kBlock];
        for (int k = 0; k < kBlock; ++k) {
            y[k] = k_y * in[i + k].y;
            cb[k] = in[i + k].cb;
            cr[k] = in[i + k].cr;
        }
        for (int k = 0; k < kBlock; ++k) {
            r[k] = clamp255(round_shift16(y[k] + kr_cr * cr[k]));
            g[k] = clamp255(round_shift16(y[k] + kg_cb * cb[k] + kg_cr * cr[k]));
            b[k] = clamp255(round_shift16(y[k] + kb_cb * cb[k]));
        }
        for (int k = 0; k < kBlock; ++k) out[i + k] = PIXEL{b[k], g[k], r[k]};
    }
    for (; i < n; ++i) out[i] = convert_yc(in[i]);
}

}  // namespace host
