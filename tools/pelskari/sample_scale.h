// Y4M samples (8-bit YCbCr, BT.601) to and from the host's YC scale, where
// y runs 0..4096 and cb, cr -2048..2048 for black to white and the full
// colour-difference swing. Limited range maps Y 16..235 and Cb/Cr 16..240 onto
// those; full range maps 0..255. No RGB step lies between, and values outside
// the nominal ranges pass through, so an unchanged sample comes back exactly.
#ifndef PELSKARI_TOOLS_SAMPLE_SCALE_H
#define PELSKARI_TOOLS_SAMPLE_SCALE_H

#include <stdint.h>

namespace cli {

enum class SampleRange { limited, full };

struct SampleScale {
    short luma_in[256];
    short chroma_in[256];
    uint8_t luma_out[65536];  // indexed by the host value + 32768
    uint8_t chroma_out[65536];

    uint8_t luma(int y) const { return luma_out[(uint16_t)(y + 32768)]; }
    uint8_t chroma(int c) const { return chroma_out[(uint16_t)(c + 32768)]; }
};

const SampleScale& sample_scale(SampleRange range);

}  // namespace cli

#endif
