/*
 * Turns a decoded libav frame into packed RGB with its alpha, then into the filter's YC pixels.
 * The frame's tags and height first settle which matrix and range its samples are in. 8-bit YUV
 * wanted as 8-bit RGB is brought to 4:4:4 and multiplied out here, while other input goes through
 * libswscale in one step. The scaler and the 4:4:4 frame are kept between calls and rebuilt when
 * the input they were made for changes, so one converter serves a run of like frames cheaply. The
 * resulting Picture carries the tags used and is the input of the YC step.
 */
#include "frontend/av/colour.h"

#include "frontend/av/yuv_rgb.h"
#include "host/yc_convert.h"

namespace av {

namespace {

// Standard-definition pictures are BT.601 where nothing is tagged; larger
// ones BT.709, the rule players follow.
constexpr int kLargestStandardDefinitionHeight = 576;

// The yuvj formats are the plain ones in full range.
AVPixelFormat without_full_range_alias(AVPixelFormat f, bool* full) {
    // `full` is only ever set to true, so the caller must start it at false. YUVJ420P, for
    // instance, comes back as YUV420P with `full` true, and a plain format leaves it alone.
    switch (f) {
        case AV_PIX_FMT_YUVJ420P: *full = true; return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: *full = true; return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: *full = true; return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: *full = true; return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: *full = true; return AV_PIX_FMT_YUV411P;
        default: return f;
    }
}

// Gives -1 for an unspecified or unlisted colour space, which colour_of takes as the sign to
// choose by height.
int tagged_matrix(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;  // the constant-luminance form has no own matrix here
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        default: return -1;
    }
}

// 8-bit YUV in any layout (not RGB, grey or a palette): the pictures that
// go through 4:4:4 and the scaler's sums in our code.
bool eight_bit_yuv(const AVPixFmtDescriptor* d) {
    // Fewer than three components means grey, with or without alpha, which has no chroma to
    // upsample.
    if (d->nb_components < 3 ||
        (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT)))
        return false;
    // An alpha component is tested too, so the depth must be 8 throughout; a 10-bit format fails
    // on its first component.
    for (int c = 0; c < d->nb_components; ++c)
        if (d->comp[c].depth != 8) return false;
    return true;
}

}  // namespace

// Reads only the frame's fields, never its samples. The full-range alias has to be resolved first,
// since the yuvj formats tell their range by the format itself, whatever color_range says.
ColourTags colour_of(const AVFrame* frame) {
    ColourTags t;
    AVPixelFormat format = (AVPixelFormat)frame->format;
    bool alias_full = false;
    format = without_full_range_alias(format, &alias_full);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    t.primaries = frame->color_primaries;
    t.transfer = frame->color_trc;
    // Grey and palette pictures count as RGB here, because no YUV matrix applies to them.
    t.rgb = desc && ((desc->flags & AV_PIX_FMT_FLAG_RGB) || desc->nb_components <= 2 ||
                     (desc->flags & AV_PIX_FMT_FLAG_PAL));
    t.range_tagged = alias_full || frame->color_range != AVCOL_RANGE_UNSPECIFIED;
    // An untagged range ends up as limited, with range_tagged false to show that it was assumed.
    t.full_range = alias_full || frame->color_range == AVCOL_RANGE_JPEG;
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_RGB)) {
        t.full_range = true;
        t.range_tagged = true;
    }
    int matrix = tagged_matrix(frame->colorspace);
    t.matrix_tagged = matrix >= 0;
    // Untagged, a picture 576 rows high gets BT.601 and one of 720 rows gets BT.709; the width
    // plays no part.
    t.matrix = matrix >= 0 ? matrix : frame->height <= kLargestStandardDefinitionHeight ? SWS_CS_ITU601 : SWS_CS_ITU709;
    return t;
}

const char* ColourTags::matrix_name() const {
    switch (matrix) {
        case SWS_CS_ITU709: return "bt709";
        case SWS_CS_BT2020: return "bt2020";
        case SWS_CS_SMPTE240M: return "smpte240m";
        case SWS_CS_FCC: return "fcc";
        default: return "bt601";
    }
}

// An untagged 1080-row YUV frame reads "BT.709 (untagged: by size), limited range (untagged)". RGB
// returns early, as it has no matrix to name.
std::string ColourTags::describe() const {
    std::string range = full_range ? "full range" : "limited range";
    if (rgb) return "RGB, " + range;
    std::string m = matrix == SWS_CS_ITU709    ? "BT.709"
                    : matrix == SWS_CS_BT2020  ? "BT.2020"
                    : matrix == SWS_CS_SMPTE240M ? "SMPTE 240M"
                    : matrix == SWS_CS_FCC     ? "FCC"
                                               : "BT.601";
    std::string s = m + (matrix_tagged ? "" : " (untagged: by size)") + ", " + range;
    if (!range_tagged) s += " (untagged)";
    return s;
}

