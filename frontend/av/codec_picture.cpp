/*
 * Turns the editor's frames into libav pictures in a video's pixel format, and packs pictures into
 * one flat run of bytes so that they can be handed over and read back. output_colour picks matrix,
 * range and tags, and CodecPicture::init builds the conversion from them; it must succeed before
 * make or make_into runs. Each frame goes through RGB rows in rgb_, then through this code's own
 * 10-bit path or libswscale, with alpha put in after the latter. In packing, lay_out alone decides
 * where planes go: writers follow it, and read_head computes it again to check received bytes.
 */
#include "frontend/av/codec_picture.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "frontend/av/rgb_yuv.h"
#include "host/yc_convert.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
}

namespace av {

namespace {

// The largest standard-definition height, as the reader guesses untagged
// matrices by size.
constexpr int kLargestStandardDefinitionHeight = 576;
// Matched exactly, where the limit above is an upper bound: 576 lines take the BT470BG tags, 480
// lines the SMPTE170M ones.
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

// Has no FCC case, unlike space_of: that matrix takes its primaries by height, as BT.601 does.
AVColorPrimaries primaries_of(int matrix, int height) {
    switch (matrix) {
        case SWS_CS_ITU709: return AVCOL_PRI_BT709;
        case SWS_CS_BT2020: return AVCOL_PRI_BT2020;
        case SWS_CS_SMPTE240M: return AVCOL_PRI_SMPTE240M;
        default: return height == kPalHeight ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
    }
}

// BT.2020 gets the 10-bit transfer tag whatever the format's depth, which is not passed in here.
AVColorTransferCharacteristic transfer_of(int matrix) {
    switch (matrix) {
        case SWS_CS_ITU709: return AVCOL_TRC_BT709;
        case SWS_CS_BT2020: return AVCOL_TRC_BT2020_10;
        case SWS_CS_SMPTE240M: return AVCOL_TRC_SMPTE240M;
        default: return AVCOL_TRC_SMPTE170M;
    }
}

// Alpha bytes (0..255) on a plane's scale 0..top, with rounding.
void alpha_steps(int top, uint16_t scaled[256]) {
    // Adding 127, half of 255, before the division rounds to nearest. With top 1023, v = 128 gives
    // (130944 + 127) / 255 = 514, where plain division would give 513; 0 stays 0 and 255 becomes
    // exactly top.
    for (int v = 0; v < 256; ++v) scaled[v] = (uint16_t)((v * top + 127) / 255);
}

// Replaces the alpha samples of `frame` (av_write_image_line2 would add its
// bits to those there).
void put_alpha(AVFrame* frame, const AVPixFmtDescriptor* d, const unsigned char* alpha, int w, int h) {
    // libav's descriptors list alpha as the last component, so this holds only for formats that
    // have alpha; make_into checks the flag before calling.
    const AVComponentDescriptor& a = d->comp[d->nb_components - 1];
    int top = (1 << a.depth) - 1;
    uint16_t scaled[256];
    alpha_steps(top, scaled);
    // A sample that reaches past bit 7 is read and written as a 16-bit word, in the byte order the
    // format names rather than the machine's.
    bool wide = a.shift + a.depth > 8, big_endian = (d->flags & AV_PIX_FMT_FLAG_BE) != 0;
    // Only the alpha bits are cleared and set, so other bits sharing the byte or word survive.
    unsigned mask = (unsigned)top << a.shift;
    for (int y = 0; y < h; ++y) {
        const unsigned char* from = alpha + (size_t)w * y;
        uint8_t* p = frame->data[a.plane] + (ptrdiff_t)frame->linesize[a.plane] * y + a.offset;
        // p moves by the component's step, which covers both a plane of its own (step 1 or 2) and
        // alpha interleaved with colour.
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

// The head of a packed picture; plane p starts at offset[p] with rows
// linesize[p] apart.
struct PackedHead {
    uint32_t magic;
    // These are raw libav enum values in the machine's byte order, so the packing and the
    // unpacking side must agree on both.
    int32_t format, w, h;
    int32_t range, space, primaries, transfer;
    int32_t planes;
    int32_t palette;  // plane 1 is the palette
    int32_t linesize[4];
    int32_t rows[4];
    // Counted from the first byte of the head, not from its end.
    uint64_t offset[4];
    // Counts the head, all planes and the padding after the last one.
    uint64_t total;
};
constexpr uint32_t kPackedMagic = 0x504b5046;  // "FPKP"
constexpr size_t kPackedAlign = 64;
constexpr int kPaletteBytes = 256 * 4;
// With kMostPlanes, a bound for sizing a buffer before the format is known; it takes no part in
// the layout itself.
constexpr size_t kMostBytesPerPixel = 16;
constexpr int kMostPlanes = 4;

// Rounds up to a multiple of 64: 1 gives 64, 64 stays 64, 100 gives 128.
size_t aligned(size_t n) { return (n + kPackedAlign - 1) / kPackedAlign * kPackedAlign; }

// Where each plane of a w x h picture in `format` goes; false for a format
// that cannot be packed.
bool lay_out(AVPixelFormat format, int w, int h, PackedHead& head) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Hardware frames have no plane bytes to copy here, and bitstream formats pack several pixels
    // into a byte, so both are refused along with empty sizes.
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) || w <= 0 || h <= 0) return false;
    int lines[4] = {0, 0, 0, 0};
    if (av_image_fill_linesizes(lines, format, w) < 0) return false;
    head = PackedHead{};
    head.magic = kPackedMagic;
    head.format = format;
    head.w = w;
    head.h = h;
    head.planes = av_pix_fmt_count_planes(format);
    if (head.planes <= 0 || head.planes > kMostPlanes) return false;
    // For 100 x 50 in YUV 4:2:0 the 112-byte head ends at 128. Luma has 50 rows of 128 bytes and
    // ends at 6528; each chroma plane has 25 rows of 64 bytes, ending at 8128 and 9728, which is
    // the total.
    size_t at = aligned(sizeof head);
    for (int p = 0; p < head.planes; ++p) {
        head.linesize[p] = (int32_t)aligned((size_t)lines[p]);
        // Planes 1 and 2 are the chroma ones; rounding up keeps the last chroma row of an odd
        // height.
        head.rows[p] = p == 1 || p == 2 ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
        head.offset[p] = at;
        at = aligned(at + (size_t)head.linesize[p] * (size_t)head.rows[p]);
    }
    // libav counts one plane for a paletted format, its palette being a table in data[1]. It is
    // added here as a second plane of a single 1024-byte row.
    if (d->flags & AV_PIX_FMT_FLAG_PAL) {
        if (head.planes != 1) return false;
        head.planes = 2;
        head.palette = 1;
        head.linesize[1] = kPaletteBytes;
        head.rows[1] = 1;
        head.offset[1] = at;
        at = aligned(at + kPaletteBytes);
    }
    head.total = at;
    return true;
}

void copy_planes(const PackedHead& head, uint8_t* const to[4], const int to_lines[4], const uint8_t* const from[4],
                 const int from_lines[4]) {
    for (int p = 0; p < head.planes; ++p) {
        // A line size may be negative for a picture stored bottom up, hence the absolute values.
        // Taking the smallest of the three keeps a row within both sides when their padding
        // differs.
        size_t row = std::min((size_t)head.linesize[p], (size_t)std::min(std::abs(to_lines[p]), std::abs(from_lines[p])));
        if (head.palette && p == 1) row = kPaletteBytes;
        for (int y = 0; y < head.rows[p]; ++y)
            memcpy(to[p] + (ptrdiff_t)to_lines[p] * y, from[p] + (ptrdiff_t)from_lines[p] * y, row);
    }
}

}  // namespace

