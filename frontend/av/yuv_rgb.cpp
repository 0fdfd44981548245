#include "frontend/av/yuv_rgb.h"

#include <algorithm>

#include "host/byte_vectors.h"

#include "frontend/av/libav.h"

namespace av {

namespace {

// libswscale's rounding of a 16.16 weight to a 16-bit one.
int16_t rounded_to_int16(int64_t f) {
    int64_t r = (f + (1 << 15)) >> 16;
    return (int16_t)std::min<int64_t>(std::max<int64_t>(r, -0x8000), 0x7fff);
}

// The scaler's sums keep 30 bits of each channel before the top 8 are taken.
inline uint8_t top_byte(int32_t v) {
    if (v < 0) return 0;
    if (v > (1 << 30) - 1) return 255;
    return (uint8_t)(v >> 22);
}

}  // namespace

YuvToRgbWeights yuv_to_rgb_weights(int matrix, bool full_range) {
    const int* table = sws_getCoefficients(matrix);  // crv, cbu, cgu, cgv in 16.16
    int64_t crv = table[0], cbu = table[1], cgu = -table[2], cgv = -table[3], cy = 1 << 16, oy = 0;
    if (!full_range) {
        cy = cy * 255 / 219;
        oy = 16 << 16;
    } else {
        crv = crv * 224 / 255;
        cbu = cbu * 224 / 255;
        cgu = cgu * 224 / 255;
        cgv = cgv * 224 / 255;
    }
    YuvToRgbWeights k;
    k.y_offset = rounded_to_int16(oy * (1 << 9));
    k.y = rounded_to_int16(cy * (1 << 13));
    k.v_r = rounded_to_int16(crv * (1 << 13));
    k.v_g = rounded_to_int16(cgv * (1 << 13));
    k.u_g = rounded_to_int16(cgu * (1 << 13));
    k.u_b = rounded_to_int16(cbu * (1 << 13));
    return k;
}

#ifdef HAVE_BYTE_VECTORS
namespace {

// (sum << 9) + (1 << 21), wrapping, to the top byte of its 30 bits: the
// shift and the clamp of packs/packus are the scaler's clip.
__attribute__((target("ssse3"))) inline __m128i channel(__m128i sum_lo, __m128i sum_hi) {
    const __m128i round = _mm_set1_epi32(1 << 21);
    __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(sum_lo, 9), round), 22);
    __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(sum_hi, 9), round), 22);
    return _mm_packs_epi32(lo, hi);
}

// Eight pixels at a time. The luma offset is a whole 8-bit step (16 << 9 or
// 0), so every sum is (y - offset) * k_y + chroma * k_c, then shifted: the
// same 32-bit numbers as the scaler's, by 16-bit multiply-adds.
__attribute__((target("ssse3"))) int rows_of_eight(uint8_t* rgb, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                   int n, const YuvToRgbWeights& k) {
    const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi16((short)(k.y_offset >> 9)),
                  centre = _mm_set1_epi16(128);
    const __m128i y_vr = host::weight_pair(k.y, k.v_r), y_vg = host::weight_pair(k.y, k.v_g),
                  ug = host::weight_pair(k.u_g, 0), y_ub = host::weight_pair(k.y, k.u_b);
    // bytes r g b of eight pixels out of [r0..r7 g0..g7] and [b0..b7 ...]
    alignas(16) char from_rg[2][16], from_b[2][16];
    for (int i = 0; i < 32; ++i) {
        int pixel = i / 3, c = i % 3;
        from_rg[i / 16][i % 16] = i < 24 && c < 2 ? (char)(c * 8 + pixel) : (char)-1;
        from_b[i / 16][i % 16] = i < 24 && c == 2 ? (char)pixel : (char)-1;
    }
    const __m128i rg0 = _mm_load_si128((const __m128i*)from_rg[0]), rg1 = _mm_load_si128((const __m128i*)from_rg[1]),
                  b0 = _mm_load_si128((const __m128i*)from_b[0]), b1 = _mm_load_si128((const __m128i*)from_b[1]);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i luma = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(y + i)), zero), offset);
        __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(u + i)), zero), centre);
        __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(v + i)), zero), centre);
        __m128i y_cr_lo = _mm_unpacklo_epi16(luma, cr), y_cr_hi = _mm_unpackhi_epi16(luma, cr);
        __m128i y_cb_lo = _mm_unpacklo_epi16(luma, cb), y_cb_hi = _mm_unpackhi_epi16(luma, cb);
        __m128i cb_lo = _mm_unpacklo_epi16(cb, zero), cb_hi = _mm_unpackhi_epi16(cb, zero);
        __m128i r = channel(_mm_madd_epi16(y_cr_lo, y_vr), _mm_madd_epi16(y_cr_hi, y_vr));
        __m128i g = channel(_mm_add_epi32(_mm_madd_epi16(y_cr_lo, y_vg), _mm_madd_epi16(cb_lo, ug)),
                            _mm_add_epi32(_mm_madd_epi16(y_cr_hi, y_vg), _mm_madd_epi16(cb_hi, ug)));
        __m128i b = channel(_mm_madd_epi16(y_cb_lo, y_ub), _mm_madd_epi16(y_cb_hi, y_ub));
        __m128i rg = _mm_packus_epi16(r, g), bb = _mm_packus_epi16(b, b);
        uint8_t* to = rgb + 3 * (size_t)i;
        _mm_storeu_si128((__m128i*)to, _mm_or_si128(_mm_shuffle_epi8(rg, rg0), _mm_shuffle_epi8(bb, b0)));
        _mm_storel_epi64((__m128i*)(to + 16), _mm_or_si128(_mm_shuffle_epi8(rg, rg1), _mm_shuffle_epi8(bb, b1)));
    }
    return i;
}

}  // namespace
#endif

void yuv444_to_rgb24_row(uint8_t* rgb, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n,
                         const YuvToRgbWeights& k) {
    int i = 0;
#ifdef HAVE_BYTE_VECTORS
    if (host::have_ssse3() && k.y_offset % (1 << 9) == 0) i = rows_of_eight(rgb, y, u, v, n, k);
#endif
    // The scaler's samples are 15-bit (8-bit << 7) times 4, its sums wrap as
    // unsigned 32-bit numbers do.
    for (; i < n; ++i) {
        uint32_t luma = (uint32_t)(((int32_t)y[i] << 9) - k.y_offset) * (uint32_t)k.y + (1u << 21);
        uint32_t cb = (uint32_t)(((int32_t)u[i] - 128) * 512), cr = (uint32_t)(((int32_t)v[i] - 128) * 512);
        rgb[3 * i] = top_byte((int32_t)(luma + cr * (uint32_t)k.v_r));
        rgb[3 * i + 1] = top_byte((int32_t)(luma + cr * (uint32_t)k.v_g + cb * (uint32_t)k.u_g));
        rgb[3 * i + 2] = top_byte((int32_t)(luma + cb * (uint32_t)k.u_b));
    }
}

}  // namespace av
