/*
 * Fills one set of lookup tables per sample range on first use, so that converting a sample either
 * way is a single array read.
 */
#include "tools/pelskari/sample_scale.h"

namespace cli {

// n / d rounded to nearest, halves upward, for any sign of n (d > 0).
static long divide_rounded(long n, long d) {
    long q = 2 * n + d, dd = 2 * d;
    // Division truncates toward zero, so negatives are floored by hand: -3 / 2 gives q = -4, dd =
    // 4 and the result -1.
    return q >= 0 ? q / dd : -((-q + dd - 1) / dd);
}

static uint8_t clamp_byte(long v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

static void build(SampleScale& s, long luma_base, long luma_span, long chroma_span) {
    for (int v = 0; v < 256; ++v) {
        s.luma_in[v] = (short)divide_rounded((v - luma_base) * 4096, luma_span);
        s.chroma_in[v] = (short)divide_rounded((v - 128) * 4096, chroma_span);
    }
    // Every 16-bit host value gets an entry, so overshoots are clamped here and lookups need no
    // range check.
    for (long i = 0; i < 65536; ++i) {
        long yc = i - 32768;
        s.luma_out[i] = clamp_byte(luma_base + divide_rounded(yc * luma_span, 4096));
        s.chroma_out[i] = clamp_byte(128 + divide_rounded(yc * chroma_span, 4096));
    }
}

const SampleScale& sample_scale(SampleRange range) {
    static SampleScale limited, full;
    static bool built = false;
    if (!built) {
        build(limited, 16, 219, 224);
        build(full, 0, 255, 255);
        built = true;
    }
    return range == SampleRange::full ? full : limited;
}

}  // namespace cli
