// The host's colour conversion between PIXEL and PIXEL_YC, shared by every
// host of ours (the simulated host and the Windows test host) so that they
// hand the module the same frames.
#include "host/yc_convert.h"

#include <stddef.h>

#include "host/byte_vectors.h"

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

// The 8-bit products scaled by 257 and divided back by 65536 * 257, rounded
// the same way (halves up), so 8-bit values times 257 land exactly where
// convert_rgb puts them. The sums need 64 bits.
constexpr long long kDeepDivisor = 65536LL * 257;

inline short round_deep(long long v) {
    long long n = v + kDeepDivisor / 2;  // kDeepDivisor is even: this is the half of round_shift16
    long long q = n / kDeepDivisor;
    if (n % kDeepDivisor < 0) --q;  // floor, as the shift does for negative sums
    return (short)q;
}

inline PIXEL_YC convert_rgb48(Rgb48 p) {
    long long r = p.r, g = p.g, b = p.b;
    PIXEL_YC yc;
    yc.y = round_deep(ky_r * r + ky_g * g + ky_b * b);
    yc.cb = round_deep(kcb_r * r + kcb_g * g + kcb_b * b);
    yc.cr = round_deep(kcr_r * r + kcr_g * g + kcr_b * b);
    return yc;
}

}  // namespace

PIXEL_YC rgb48_to_yc(Rgb48 p) { return convert_rgb48(p); }

void rgb48_to_yc_row(PIXEL_YC* out, const Rgb48* in, int n) {
    for (int i = 0; i < n; ++i) out[i] = convert_rgb48(in[i]);
}

PIXEL_YC rgb_to_yc(PIXEL p) { return convert_rgb(p); }
PIXEL yc_to_rgb(PIXEL_YC yc) { return convert_yc(yc); }


// Eight pixels at a time with SSSE3 byte shuffles where the processor has
// them; the products and sums are the same 32-bit ones as convert_yc, so both
// ways give the same bytes.
#ifdef HAVE_BYTE_VECTORS
namespace {

// Byte shuffles gathering one channel of eight PIXEL_YC (three 16-byte loads
// a, b, c) into eight 16-bit lanes: channel ch of pixel p is short 3p + ch of
// the 24; -1 leaves a zero byte.
struct channel_gather {
    __m128i from[3];
};

__attribute__((target("ssse3"))) channel_gather make_gather(int ch) {
    alignas(16) char m[3][16];
    for (int part = 0; part < 3; ++part)
        for (int lane = 0; lane < 8; ++lane) {
            int s = 3 * lane + ch - 8 * part;
            bool here = s >= 0 && s < 8;
            m[part][2 * lane] = here ? (char)(2 * s) : (char)-1;
            m[part][2 * lane + 1] = here ? (char)(2 * s + 1) : (char)-1;
        }
    channel_gather g;
    for (int part = 0; part < 3; ++part) g.from[part] = _mm_load_si128((const __m128i*)m[part]);
    return g;
}

__attribute__((target("ssse3"))) inline __m128i gather(const channel_gather& g, __m128i a, __m128i b, __m128i c) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, g.from[0]), _mm_shuffle_epi8(b, g.from[1])),
                        _mm_shuffle_epi8(c, g.from[2]));
}

// (k1 * a + k2 * b + 32768) >> 16 for eight lanes, via 16-bit pairs.
__attribute__((target("ssse3"))) inline __m128i weigh2(__m128i a, __m128i b, __m128i k, __m128i extra_lo,
                                                       __m128i extra_hi, __m128i* hi_out) {
    const __m128i half = _mm_set1_epi32(32768);
    __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), extra_lo), half);
    __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), k), extra_hi), half);
    *hi_out = _mm_srai_epi32(hi, 16);
    return _mm_srai_epi32(lo, 16);
}