size_t packed_picture_bytes(AVPixelFormat format, int w, int h) {
    // 0 means that the format or size cannot be packed.
    PackedHead head;
    return lay_out(format, w, h, head) ? (size_t)head.total : 0;
}

size_t packed_picture_room(int w, int h) {
    // Room enough for four full-height planes at 16 bytes a pixel, so chroma subsampling only
    // makes the need smaller. For 100 x 50 it is 128 + 4 * (80000 + 64) + 1024 = 321408 bytes.
    return aligned(sizeof(PackedHead)) + kMostPlanes * (aligned((size_t)w * kMostBytesPerPixel) * (size_t)h + kPackedAlign) +
           kPaletteBytes;
}

size_t pack_picture(const AVFrame* picture, uint8_t* to, size_t room, std::string& why) {
    PackedHead head;
    if (!lay_out((AVPixelFormat)picture->format, picture->width, picture->height, head)) {
        why = "a picture in a format that cannot be handed to a worker";
        return 0;
    }
    // Checked before the first write, so a refused picture leaves the buffer untouched.
    if (head.total > room) {
        why = "a picture larger than the room for it (" + std::to_string(head.total) + " bytes, " +
              std::to_string(room) + " of room)";
        return 0;
    }
    head.range = picture->color_range;
    head.space = picture->colorspace;
    head.primaries = picture->color_primaries;
    head.transfer = picture->color_trc;
    memcpy(to, &head, sizeof head);
    uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int lines[4] = {0, 0, 0, 0};
    for (int p = 0; p < head.planes; ++p) {
        planes[p] = to + head.offset[p];
        lines[p] = head.linesize[p];
    }
    int from_lines[4] = {picture->linesize[0], picture->linesize[1], picture->linesize[2], picture->linesize[3]};
    // The palette is copied as one whole row whatever line size the frame states for it.
    if (head.palette) from_lines[1] = kPaletteBytes;
    copy_planes(head, planes, lines, picture->data, from_lines);
    return (size_t)head.total;
}

