/*
 * Converts pixel by pixel between the host's YC frames and packed 8-bit RGB pictures, adds an
 * alpha channel where asked, and writes the result through libpng's simplified interface.
 */
#include "frontend/png_io.h"

#include <png.h>
#include <string.h>

#include "frontend/errors.h"

namespace frontend {

void write_png(FILE* out, const std::string& name, const RgbImage& img) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)img.w;
    image.height = (png_uint_32)img.h;
    image.format = img.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The row stride counts components, here one byte each: 640 RGB pixels make 1920. Being
    // positive, it means the top row comes first.
    if (!png_image_write_to_stdio(&image, out, 0, img.rgb.data(), (png_int_32)(img.w * img.channels), nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
        // An interruption throws here first, so it is reported as such and not as a failed write.
        stop_if_interrupted();
        fail("cannot write " + name + ": " + why);
    }
    png_image_free(&image);
}

RgbImage frame_to_rgb(const host::Frame& frame) {
    RgbImage img;
    img.w = frame.w;
    img.h = frame.h;
    img.rgb.resize((size_t)frame.w * frame.h * 3);
    unsigned char* p = img.rgb.data();
    for (int y = 0; y < frame.h; ++y)
        for (int x = 0; x < frame.w; ++x, p += 3) {
            PIXEL c = host::yc_to_rgb(frame.at(x, y));
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return img;
}

RgbImage with_alpha(const RgbImage& image, const std::vector<unsigned char>& alpha) {
    RgbImage out;
    out.w = image.w;
    out.h = image.h;
    out.channels = 4;
    size_t pixels = (size_t)image.w * image.h;
    out.rgb.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Pixel 2 moves from byte 6 to byte 8, and its alpha lands at byte 11.
        memcpy(&out.rgb[i * 4], &image.rgb[i * 3], 3);
        out.rgb[i * 4 + 3] = alpha[i];
    }
    return out;
}

host::Frame rgb_to_frame(const RgbImage& img) {
    host::Frame frame(img.w, img.h);
    const unsigned char* p = img.rgb.data();
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x, p += 3) frame.at(x, y) = host::rgb_to_yc(PIXEL{p[2], p[1], p[0]});
    return frame;
}

}  // namespace frontend