// Relies on convert having set up scaler_ for this frame's size and format with YUV444P as the
// target. The result is left in yuv444_ and overwritten by the next call.
bool RgbConverter::to_444(const AVFrame* frame, AVPixelFormat source, std::string& error) {
    if (source == AV_PIX_FMT_YUV444P) return true;  // no scaler: the planes are taken as they are
    if (!yuv444_ || yuv444_->width != frame->width || yuv444_->height != frame->height) {
        yuv444_.reset(av_frame_alloc());
        if (!yuv444_) {
            error = "out of memory";
            return false;
        }
        yuv444_->format = AV_PIX_FMT_YUV444P;
        yuv444_->width = frame->width;
        yuv444_->height = frame->height;
        if (av_frame_get_buffer(yuv444_.get(), 0) < 0) {
            // Dropped so that the next call allocates again; otherwise a frame with the right size
            // but no buffers would pass the test above.
            yuv444_.reset();
            error = "out of memory";
            return false;
        }
    }
    int r = sws_scale_frame(scaler_.get(), yuv444_.get(), frame);
    if (r < 0) {
        error = "the conversion to RGB failed (" + error_text(r) + ")";
        return false;
    }
    return true;
}

// Picks one of two routes, reuses or rebuilds the scaler, fills the RGB and last the alpha. On
// failure `out` may already hold the new size and tags, so its contents count only when this
// returns true.
bool RgbConverter::convert(const AVFrame* frame, bool deep, Picture& out, std::string& error, host::ThreadPool* pool) {
    bool full_alias = false;
    AVPixelFormat source = without_full_range_alias((AVPixelFormat)frame->format, &full_alias);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    // Hardware formats keep their samples in device surfaces, which libswscale cannot read as
    // planes.
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
        error = "pictures in a format that cannot be converted to RGB";
        return false;
    }
    ColourTags tags = colour_of(frame);
    int full = tags.full_range ? 1 : 0;
    // yuv420p with `deep` false takes our own sums; the same frame with `deep` true, or a 10-bit
    // one, goes straight to RGB.
    bool own = !deep && !tags.rgb && eight_bit_yuv(desc);
    AVPixelFormat target = own ? AV_PIX_FMT_YUV444P : deep ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24;
    bool scales = !(own && source == AV_PIX_FMT_YUV444P);
    // The key needs no entry for `own`, as it follows from the source format and `deep`. A yuv444p
    // frame on our own route skips this and leaves the kept scaler and its key as they were.
    if (scales && (!scaler_ || w_ != frame->width || h_ != frame->height || format_ != source || matrix_ != tags.matrix ||
                   full_ != full || deep_ != (int)deep)) {
        scaler_.reset(sws_alloc_context());
        SwsContext* s = scaler_.get();
        if (!s) {
            error = "out of memory";
            return false;
        }
        av_opt_set_int(s, "srcw", frame->width, 0);
        av_opt_set_int(s, "srch", frame->height, 0);
        av_opt_set_int(s, "src_format", source, 0);
        av_opt_set_int(s, "dstw", frame->width, 0);
        av_opt_set_int(s, "dsth", frame->height, 0);
        av_opt_set_int(s, "dst_format", target, 0);
        av_opt_set_int(s, "sws_flags", kScaleFlags, 0);
        av_opt_set_int(s, "src_range", full, 0);
        av_opt_set_int(s, "dst_range", own ? full : 1, 0);  // 4:4:4 keeps the source's range
        // The thread count is read when a scaler is built, not at each conversion.
        av_opt_set_int(s, "threads", threads_, 0);
        int r = sws_init_context(s, nullptr, nullptr);
        if (r < 0) {
            // With no scaler left, the next call builds one whatever the old key says.
            scaler_.reset();
            error = std::string("no conversion from ") + desc->name + " to RGB (" + error_text(r) + ")";
            return false;
        }
        // The 4:4:4 target is still YUV, so its matrix is applied later by our own sums. The last
        // three values are neutral: brightness 0, and contrast and saturation 1.0 in 16.16 fixed
        // point.
        if (!tags.rgb && !own) {
            const int* coefficients = sws_getCoefficients(tags.matrix);
            sws_setColorspaceDetails(s, coefficients, full, coefficients, 1, 0, 1 << 16, 1 << 16);
        }
        w_ = frame->width;
        h_ = frame->height;
        format_ = source;
        matrix_ = tags.matrix;
        full_ = full;
        deep_ = deep;
    }
    out.w = frame->width;
    out.h = frame->height;
    out.deep = deep;
    out.colour = tags;
    // Widened before multiplying, so that a large picture does not overflow int.
    size_t samples = (size_t)out.w * out.h * 3;
    uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int pitches[4] = {0, 0, 0, 0};
    if (deep) {
        // Only the vector of the chosen depth holds samples; the other is emptied in case `out` is
        // reused from a picture of the other depth.
        out.rgb8.clear();
        out.rgb16.resize(samples);
        planes[0] = (uint8_t*)out.rgb16.data();
        // Three samples of two bytes each: a row 1920 wide takes 11520 bytes, with no padding.
        pitches[0] = out.w * 6;
    } else {
        out.rgb16.clear();
        out.rgb8.resize(samples);
        planes[0] = out.rgb8.data();
        pitches[0] = out.w * 3;
    }
    if (own) {
        if (!to_444(frame, source, error)) return false;
        const AVFrame* p = source == AV_PIX_FMT_YUV444P ? frame : yuv444_.get();
        YuvToRgbWeights k = yuv_to_rgb_weights(tags.matrix, tags.full_range);
        // Each band writes its own rows and only reads the planes, so bands can run at once. The
        // ptrdiff_t casts keep the offsets right for negative line sizes, which libav uses for
        // pictures stored bottom up.
        auto rows = [&](int from_row, int to_row) {
            for (int y = from_row; y < to_row; ++y)
                yuv444_to_rgb24_row(planes[0] + (size_t)pitches[0] * y, p->data[0] + (ptrdiff_t)p->linesize[0] * y,
                                    p->data[1] + (ptrdiff_t)p->linesize[1] * y, p->data[2] + (ptrdiff_t)p->linesize[2] * y,
                                    out.w, k);
        };
        if (pool) pool->for_bands(out.h, rows);
        else rows(0, out.h);
    } else {
        // Through a frame that borrows the picture's buffer, so that libswscale
        // can deal out slices to its threads (plain sws_scale runs on one).
        FramePtr target_frame(av_frame_alloc());
        // The free callback does nothing because the vector in `out` owns the memory. The frame
        // needs a buffer reference all the same: given none, sws_scale_frame would allocate its
        // own and the pixels would not land in `out`.
        AVBufferRef* borrowed = target_frame ? av_buffer_create(planes[0], (size_t)pitches[0] * out.h,
                                                                [](void*, uint8_t*) {}, nullptr, 0)
                                             : nullptr;
        if (!borrowed) {
            error = "out of memory";
            return false;
        }
        // The frame now owns the reference and releases it on every way out of this block.
        target_frame->buf[0] = borrowed;
        target_frame->data[0] = planes[0];
        target_frame->linesize[0] = pitches[0];
        target_frame->width = out.w;
        target_frame->height = out.h;
        target_frame->format = target;
        int r = sws_scale_frame(scaler_.get(), target_frame.get(), frame);
        if (r < 0) {
            error = "the conversion to RGB failed (" + error_text(r) + ")";
            return false;
        }
    }

    // The alpha plane as stored, whatever the layout.
    out.alpha.clear();
    // Zero bits and an empty vector tell that the picture has no alpha, even when `out` held some
    // before.
    out.alpha_bits = 0;
    if (desc->flags & AV_PIX_FMT_FLAG_ALPHA) {
        out.alpha.resize((size_t)out.w * out.h);
        if (desc->flags & AV_PIX_FMT_FLAG_PAL) {
            // Palette entries are 32-bit words with alpha in the top byte: 0x80FF0000 gives 128.
            const uint32_t* palette = (const uint32_t*)frame->data[1];
            for (int y = 0; y < out.h; ++y) {
                const uint8_t* row = frame->data[0] + (ptrdiff_t)frame->linesize[0] * y;
                for (int x = 0; x < out.w; ++x) out.alpha[(size_t)out.w * y + x] = (uint16_t)(palette[row[x]] >> 24);
            }
            out.alpha_bits = 8;
        } else {
            // libav puts alpha last among the components. The final argument 2 is the size of an
            // output element and must match the uint16_t samples. Values keep their own depth, so
            // opaque 10-bit alpha is 1023, which is why alpha_bits goes with them.
            int component = desc->nb_components - 1;
            for (int y = 0; y < out.h; ++y)
                av_read_image_line2(out.alpha.data() + (size_t)out.w * y, (const uint8_t**)frame->data,
                                    frame->linesize, desc, 0, y, component, out.w, 0, 2);
            out.alpha_bits = desc->comp[component].depth;
        }
    }
    return true;
}