namespace {

// A packed picture's format, size and colour tags on a frame.
void take_head(const PackedHead& head, AVFrame* f) {
    f->format = head.format;
    f->width = head.w;
    f->height = head.h;
    f->color_range = (AVColorRange)head.range;
    f->colorspace = (AVColorSpace)head.space;
    f->color_primaries = (AVColorPrimaries)head.primaries;
    f->color_trc = (AVColorTransferCharacteristic)head.transfer;
}

// The frame's planes over packed bytes at `base`, as the head lays them out.
void point_planes(const PackedHead& head, uint8_t* base, AVFrame* f) {
    for (int p = 0; p < head.planes; ++p) {
        f->data[p] = base + head.offset[p];
        f->linesize[p] = head.linesize[p];
    }
}

// The head of packed bytes, checked against what its format lays out.
bool read_head(const uint8_t* bytes, size_t n, PackedHead& head) {
    // Format and size are read from the bytes, then laid out afresh; the stored offsets, line
    // sizes and total must equal that result, and the total must fit in n. Bytes beyond the total
    // are allowed, as in a room larger than its picture.
    PackedHead expected;
    if (n < sizeof head) return false;
    memcpy(&head, bytes, sizeof head);
    return head.magic == kPackedMagic && lay_out((AVPixelFormat)head.format, head.w, head.h, expected) &&
           expected.total == head.total && head.total <= n &&
           memcmp(expected.offset, head.offset, sizeof head.offset) == 0 &&
           memcmp(expected.linesize, head.linesize, sizeof head.linesize) == 0;
}

}  // namespace

FramePtr packed_in_place(AVPixelFormat format, int w, int h, uint8_t* to, size_t room, size_t* bytes, std::string& why) {
    PackedHead head;
    // Paletted formats are refused here though pack_picture takes them.
    if (!lay_out(format, w, h, head) || head.palette) {
        why = "a picture in a format that cannot be handed over";
        return nullptr;
    }
    if (head.total > room) {
        why = "a picture larger than the room for it (" + std::to_string(head.total) + " bytes, " +
              std::to_string(room) + " of room)";
        return nullptr;
    }
    FramePtr f(av_frame_alloc());
    // The free callback does nothing: the memory stays the caller's and must outlive the frame and
    // every reference to its buffer.
    if (f) f->buf[0] = av_buffer_create(to, head.total, [](void*, uint8_t*) {}, nullptr, 0);
    if (!f || !f->buf[0]) {
        why = "out of memory";
        return nullptr;
    }
    f->format = format;
    f->width = w;
    f->height = h;
    // The head is written now, before the pixels, so colour tags set on the frame later do not
    // reach it.
    head.range = f->color_range;  // as pack_picture tells those of a new frame
    head.space = f->colorspace;
    head.primaries = f->color_primaries;
    head.transfer = f->color_trc;
    memcpy(to, &head, sizeof head);
    point_planes(head, to, f.get());
    *bytes = head.total;
    return f;
}

