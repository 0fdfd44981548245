// From a decoded picture to RGB by the matrix and range its stream tells,
// with libswscale at full precision, and on to the filter's YC by the host's
// own RGB conversion, as pictures read from PNG take it.
#ifndef PELSKARI_FRONTEND_AV_COLOUR_H
#define PELSKARI_FRONTEND_AV_COLOUR_H

#include <stdint.h>

#include <string>
#include <vector>

#include "frontend/av/libav.h"
#include "host/sim_host.h"

namespace av {

// The flags every conversion uses: exact rounding, chroma interpolated for
// every pixel rather than shared between pairs, and the C code paths that
// give the same bytes on every processor. Bicubic chroma upsampling, as the
// ffmpeg program's scale filter does by default.
constexpr int kScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;

// What a picture's samples mean and what the conversion took for them.
struct ColourTags {
    bool rgb = false;            // the samples are RGB (or grey) already: no matrix
    int matrix = SWS_CS_ITU601;  // SWS_CS_ITU601, SWS_CS_ITU709, SWS_CS_BT2020, ...
    bool matrix_tagged = false;  // false: chosen by the frame size, as players do
    bool full_range = false;
    bool range_tagged = false;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;        // told, not applied
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;  // told, not applied

    // "BT.709, limited range" and so on, with "(untagged: by size)" where guessed.
    std::string describe() const;
    // The name the ffmpeg program's scale filter takes for this matrix.
    const char* matrix_name() const;
};

ColourTags colour_of(const AVFrame* frame);

// A picture in RGB: 8 bits per sample, or 16 where the source has more than 8.
struct Picture {
    int index = -1;  // the frame's number
    int w = 0, h = 0;
    bool deep = false;
    std::vector<uint8_t> rgb8;     // w * h * 3: r g b, when !deep
    std::vector<uint16_t> rgb16;   // w * h * 3: r g b, when deep
    std::vector<uint16_t> alpha;   // w * h samples of alpha_bits, empty without alpha
    int alpha_bits = 0;
    ColourTags colour;
};

// 8-bit YUV goes to 4:4:4 through libswscale (the chroma upsampled there)
// and on to RGB by the scaler's own sums in our code (yuv_rgb.h); all else
// straight to RGB through libswscale. In the ffmpeg program's words, for
// 8-bit YUV: scale=flags=F,format=yuv444p,scale=in_color_matrix=M:flags=F,
// format=rgb24 with F = kScaleFlags and the source's range kept.
class RgbConverter {
public:
    // Converts `frame` into `out` (RGB and alpha); false with a reason. The
    // conversion's own rows go to the pool's threads where given one.
    bool convert(const AVFrame* frame, bool deep, Picture& out, std::string& error, host::ThreadPool* pool = nullptr);
    // Sets the threads libswscale slices its work over (0 = one per core);
    // the result is the same on any number.
    void set_threads(int threads) { threads_ = threads; }

private:
    bool to_444(const AVFrame* frame, AVPixelFormat source, std::string& error);

    ScalerPtr scaler_;
    int w_ = 0, h_ = 0, format_ = -1, matrix_ = -1, full_ = -1, deep_ = -1;
    int threads_ = 0;
    FramePtr yuv444_;  // the 4:4:4 picture of 8-bit YUV on its way to RGB
};

// The RGB of a picture into the filter's YC (pitch = width), in bands on the
// pool's threads where given one.
void picture_to_yc(const Picture& picture, host::Frame& out, host::ThreadPool* pool = nullptr);

}  // namespace av

#endif
