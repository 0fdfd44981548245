/*
 * Turns rows of 8-bit b g r pixels into 10-bit y, u and v samples with integer weights. A caller
 * first has rgb_to_yuv_weights fill the weights for its matrix, then hands them to
 * bgr24_to_yuv444p10_row with each row. That takes eight pixels at a time where the processor has
 * SSSE3 and finishes the row one by one. Both paths must round and clamp alike, or samples would
 * differ with the processor and the place in the row.
 */
#include "frontend/av/rgb_yuv.h"

#include <algorithm>

#include "frontend/av/libav.h"

#include "host/byte_vectors.h"

namespace av {

namespace {

constexpr int kShift = 15;  // the scaler's weights are of 1 << 15
// The scaler's sums carry 14 bits (8 bits << 6): the offsets of y (16) and
// of u and v (128) there, and its rounding.
constexpr int kLumaOffset = (32 << (kShift - 1)) + (1 << (kShift - 7));
// Black has y sum 524544, and >> 9 makes it 1024, which is 16 << 6; the 256 added is half of the
// 512 the shift divides by.
constexpr int kChromaOffset = (256 << (kShift - 1)) + (1 << (kShift - 7));

// libswscale's ROUNDED_DIV.
int64_t rounded_div(int64_t a, int64_t b) { return (a > 0 ? a + (b >> 1) : a - (b >> 1)) / b; }

// From the 14-bit sum to 10 bits: doubled to the scaler's 15 bits, then
// rounded down by 5.
inline uint16_t ten_bits(int sum) {
    // White in BT.601: the y weights 8414 + 16519 + 3208 are 28141, times 255 plus kLumaOffset
    // 7700499, >> 9 is 15040, doubled 30080, and (30080 + 16) >> 5 gives 940.
    int v15 = std::min(std::max(sum >> (kShift - 6), 0) * 2, (1 << 15) - 1);
    // The cap matters at the top: 32767 + 16 shifts down to 1024, one past 10 bits.
    return (uint16_t)std::min((v15 + 16) >> 5, 1023);
}

}  // namespace

bool rgb_to_yuv_weights(int matrix, RgbToYuvWeights& k) {
    if (matrix == SWS_CS_ITU601) {
        // the scaler's own rounded constants for BT.601 rather than its general sums
        const double s = 1 << kShift;
        k.r[0] = (int)(0.299 * 219 / 255 * s + 0.5), k.g[0] = (int)(0.587 * 219 / 255 * s + 0.5),
        k.b[0] = (int)(0.114 * 219 / 255 * s + 0.5);
        k.r[1] = -(int)(0.169 * 224 / 255 * s + 0.5), k.g[1] = -(int)(0.331 * 224 / 255 * s + 0.5),
        k.b[1] = (int)(0.500 * 224 / 255 * s + 0.5);
        k.r[2] = (int)(0.500 * 224 / 255 * s + 0.5), k.g[2] = -(int)(0.419 * 224 / 255 * s + 0.5),
        k.b[2] = -(int)(0.081 * 224 / 255 * s + 0.5);
        return true;
    }
    if (matrix != SWS_CS_ITU709 && matrix != SWS_CS_BT2020) return false;
    const int* t = sws_getCoefficients(matrix);  // crv, cbu, cgu, cgv in 16.16
    const int64_t one = 1 << 16, s = 1 << kShift;
    int64_t vr = t[0], ub = t[1], ug = -t[2], vg = -t[3], cy = one * 255 / 219;
    // w and v are the luma shares of blue and red over green's, negated, and z is one plus both
    // ratios, in 16.16. 64 bits are needed: s * one * one below is 1 << 47.
    int64_t w = rounded_div(one * one * ug, ub), v = rounded_div(one * one * vg, vr), z = one * one - w - v;
    int64_t to_y = rounded_div(cy * z, one), to_u = rounded_div(ub * z, one), to_v = rounded_div(vr * z, one);
    k.r[0] = (int)-rounded_div(s * v, to_y), k.g[0] = (int)rounded_div(s * one * one, to_y),
    k.b[0] = (int)-rounded_div(s * w, to_y);
    k.r[1] = (int)rounded_div(s * v, to_u), k.g[1] = (int)-rounded_div(s * one * one, to_u),
    k.b[1] = (int)rounded_div(s * (z + w), to_u);
    k.r[2] = (int)rounded_div(s * (v + z), to_v), k.g[2] = (int)-rounded_div(s * one * one, to_v),
    k.b[2] = (int)rounded_div(s * w, to_v);
    return true;
}

#ifdef HAVE_BYTE_VECTORS
namespace {

// Eight pixels at a time: every weight and product fits the 16-bit
// multiply-adds, every sum 32 bits, as in the scaler's C code.
__attribute__((target("ssse3"))) int rows_of_eight(uint16_t* const planes[3], const uint8_t* bgr, int n,
                                                   const RgbToYuvWeights& k) {
    // Built for SSSE3 whatever the other code is built for, so the caller must ask
    // host::have_ssse3() first.
    __m128i rg_weights[3], b_weights[3], offsets[3];
    for (int c = 0; c < 3; ++c) {
        rg_weights[c] = host::weight_pair(k.r[c], k.g[c]);
        b_weights[c] = host::weight_pair(k.b[c], 0);
        offsets[c] = _mm_set1_epi32(c == 0 ? kLumaOffset : kChromaOffset);
    }
    const host::ByteGather gb = host::byte_gather(0), gg = host::byte_gather(1), gr = host::byte_gather(2);
    const __m128i zero = _mm_setzero_si128(), sixteen = _mm_set1_epi16(16), top = _mm_set1_epi16(1023);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint8_t* p = bgr + 3 * (size_t)i;
        // 16 + 8 bytes are just the 24 of eight pixels, so nothing past the row's end is read.
        __m128i first = _mm_loadu_si128((const __m128i*)p), rest = _mm_loadl_epi64((const __m128i*)(p + 16));
        __m128i b = host::gather(gb, first, rest), g = host::gather(gg, first, rest),
                r = host::gather(gr, first, rest);
        __m128i rg_lo = _mm_unpacklo_epi16(r, g), rg_hi = _mm_unpackhi_epi16(r, g);
        __m128i b_lo = _mm_unpacklo_epi16(b, zero), b_hi = _mm_unpackhi_epi16(b, zero);
        for (int c = 0; c < 3; ++c) {
            // lo sums pixels 0 to 3 and hi 4 to 7; the pack below joins them in order again.
            __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rg_lo, rg_weights[c]), _mm_madd_epi16(b_lo, b_weights[c])),
                                       offsets[c]);
            __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rg_hi, rg_weights[c]), _mm_madd_epi16(b_hi, b_weights[c])),
                                       offsets[c]);
            // 14 bits, doubled (packs saturates at the scaler's 15-bit top), + 16 >> 5
            __m128i sum14 = _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(lo, kShift - 6), _mm_srai_epi32(hi, kShift - 6)),
                                          zero);
            __m128i v15 = _mm_adds_epi16(sum14, sum14);
            __m128i ten = _mm_min_epi16(_mm_srai_epi16(_mm_adds_epi16(v15, sixteen), 5), top);
            _mm_storeu_si128((__m128i*)(planes[c] + i), ten);
        }
    }
    return i;
}

}  // namespace
#endif

void bgr24_to_yuv444p10_row(uint16_t* y, uint16_t* u, uint16_t* v, const uint8_t* bgr, int n,
                            const RgbToYuvWeights& k) {
    int i = 0;
#ifdef HAVE_BYTE_VECTORS
    uint16_t* planes[3] = {y, u, v};
    if (host::have_ssse3()) i = rows_of_eight(planes, bgr, n, k);
#endif
    // Takes the pixels left over: of 1918, rows_of_eight does 1912 and this loop 6. Without SSSE3
    // it does the whole row.
    for (; i < n; ++i) {
        int b = bgr[3 * i], g = bgr[3 * i + 1], r = bgr[3 * i + 2];
        y[i] = ten_bits(k.r[0] * r + k.g[0] * g + k.b[0] * b + kLumaOffset);
        u[i] = ten_bits(k.r[1] * r + k.g[1] * g + k.b[1] * b + kChromaOffset);
        v[i] = ten_bits(k.r[2] * r + k.g[2] * g + k.b[2] * b + kChromaOffset);
    }
}

}  // namespace av
