// The filter's frames (YC, and alpha bytes where keyed video goes out with
// its matte) as pictures in an encoder's pixel format: to RGB by the
// editor's own conversion, as PNG output takes it, then by libswscale to the
// encoder's format with the output matrix, and the alpha plane from the
// alpha bytes at the format's depth.
#ifndef PELSKARI_FRONTEND_AV_CODEC_PICTURE_H
#define PELSKARI_FRONTEND_AV_CODEC_PICTURE_H

#include <string>
#include <vector>

#include "frontend/av/colour.h"
#include "frontend/av/rgb_yuv.h"
#include "frontend/av/libav.h"
#include "host/sim_host.h"

namespace av {

// What the samples written mean, and the stream's tags for it.
struct OutputColour {
    int matrix = SWS_CS_ITU601;  // applied from RGB (not for RGB formats)
    bool full_range = false;     // applied
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
};

// The input's matrix where it told one (a picture that was RGB already
// tells none), else BT.709 for HD and BT.601 for standard definition;
// primaries and transfer as the input told them, else those that go with the
// matrix. YUV is always limited range, whatever the input's was: the samples
// are made anew from RGB, editors take limited range for granted, and MOV
// cannot even tell full range. RGB formats are full range.
OutputColour output_colour(const ColourTags& input, int height, bool rgb_format);

// A picture's planes with its format, size and colour tags as one run of
// bytes, for another process (render's workers): a head, then each plane
// (and a palette) with its rows 64-byte aligned, as libswscale likes them.
// The bytes a picture of this format takes; 0 for a format that has none.
size_t packed_picture_bytes(AVPixelFormat format, int w, int h);
// Room for a picture of w x h in any format of up to 16 bytes a pixel.
size_t packed_picture_room(int w, int h);
// Packs `picture` into at most `room` bytes; the bytes taken, 0 with a reason.
size_t pack_picture(const AVFrame* picture, uint8_t* to, size_t room, std::string& why);
// The picture of packed bytes, over them (valid while they are). Null with
// a reason where they are no packed picture.
FramePtr unpack_picture(const uint8_t* bytes, size_t n, std::string& why);

// Buffers for pictures an encoder holds, used again once it lets them go:
// a buffer allocated anew for each 1080p frame of 10-bit 4:4:4 with alpha
// cost 4,000 page faults (a quarter of a render's system time). The pool
// lives on, after this goes, while the encoder holds any of its buffers.
class PicturePool {
public:
    PicturePool() = default;
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;
    ~PicturePool();
    AVBufferRef* get(size_t bytes);  // null when out of memory

private:
    AVBufferPool* pool_ = nullptr;
    size_t bytes_ = 0;
};

// A picture laid out as packed bytes in `to` (`room` bytes), its head
// written and its planes over them for the caller to fill: a worker's
// picture made in the shared memory it goes out through, not copied there.
// `bytes` gets what it takes; null with a reason where it does not fit.
FramePtr packed_in_place(AVPixelFormat format, int w, int h, uint8_t* to, size_t room, size_t* bytes, std::string& why);

// The picture of packed bytes in a buffer of `pool`, copied in bands on the
// threads where given.
FramePtr unpack_picture_into(PicturePool& pool, const uint8_t* bytes, size_t n, host::ThreadPool* threads,
                             std::string& why);

class CodecPicture {
public:
    bool init(int w, int h, AVPixelFormat format, const OutputColour& colour, int threads, std::string& why);
    // A new picture (its own buffers, for the encoder to hold) of `yc` with
    // `alpha` (w * h bytes, 0 transparent to 255 opaque; null: opaque).
    FramePtr make(const host::Frame& yc, const unsigned char* alpha, std::string& why);
    // The same into a picture of the format and size that has its buffers.
    bool make_into(const host::Frame& yc, const unsigned char* alpha, AVFrame* out, std::string& why);

private:
    void make_own(const host::Frame& yc, const unsigned char* alpha, AVFrame* out);

    int w_ = 0, h_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    ScalerPtr scaler_;
    std::vector<PIXEL> rgb_;  // blue, green, red: BGR24 to libswscale
    bool own_ = false;        // 10-bit 4:4:4 by our own sums, libswscale's (rgb_yuv.h)
    RgbToYuvWeights weights_;
};

}  // namespace av

#endif
