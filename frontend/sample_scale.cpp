/*
 * Fills lookup tables, once for each sample range, that turn 8-bit luma and chroma samples into
 * host values and back.
 */
#include "frontend/sample_scale.h"

namespace frontend {

// n / d rounded to nearest, halves upward, for any sign of n (d > 0).
static long divide_rounded(long n, long d) {
    // Computes the floor of n / d + 1/2 as (2n + d) / 2d. Division truncates toward zero, so
    // negatives are handled apart: -3 / 2 gives q = -4, dd = 4 and the result -1.
    long q = 2 * n + d, dd = 2 * d;
    return q >= 0 ? q / dd : -((-q + dd - 1) / dd);
}

static uint8_t clamp_byte(long v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

const SampleSpans& sample_spans(SampleRange range) {
    static const SampleSpans limited{16, 219, 224}, full{0, 255, 255};
    return range == SampleRange::full ? full : limited;
}

static void build(SampleScale& s, const SampleSpans& spans) {
    for (int v = 0; v < 256; ++v) {
        // Samples outside the nominal span are not clamped here: in the limited range 235 gives
        // 4096 and 0 gives -299.
        s.luma_in[v] = (short)divide_rounded((v - spans.luma_base) * kHostLumaSpan, spans.luma_span);
        s.chroma_in[v] = (short)divide_rounded((v - kChromaZero) * kHostLumaSpan, spans.chroma_span);
    }
    for (long i = 0; i < 65536; ++i) {
        long yc = i - 32768;
        s.luma_out[i] = clamp_byte(spans.luma_base + divide_rounded(yc * spans.luma_span, kHostLumaSpan));
        s.chroma_out[i] = clamp_byte(kChromaZero + divide_rounded(yc * spans.chroma_span, kHostLumaSpan));
    }
}

const SampleScale& sample_scale(SampleRange range) {
    static SampleScale limited, full;
    static bool built = false;
    if (!built) {
        build(limited, sample_spans(SampleRange::limited));
        build(full, sample_spans(SampleRange::full));
        built = true;
    }
    return range == SampleRange::full ? full : limited;
}

}  // namespace frontend
