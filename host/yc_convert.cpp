// The host's colour conversion between PIXEL and PIXEL_YC, shared by every
// host of ours (the simulated host and the Windows test host) so that they
// hand the module the same frames.
#include "host/yc_convert.h"

namespace host {

// BT.601, full range, 0..255 onto 0..4096, in 16.16 fixed point.
namespace {
constexpr double kScale = 4096.0 / 255.0;
inline int round_shift16(long long v) { return (int)((v + 32768) >> 16); }
inline int fixed(double c) { return (int)(c * 65536.0 + (c < 0 ? -0.5 : 0.5)); }
const int ky_r = fixed(0.299 * kScale), ky_g = fixed(0.587 * kScale), ky_b = fixed(0.114 * kScale);
const int kcb_r = fixed(-0.168736 * kScale), kcb_g = fixed(-0.331264 * kScale), kcb_b = fixed(0.5 * kScale);
const int kcr_r = fixed(0.5 * kScale), kcr_g = fixed(-0.418688 * kScale), kcr_b = fixed(-0.081312 * kScale);
const int kr_cr = fixed(1.402 / kScale), kg_cb = fixed(-0.344136 / kScale), kg_cr = fixed(-0.714136 / kScale),
          kb_cb = fixed(1.772 / kScale), k_y = fixed(1.0 / kScale);
inline unsigned char clamp255(int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

PIXEL_YC rgb_to_yc(PIXEL p) {
    PIXEL_YC yc;
    yc.y = (short)round_shift16((long long)ky_r * p.r + (long long)ky_g * p.g + (long long)ky_b * p.b);
    yc.cb = (short)round_shift16((long long)kcb_r * p.r + (long long)kcb_g * p.g + (long long)kcb_b * p.b);
    yc.cr = (short)round_shift16((long long)kcr_r * p.r + (long long)kcr_g * p.g + (long long)kcr_b * p.b);
    return yc;
}

PIXEL yc_to_rgb(PIXEL_YC yc) {
    long long y = (long long)k_y * yc.y;
    PIXEL p;
    p.r = clamp255(round_shift16(y + (long long)kr_cr * yc.cr));
    p.g = clamp255(round_shift16(y + (long long)kg_cb * yc.cb + (long long)kg_cr * yc.cr));
    p.b = clamp255(round_shift16(y + (long long)kb_cb * yc.cb));
    return p;
}

}  // namespace host