__attribute__((target("ssse3"))) void yc_to_rgb_vectors(PIXEL* out, const PIXEL_YC* in, int n) {
    static_assert(sizeof(PIXEL_YC) == 6 && sizeof(PIXEL) == 3, "packed pixels");
    const __m128i k_y_cr = weight_pair(k_y, kr_cr), k_y_cb_g = weight_pair(k_y, kg_cb), k_cr_g = weight_pair(kg_cr, 0),
                  k_y_cb_b = weight_pair(k_y, kb_cb), zero = _mm_setzero_si128();
    // output bytes: b g r per pixel from [b0..b7 g0..g7] and [r0..r7 ...]
    alignas(16) char from_bg[2][16], from_r[2][16];
    for (int i = 0; i < 32; ++i) {
        int pixel = i / 3, channel = i % 3;  // 0 b, 1 g, 2 r
        char bg = channel == 2 ? (char)-1 : (char)(channel * 8 + pixel), r = channel == 2 ? (char)pixel : (char)-1;
        from_bg[i / 16][i % 16] = i < 24 ? bg : (char)-1;
        from_r[i / 16][i % 16] = i < 24 ? r : (char)-1;
    }
    const __m128i bg0 = _mm_load_si128((const __m128i*)from_bg[0]), bg1 = _mm_load_si128((const __m128i*)from_bg[1]),
                  r0 = _mm_load_si128((const __m128i*)from_r[0]), r1 = _mm_load_si128((const __m128i*)from_r[1]);
    const channel_gather gy = make_gather(0), gcb = make_gather(1), gcr = make_gather(2);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i* src = (const __m128i*)(in + i);
        __m128i a = _mm_loadu_si128(src), b = _mm_loadu_si128(src + 1), c = _mm_loadu_si128(src + 2);
        __m128i y = gather(gy, a, b, c), cb = gather(gcb, a, b, c), cr = gather(gcr, a, b, c);
        __m128i hi;
        __m128i r_lo = weigh2(y, cr, k_y_cr, zero, zero, &hi);
        __m128i r16 = _mm_packs_epi32(r_lo, hi);
        __m128i g_extra_lo = _mm_madd_epi16(_mm_unpacklo_epi16(cr, zero), k_cr_g),
                g_extra_hi = _mm_madd_epi16(_mm_unpackhi_epi16(cr, zero), k_cr_g);
        __m128i g_lo = weigh2(y, cb, k_y_cb_g, g_extra_lo, g_extra_hi, &hi);
        __m128i g16 = _mm_packs_epi32(g_lo, hi);
        __m128i b_lo = weigh2(y, cb, k_y_cb_b, zero, zero, &hi);
        __m128i b16 = _mm_packs_epi32(b_lo, hi);
        __m128i bg = _mm_packus_epi16(b16, g16), rr = _mm_packus_epi16(r16, r16);  // clamped to 0..255
        __m128i first = _mm_or_si128(_mm_shuffle_epi8(bg, bg0), _mm_shuffle_epi8(rr, r0));
        __m128i rest = _mm_or_si128(_mm_shuffle_epi8(bg, bg1), _mm_shuffle_epi8(rr, r1));
        _mm_storeu_si128((__m128i*)(out + i), first);
        _mm_storel_epi64((__m128i*)((unsigned char*)(out + i) + 16), rest);
    }
    for (; i < n; ++i) out[i] = convert_yc(in[i]);
}

// Eight pixels at a time the other way, from three bytes a pixel in either
// order. The 32-bit products of convert_rgb are split at bit 16, as
// k * v = (k >> 16) * v * 65536 + (k & 0xffff) * v with the low part taken
// as a signed 16-bit number (and the high part one more where that is
// negative), so that SSE2's 16-bit multiply-adds give the same sums exactly.
struct split_coefficient {
    short high, low;
};

constexpr split_coefficient split(int k) {
    return split_coefficient{(short)((k - (short)(k & 0xffff)) >> 16), (short)(k & 0xffff)};
}

// One channel of the result for eight pixels: (k_r r + k_g g + k_b b + 32768) >> 16.
struct channel_weights {
    __m128i high_rg, high_b, low_rg, low_b;
};

__attribute__((target("ssse3"))) channel_weights make_weights(int kr, int kg, int kb) {
    split_coefficient r = split(kr), g = split(kg), b = split(kb);
    return channel_weights{weight_pair(r.high, g.high), weight_pair(b.high, 0), weight_pair(r.low, g.low), weight_pair(b.low, 0)};
}

__attribute__((target("ssse3"))) inline __m128i weigh3(const channel_weights& k, __m128i rg_lo, __m128i rg_hi,
                                                       __m128i b_lo, __m128i b_hi) {
    const __m128i half = _mm_set1_epi32(32768);
    __m128i high_lo = _mm_add_epi32(_mm_madd_epi16(rg_lo, k.high_rg), _mm_madd_epi16(b_lo, k.high_b));
    __m128i high_hi = _mm_add_epi32(_mm_madd_epi16(rg_hi, k.high_rg), _mm_madd_epi16(b_hi, k.high_b));
    __m128i low_lo = _mm_add_epi32(_mm_madd_epi16(rg_lo, k.low_rg), _mm_madd_epi16(b_lo, k.low_b));
    __m128i low_hi = _mm_add_epi32(_mm_madd_epi16(rg_hi, k.low_rg), _mm_madd_epi16(b_hi, k.low_b));
    __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(high_lo, 16), low_lo), half), 16);
    __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(high_hi, 16), low_hi), half), 16);
    return _mm_packs_epi32(lo, hi);
}

