// The FFmpeg libraries' C headers, and owners that free what they allocate.
#ifndef PELSKARI_FRONTEND_AV_LIBAV_H
#define PELSKARI_FRONTEND_AV_LIBAV_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace av {

// For contexts opened for reading; one for writing is closed with avio_closep and
// avformat_free_context, as Joined in remux.cpp does.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// The free functions that take a pointer's address null only this parameter's copy; unique_ptr
// clears its own.
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
// Also drops the packet's reference to its data, so no av_packet_unref is needed before.
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

// FFmpeg's text for an error code.
inline std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    // For a code it does not know, av_strerror still writes a generic text with the number, so its
    // result can be ignored.
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace av

#endif
