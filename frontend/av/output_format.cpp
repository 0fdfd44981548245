#include "frontend/av/output_format.h"

#include <ctype.h>

namespace av {

namespace {

// The library packages of Debian that hold FFmpeg's encoders and muxers.
constexpr const char* kCodecPackage = "libavcodec59";
constexpr const char* kFormatPackage = "libavformat59";

struct Container {
    const char* extension;
    const char* muxer;
    const char* default_codec;
    bool carries_alpha;
    const char* audio_encoder;  // its natural audio codec, for audio that cannot be copied
};

// Matroska takes nearly every audio codec as it is; FLAC is what it gets
// where one cannot be copied.
const Container kContainers[] = {
    {".mov", "mov", "prores_ks", true, "aac"},
    {".webm", "webm", "libvpx-vp9", true, "libopus"},
    {".mkv", "matroska", "ffv1", true, "flac"},
    {".mp4", "mp4", "libx264", false, "aac"},
};

// The pixel formats of the encoders chosen by default, with alpha and
// without. ProRes 4444 holds 4:4:4 at 10 bits with its alpha; VP9 in WebM
// only 4:2:0 at 8 bits with alpha. FFV1 takes RGB: the filter's output
// comes as 8-bit RGB from the editor's conversion, so 8-bit RGB (with
// alpha: BGRA, FFV1's one 8-bit RGB form with alpha) keeps colour and alpha
// bit for bit where any YUV would round them.
// H.264 stays 4:2:0 8-bit, the one form every player and editor decodes.
struct CodecFormats {
    const char* codec;
    AVPixelFormat with_alpha, without_alpha;
};
const CodecFormats kCodecFormats[] = {
    {"prores_ks", AV_PIX_FMT_YUVA444P10LE, AV_PIX_FMT_YUV444P10LE},
    {"libvpx-vp9", AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUV420P},
    {"ffv1", AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR0},
    {"libx264", AV_PIX_FMT_NONE, AV_PIX_FMT_YUV420P},
};

std::string lower_extension(const std::string& name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = name.substr(dot);
    for (char& c : e) c = (char)tolower((unsigned char)c);
    return e;
}

bool has_alpha(AVPixelFormat f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// The encoder's own format nearest to 8-bit planar RGB (with alpha where
// asked) for an encoder without a format of ours.
AVPixelFormat nearest_format(const AVCodec* encoder, bool alpha) {
    AVPixelFormat source = alpha ? AV_PIX_FMT_GBRAP : AV_PIX_FMT_GBRP;
    if (!encoder->pix_fmts) return alpha ? AV_PIX_FMT_YUVA444P : AV_PIX_FMT_YUV444P;
    int loss = 0;
    return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, source, alpha ? 1 : 0, &loss);
}

}  // namespace

std::string writable_extensions() {
    std::string s;
    for (const Container& c : kContainers) s += (s.empty() ? "" : ", ") + std::string(c.extension);
    return s;
}

bool choose_output(const std::string& target_name, const std::string& codec, bool alpha, OutputChoice& out,
                   std::string& why) {
    out = OutputChoice();
    std::string extension = lower_extension(target_name);
    const Container* container = nullptr;
    for (const Container& c : kContainers)
        if (extension == c.extension) container = &c;
    if (!container) {
        why = "cannot write video into a file named so: its name must end in one of " + writable_extensions();
        return false;
    }
    if (alpha && !container->carries_alpha) {
        std::string carriers;
        for (const Container& c : kContainers)
            if (c.carries_alpha) carriers += (carriers.empty() ? "" : ", ") + std::string(c.extension);
        why = "an " + extension + " file cannot carry alpha: write " + carriers + " for video with alpha";
        return false;
    }
    out.extension = extension;
    out.audio_encoder = container->audio_encoder;
    out.muxer = av_guess_format(container->muxer, nullptr, nullptr);
    if (!out.muxer) {
        why = std::string("this FFmpeg has no ") + container->muxer + " muxer (Debian's " + kFormatPackage + " has it)";
        return false;
    }
    std::string name = codec.empty() ? container->default_codec : codec;
    out.encoder = avcodec_find_encoder_by_name(name.c_str());
    if (!out.encoder || out.encoder->type != AVMEDIA_TYPE_VIDEO) {
        why = out.encoder ? "encoder " + name + " is no video encoder"
                          : "this FFmpeg has no encoder " + name + " (Debian's " + kCodecPackage +
                                " has libx264, libvpx-vp9, prores_ks and ffv1)";
        out.encoder = nullptr;
        return false;
    }
    if (avformat_query_codec(out.muxer, out.encoder->id, FF_COMPLIANCE_NORMAL) == 0) {
        why = "an " + extension + " file cannot hold " + avcodec_get_name(out.encoder->id) + " video (encoder " +
              name + ")";
        return false;
    }
    out.pixel_format = AV_PIX_FMT_NONE;
    for (const CodecFormats& f : kCodecFormats)
        if (name == f.codec) out.pixel_format = alpha ? f.with_alpha : f.without_alpha;
    if (out.pixel_format == AV_PIX_FMT_NONE) out.pixel_format = nearest_format(out.encoder, alpha);
    if (alpha && !has_alpha(out.pixel_format)) {
        why = "encoder " + name + " cannot store alpha";
        return false;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(out.pixel_format);
    if (!d) {
        why = "encoder " + name + " takes no picture format that can be written";
        return false;
    }
    out.alpha = (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    out.alpha_bits = out.alpha ? d->comp[d->nb_components - 1].depth : 0;
    out.rgb = (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    return true;
}

}  // namespace av