// r_at, g_at, b_at: where each channel lies within a pixel's three bytes.
__attribute__((target("ssse3"))) void bytes_to_yc_vectors(PIXEL_YC* out, const unsigned char* in, int n, int r_at,
                                                          int g_at, int b_at) {
    static_assert(sizeof(PIXEL_YC) == 6, "packed pixels");
    const ByteGather gr = byte_gather(r_at), gg = byte_gather(g_at), gb = byte_gather(b_at);
    const channel_weights wy = make_weights(ky_r, ky_g, ky_b), wcb = make_weights(kcb_r, kcb_g, kcb_b),
                          wcr = make_weights(kcr_r, kcr_g, kcr_b);
    // output vector v holds shorts 8v..8v+7 of y0 cb0 cr0 y1 ...: short s is
    // channel s % 3 of pixel s / 3
    alignas(16) char place[3][3][16];
    for (int v = 0; v < 3; ++v)
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 8; ++k) {
                int s = 8 * v + k;
                bool here = s % 3 == ch;
                place[v][ch][2 * k] = here ? (char)(2 * (s / 3)) : (char)-1;
                place[v][ch][2 * k + 1] = here ? (char)(2 * (s / 3) + 1) : (char)-1;
            }
    __m128i put[3][3];
    for (int v = 0; v < 3; ++v)
        for (int ch = 0; ch < 3; ++ch) put[v][ch] = _mm_load_si128((const __m128i*)place[v][ch]);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned char* p = in + 3 * (size_t)i;
        __m128i first = _mm_loadu_si128((const __m128i*)p), rest = _mm_loadl_epi64((const __m128i*)(p + 16));
        __m128i r = gather(gr, first, rest), g = gather(gg, first, rest), b = gather(gb, first, rest);
        __m128i rg_lo = _mm_unpacklo_epi16(r, g), rg_hi = _mm_unpackhi_epi16(r, g);
        __m128i b_lo = _mm_unpacklo_epi16(b, zero), b_hi = _mm_unpackhi_epi16(b, zero);
        __m128i ch[3] = {weigh3(wy, rg_lo, rg_hi, b_lo, b_hi), weigh3(wcb, rg_lo, rg_hi, b_lo, b_hi),
                         weigh3(wcr, rg_lo, rg_hi, b_lo, b_hi)};
        __m128i* to = (__m128i*)(out + i);
        for (int v = 0; v < 3; ++v)
            _mm_storeu_si128(to + v, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ch[0], put[v][0]),
                                                                _mm_shuffle_epi8(ch[1], put[v][1])),
                                                   _mm_shuffle_epi8(ch[2], put[v][2])));
    }
    for (; i < n; ++i) {
        const unsigned char* p = in + 3 * (size_t)i;
        out[i] = convert_rgb(PIXEL{p[b_at], p[g_at], p[r_at]});
    }
}


}  // namespace
#endif

void rgb_to_yc_row(PIXEL_YC* out, const PIXEL* in, int n) {
    static_assert(sizeof(PIXEL) == 3 && offsetof(PIXEL, b) == 0 && offsetof(PIXEL, g) == 1 && offsetof(PIXEL, r) == 2,
                  "PIXEL is b g r");
#ifdef HAVE_BYTE_VECTORS
    if (have_ssse3()) {
        bytes_to_yc_vectors(out, (const unsigned char*)in, n, 2, 1, 0);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) out[i] = convert_rgb(in[i]);
}

void rgb24_to_yc_row(PIXEL_YC* out, const unsigned char* rgb, int n) {
#ifdef HAVE_BYTE_VECTORS
    if (have_ssse3()) {
        bytes_to_yc_vectors(out, rgb, n, 0, 1, 2);
        return;
    }
#endif
    for (int i = 0; i < n; ++i, rgb += 3) out[i] = convert_rgb(PIXEL{rgb[2], rgb[1], rgb[0]});
}

void yc_to_rgb_row(PIXEL* out, const PIXEL_YC* in, int n) {
#ifdef HAVE_BYTE_VECTORS
    if (have_ssse3()) {
        yc_to_rgb_vectors(out, in, n);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) out[i] = convert_yc(in[i]);
}

}  // namespace host
