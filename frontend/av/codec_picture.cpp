#include "frontend/av/codec_picture.h"

#include "host/yc_convert.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace av {

namespace {

// The largest standard-definition height, as the reader guesses untagged
// matrices by size.
constexpr int kLargestStandardDefinitionHeight = 576;
constexpr int kPalHeight = 576;

AVColorSpace space_of(int matrix, int height) {
    switch (matrix) {
        case SWS_CS_ITU709: return AVCOL_SPC_BT709;
        case SWS_CS_BT2020: return AVCOL_SPC_BT2020_NCL;
        case SWS_CS_SMPTE240M: return AVCOL_SPC_SMPTE240M;
        case SWS_CS_FCC: return AVCOL_SPC_FCC;
        default: return height == kPalHeight ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    }
}

AVColorPrimaries primaries_of(int matrix, int height) {
    switch (matrix) {
        case SWS_CS_ITU709: return AVCOL_PRI_BT709;
        case SWS_CS_BT2020: return AVCOL_PRI_BT2020;
        case SWS_CS_SMPTE240M: return AVCOL_PRI_SMPTE240M;
        default: return height == kPalHeight ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
    }
}

AVColorTransferCharacteristic transfer_of(int matrix) {
    switch (matrix) {
        case SWS_CS_ITU709: return AVCOL_TRC_BT709;
        case SWS_CS_BT2020: return AVCOL_TRC_BT2020_10;
        case SWS_CS_SMPTE240M: return AVCOL_TRC_SMPTE240M;
        default: return AVCOL_TRC_SMPTE170M;
    }
}

// Replaces the alpha samples of `frame` (av_write_image_line2 would add its
// bits to those there).
void put_alpha(AVFrame* frame, const AVPixFmtDescriptor* d, const unsigned char* alpha, int w, int h) {
    const AVComponentDescriptor& a = d->comp[d->nb_components - 1];
    int top = (1 << a.depth) - 1;
    uint16_t scaled[256];
    for (int v = 0; v < 256; ++v) scaled[v] = (uint16_t)((v * top + 127) / 255);
    bool wide = a.shift + a.depth > 8, big_endian = (d->flags & AV_PIX_FMT_FLAG_BE) != 0;
    unsigned mask = (unsigned)top << a.shift;
    for (int y = 0; y < h; ++y) {
        const unsigned char* from = alpha + (size_t)w * y;
        uint8_t* p = frame->data[a.plane] + (ptrdiff_t)frame->linesize[a.plane] * y + a.offset;
        for (int x = 0; x < w; ++x, p += a.step) {
            unsigned v = (unsigned)scaled[from[x]] << a.shift;
            if (!wide) {
                *p = (uint8_t)((*p & ~mask) | v);
            } else if (big_endian) {
                AV_WB16(p, (AV_RB16(p) & ~mask) | v);
            } else {
                AV_WL16(p, (AV_RL16(p) & ~mask) | v);
            }
        }
    }
}

}  // namespace

OutputColour output_colour(const ColourTags& input, int height, bool rgb_format) {
    OutputColour c;
    bool told = !input.rgb;
    c.matrix = told && input.matrix_tagged ? input.matrix
               : height <= kLargestStandardDefinitionHeight ? SWS_CS_ITU601
                                                            : SWS_CS_ITU709;
    c.full_range = rgb_format;
    c.space = rgb_format ? AVCOL_SPC_RGB : space_of(c.matrix, height);
    c.range = c.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    c.primaries = input.primaries != AVCOL_PRI_UNSPECIFIED ? input.primaries : primaries_of(c.matrix, height);
    c.transfer = input.transfer != AVCOL_TRC_UNSPECIFIED ? input.transfer : transfer_of(c.matrix);
    return c;
}

bool CodecPicture::init(int w, int h, AVPixelFormat format, const OutputColour& colour, int threads,
                        std::string& why) {
    w_ = w;
    h_ = h;
    format_ = format;
    rgb_.assign((size_t)w * h, PIXEL{});
    scaler_.reset(sws_alloc_context());
    SwsContext* s = scaler_.get();
    if (!s) {
        why = "out of memory";
        return false;
    }
    av_opt_set_int(s, "srcw", w, 0);
    av_opt_set_int(s, "srch", h, 0);
    av_opt_set_int(s, "src_format", AV_PIX_FMT_BGR24, 0);
    av_opt_set_int(s, "dstw", w, 0);
    av_opt_set_int(s, "dsth", h, 0);
    av_opt_set_int(s, "dst_format", format, 0);
    av_opt_set_int(s, "sws_flags", kScaleFlags, 0);
    av_opt_set_int(s, "src_range", 1, 0);
    av_opt_set_int(s, "dst_range", colour.full_range ? 1 : 0, 0);
    av_opt_set_int(s, "threads", threads, 0);
    int r = sws_init_context(s, nullptr, nullptr);
    if (r < 0) {
        scaler_.reset();
        why = std::string("no conversion from RGB to ") + av_get_pix_fmt_name(format) + " (" + error_text(r) + ")";
        return false;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!(d->flags & AV_PIX_FMT_FLAG_RGB)) {
        const int* coefficients = sws_getCoefficients(colour.matrix);
        sws_setColorspaceDetails(s, coefficients, 1, coefficients, colour.full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
    }
    return true;
}

FramePtr CodecPicture::make(const host::Frame& yc, const unsigned char* alpha, std::string& why) {
    if (yc.w != w_ || yc.h != h_) {
        why = "the frame is " + std::to_string(yc.w) + "x" + std::to_string(yc.h) + ", the video " +
              std::to_string(w_) + "x" + std::to_string(h_);
        return nullptr;
    }
    for (int y = 0; y < h_; ++y)
        host::yc_to_rgb_row(rgb_.data() + (size_t)w_ * y, yc.pixels.data() + (size_t)yc.pitch * y, w_);

    FramePtr source(av_frame_alloc()), out(av_frame_alloc());
    if (!source || !out) {
        why = "out of memory";
        return nullptr;
    }
    // The source borrows the RGB rows, so that libswscale can deal out
    // slices to its threads (plain sws_scale runs on one).
    uint8_t* rows = (uint8_t*)rgb_.data();
    source->buf[0] = av_buffer_create(rows, rgb_.size() * sizeof(PIXEL), [](void*, uint8_t*) {}, nullptr,
                                      AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) {
        why = "out of memory";
        return nullptr;
    }
    source->data[0] = rows;
    source->linesize[0] = w_ * (int)sizeof(PIXEL);
    source->width = w_;
    source->height = h_;
    source->format = AV_PIX_FMT_BGR24;
    out->width = w_;
    out->height = h_;
    out->format = format_;
    int r = av_frame_get_buffer(out.get(), 0);
    if (r >= 0) r = sws_scale_frame(scaler_.get(), out.get(), source.get());
    if (r < 0) {
        why = "the conversion from RGB failed (" + error_text(r) + ")";
        return nullptr;
    }

    // libswscale makes the alpha of an RGB source opaque; the matte goes in
    // its place, 8 bits scaled to the plane's depth with rounding.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format_);
    if (alpha && (d->flags & AV_PIX_FMT_FLAG_ALPHA)) put_alpha(out.get(), d, alpha, w_, h_);
    return out;
}

}  // namespace av
