// Y4M samples (8-bit YCbCr, BT.601) to and from the host's YC scale by the
// spans of each sample range, without an RGB step. The rules as a user reads
// them (rounding, clamping, subsampled chroma, mono) are written once, in
// `pelskari help render`, which makes its formulas from these spans.
#ifndef PELSKARI_FRONTEND_SAMPLE_SCALE_H
#define PELSKARI_FRONTEND_SAMPLE_SCALE_H

#include <stdint.h>

namespace frontend {

enum class SampleRange { limited, full };

// The host's scale: y 0..kHostLumaSpan from black to white, cb and cr
// -kHostLumaSpan / 2..kHostLumaSpan / 2 over the full colour-difference swing.
const long kHostLumaSpan = 4096;
const long kChromaZero = 128;  // the sample of no colour difference

// Where a range's nominal samples lie: Y from luma_base over luma_span, Cb
// and Cr around kChromaZero over chroma_span.
struct SampleSpans {
    long luma_base, luma_span, chroma_span;
};
const SampleSpans& sample_spans(SampleRange range);

struct SampleScale {
    short luma_in[256];
    short chroma_in[256];
    uint8_t luma_out[65536];  // indexed by the host value + 32768
    uint8_t chroma_out[65536];

    uint8_t luma(int y) const { return luma_out[(uint16_t)(y + 32768)]; }
    uint8_t chroma(int c) const { return chroma_out[(uint16_t)(c + 32768)]; }
};

const SampleScale& sample_scale(SampleRange range);

}  // namespace frontend

#endif