// `out` keeps its pixel memory when its layout already fits, and is replaced when the size, pitch
// or pixel count differs. The row sums below count on a pitch equal to the width.
void picture_to_yc(const Picture& picture, host::Frame& out, host::ThreadPool* pool) {
    if (out.w != picture.w || out.h != picture.h || out.pitch != picture.w ||
        out.pixels.size() != (size_t)picture.w * picture.h)
        out = host::Frame(picture.w, picture.h);
    auto rows = [&](int from_row, int to_row) {
        for (int y = from_row; y < to_row; ++y) {
            PIXEL_YC* to = out.pixels.data() + (size_t)out.pitch * y;
            if (picture.deep) {
                // The cast reads the flat r g b samples as structs, which holds only while Rgb48
                // has no padding.
                static_assert(sizeof(host::Rgb48) == 6, "packed 16-bit RGB");
                host::rgb48_to_yc_row(to, (const host::Rgb48*)(picture.rgb16.data() + (size_t)picture.w * 3 * y),
                                      picture.w);
            } else {
                host::rgb24_to_yc_row(to, picture.rgb8.data() + (size_t)picture.w * 3 * y, picture.w);
            }
        }
    };
    if (pool) pool->for_bands(picture.h, rows);
    else rows(0, picture.h);
}

}  // namespace av
