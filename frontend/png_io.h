// PNG pictures through libpng, as the host's YC frames: any PNG is read as
// 8-bit RGB and converted with the host's own BT.601 conversion; frames are
// written as 8-bit RGB (or RGBA).
#ifndef PELSKARI_FRONTEND_PNG_IO_H
#define PELSKARI_FRONTEND_PNG_IO_H

#include <stdio.h>

#include <string>
#include <vector>

#include "host/sim_host.h"

namespace frontend {

struct RgbImage {
    int w = 0, h = 0;
    int channels = 3;                // 4 with alpha
    std::vector<unsigned char> rgb;  // r, g, b (and alpha) per pixel, rows w * channels bytes apart
};

// Reads the samples as stored, whatever the colour type and depth: 16 bits
// become 8 by rounding, gamma and colour chunks are not applied, and alpha
// (or a transparent colour) composes over black in the stored values, so a
// transparent pixel is black and an opaque one its own colour. Fails with a
// message naming the file when it cannot be read or is too large.
RgbImage read_png(const std::string& path);
// The same from a stream of which the first `signature_bytes` were read.
RgbImage read_png_stream(FILE* in, const std::string& name, size_t signature_bytes);
void write_png(FILE* out, const std::string& name, const RgbImage& image);

RgbImage frame_to_rgb(const host::Frame& frame);
// image with `alpha` (w * h bytes) as its fourth channel
RgbImage with_alpha(const RgbImage& image, const std::vector<unsigned char>& alpha);
host::Frame rgb_to_frame(const RgbImage& image);

}  // namespace frontend

#endif