PicturePool::~PicturePool() { av_buffer_pool_uninit(&pool_); }

AVBufferRef* PicturePool::get(size_t bytes) {
    // A pool hands out one size only, so a new size replaces it. Buffers still in use stay valid,
    // since libav frees the old pool once the last of them is returned. There is no lock around
    // pool_ and bytes_, so calls on one pool must not overlap.
    if (!pool_ || bytes_ != bytes) {
        av_buffer_pool_uninit(&pool_);
        pool_ = av_buffer_pool_init(bytes, nullptr);
        bytes_ = bytes;
    }
    return pool_ ? av_buffer_pool_get(pool_) : nullptr;
}

FramePtr unpack_picture_into(PicturePool& pool, const uint8_t* bytes, size_t n, host::ThreadPool* threads,
                             std::string& why) {
    // Set ahead for the early return and left in place on success; the returned frame, not this
    // text, tells whether it worked.
    why = "a picture handed over damaged";
    PackedHead head{};
    if (!read_head(bytes, n, head)) return nullptr;
    FramePtr f(av_frame_alloc());
    AVBufferRef* buffer = f ? pool.get(head.total) : nullptr;
    if (!buffer) {
        why = "out of memory";
        return nullptr;
    }
    // The frame now owns the reference, and freeing the frame gives the buffer back to the pool.
    f->buf[0] = buffer;
    take_head(head, f.get());
    // the packed layout as it is: its planes are aligned as a frame's are
    uint8_t* to = buffer->data;
    size_t total = head.total;
    auto copy = [&](int id, int count) {
        // Pieces are rounded up, so late ids may have nothing to do: 5 bytes among 4 give pieces
        // of 2 starting at 0, 2, 4 and 6, where the third copies one byte and the fourth none.
        size_t piece = (total + (size_t)count - 1) / (size_t)count, start = piece * (size_t)id;
        if (start < total) memcpy(to + start, bytes + start, std::min(piece, total - start));
    };
    // The lambda holds references to locals, so run must not return before all its calls have
    // ended.
    if (threads) threads->run(copy);
    else copy(0, 1);
    point_planes(head, to, f.get());
    return f;
}

