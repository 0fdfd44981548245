// What a file of keyed video is written as: the container by the target's
// extension, the encoder (the container's default or one asked for), the
// encoder's pixel format with or without alpha, and the audio encoder the
// container takes where the input's audio cannot be copied.
#ifndef PELSKARI_FRONTEND_AV_OUTPUT_FORMAT_H
#define PELSKARI_FRONTEND_AV_OUTPUT_FORMAT_H

#include <string>

#include "frontend/av/libav.h"

namespace av {

struct OutputChoice {
    std::string extension;  // ".mov", lower case
    const AVOutputFormat* muxer = nullptr;
    const AVCodec* encoder = nullptr;
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
    bool alpha = false;  // the pixel format holds alpha
    bool rgb = false;    // planar RGB: no matrix, full range
    int alpha_bits = 0;
    // The encoder for audio that cannot be copied into the container.
    const char* audio_encoder = nullptr;
};

// The container from the extension of `target_name` (the file the user
// named, whatever file is written on the way), the encoder `codec` or the
// container's default, its pixel format. False with a one-line reason.
bool choose_output(const std::string& target_name, const std::string& codec, bool alpha, OutputChoice& out,
                   std::string& why);

// The extensions that can be written, for messages: ".mov, .webm, .mkv, .mp4".
std::string writable_extensions();

}  // namespace av

#endif