FramePtr unpack_picture(const uint8_t* bytes, size_t n, std::string& why) {
    // No pixels are copied here: the frame points into `bytes`, which must stay in place and
    // unchanged as long as the frame is used.
    why = "a picture handed over damaged";
    PackedHead head{};
    if (!read_head(bytes, n, head)) return nullptr;
    FramePtr f(av_frame_alloc());
    // Borrowed, so that libswscale can deal out slices to its threads.
    if (f) f->buf[0] = av_buffer_create((uint8_t*)bytes, head.total, [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!f || !f->buf[0]) {
        why = "out of memory";
        return nullptr;
    }
    take_head(head, f.get());
    point_planes(head, (uint8_t*)bytes, f.get());
    return f;
}

OutputColour output_colour(const ColourTags& input, int height, bool rgb_format) {
    OutputColour c;
    bool told = !input.rgb;
    // The matrix tag of an RGB input is passed over, as it says nothing about a YUV output.
    // Untagged 1080 lines give BT.709, 576 or fewer BT.601. The matrix is chosen for RGB output
    // too, since the fallback primaries and transfer depend on it.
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
    // The options must be in place before sws_init_context, which builds the conversion from them.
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
    // An RGB target needs no matrix. The last three arguments are neutral: brightness 0, and
    // contrast and saturation of 1.0 in 16.16 fixed point.
    if (!(d->flags & AV_PIX_FMT_FLAG_RGB)) {
        const int* coefficients = sws_getCoefficients(colour.matrix);
        sws_setColorspaceDetails(s, coefficients, 1, coefficients, colour.full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
    }
    // Chooses the path for every later frame: limited-range 10-bit 4:4:4 whose matrix has weights
    // skips libswscale altogether.
    own_ = (format == AV_PIX_FMT_YUV444P10LE || format == AV_PIX_FMT_YUVA444P10LE) && !colour.full_range &&
           rgb_to_yuv_weights(colour.matrix, weights_);
    return true;
}

// 10-bit 4:4:4 by the scaler's sums in our code (rgb_yuv.h), row by row
// from the editor's RGB; the alpha from the alpha bytes, or opaque.
void CodecPicture::make_own(const host::Frame& yc, const unsigned char* alpha, AVFrame* out) {
    uint16_t scaled[256];
    alpha_steps(1023, scaled);
    bool has_alpha = format_ == AV_PIX_FMT_YUVA444P10LE;
    for (int y = 0; y < h_; ++y) {
        PIXEL* rgb = rgb_.data() + (size_t)w_ * y;
        // rgb_ is working memory shared by all calls, so one CodecPicture can convert only one
        // frame at a time. The pitch counts pixels, not bytes.
        host::yc_to_rgb_row(rgb, yc.pixels.data() + (size_t)yc.pitch * y, w_);
        auto row = [&](int p) { return (uint16_t*)(out->data[p] + (ptrdiff_t)out->linesize[p] * y); };
        bgr24_to_yuv444p10_row(row(0), row(1), row(2), (const uint8_t*)rgb, w_, weights_);
        if (!has_alpha) continue;
        uint16_t* a = row(3);
        if (alpha) {
            const unsigned char* from = alpha + (size_t)w_ * y;
            for (int x = 0; x < w_; ++x) a[x] = scaled[from[x]];
        } else {
            std::fill(a, a + w_, (uint16_t)1023);
        }
    }
}

FramePtr CodecPicture::make(const host::Frame& yc, const unsigned char* alpha, std::string& why) {
    FramePtr out(av_frame_alloc());
    if (!out) {
        why = "out of memory";
        return nullptr;
    }
    out->width = w_;
    out->height = h_;
    out->format = format_;
    // libav sizes the planes from width, height and format, so these are set first.
    if (av_frame_get_buffer(out.get(), 0) < 0) {
        why = "out of memory";
        return nullptr;
    }
    if (!make_into(yc, alpha, out.get(), why)) return nullptr;
    return out;
}

bool CodecPicture::make_into(const host::Frame& yc, const unsigned char* alpha, AVFrame* out, std::string& why) {
    if (yc.w != w_ || yc.h != h_) {
        why = "the frame is " + std::to_string(yc.w) + "x" + std::to_string(yc.h) + ", the video " +
              std::to_string(w_) + "x" + std::to_string(h_);
        return false;
    }
    // `out` may be a frame the caller made, such as one from packed_in_place, so it is checked
    // against what init was given before anything is written.
    if (out->width != w_ || out->height != h_ || out->format != format_) {
        why = "internal error: a picture of another size or format";
        return false;
    }
    if (own_) {
        make_own(yc, alpha, out);
        return true;
    }
    for (int y = 0; y < h_; ++y)
        host::yc_to_rgb_row(rgb_.data() + (size_t)w_ * y, yc.pixels.data() + (size_t)yc.pitch * y, w_);

    FramePtr source(av_frame_alloc());
    if (!source) {
        why = "out of memory";
        return false;
    }
    // The source borrows the RGB rows, so that libswscale can deal out
    // slices to its threads (plain sws_scale runs on one).
    uint8_t* rows = (uint8_t*)rgb_.data();
    // The callback frees nothing, as the vector keeps the rows; read-only marks them as not to be
    // written through this frame.
    source->buf[0] = av_buffer_create(rows, rgb_.size() * sizeof(PIXEL), [](void*, uint8_t*) {}, nullptr,
                                      AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) {
        why = "out of memory";
        return false;
    }
    source->data[0] = rows;
    source->linesize[0] = w_ * (int)sizeof(PIXEL);
    source->width = w_;
    source->height = h_;
    source->format = AV_PIX_FMT_BGR24;
    int r = sws_scale_frame(scaler_.get(), out, source.get());
    if (r < 0) {
        why = "the conversion from RGB failed (" + error_text(r) + ")";
        return false;
    }

    // libswscale makes the alpha of an RGB source opaque; the matte goes in
    // its place, 8 bits scaled to the plane's depth with rounding.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format_);
    // Without alpha bytes the picture stays opaque, and for a format without alpha the bytes are
    // ignored.
    if (alpha && (d->flags & AV_PIX_FMT_FLAG_ALPHA)) put_alpha(out, d, alpha, w_, h_);
    return true;
}

}  // namespace av
