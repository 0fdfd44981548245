/*
 * Reads and writes PNG pictures through libpng's simplified interface and converts between their
 * packed 8-bit rows and the host's frames. Pictures are read as three channels; with_alpha makes
 * the four-channel form that write_png also accepts. Failures are raised as errors that name the
 * file.
 */
#include "tools/pelskari/png_io.h"

#include <png.h>
#include <string.h>

#include "tools/pelskari/cli_error.h"
#include "tools/pelskari/frame_limits.h"

namespace cli {

namespace {
// Closes the file on every way out of read_png, the errors thrown by fail included.
struct OpenFile {
    FILE* f;
    ~OpenFile() {
        if (f) fclose(f);
    }
};
}  // namespace

RgbImage read_png(const std::string& path) {
    OpenFile in{fopen(path.c_str(), "rb")};
    if (!in.f) fail("cannot read " + path + ": " + system_error_text());
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, in.f)) {
        std::string why = image.message;
        png_image_free(&image);
        stop_if_interrupted();
        fail("cannot read " + path + ": not a PNG picture (" + why + ")");
    }
    long w = image.width, h = image.height;
    try {
        // Only the header has been read so far, so a size that is refused costs no pixel memory.
        // png_image has no destructor, hence the free before the error goes on.
        check_frame_size(w, h, path);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    RgbImage out;
    out.w = (int)w;
    out.h = (int)h;
    out.rgb.resize((size_t)w * h * 3);
    image.format = PNG_FORMAT_RGB;
    // The output has no alpha channel, so libpng lays transparent pixels on this colour: a fully
    // transparent one comes out black.
    png_color black = {0, 0, 0};
    if (!png_image_finish_read(&image, &black, out.rgb.data(), (png_int_32)(w * 3), nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
        stop_if_interrupted();
        fail("cannot read " + path + ": broken PNG picture (" + why + ")");
    }
    png_image_free(&image);
    return out;
}

// The stream stays the caller's and is not closed here; name serves the error message alone.
void write_png(FILE* out, const std::string& name, const RgbImage& img) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)img.w;
    image.height = (png_uint_32)img.h;
    image.format = img.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The row step is in bytes and must match the format chosen above: 100 pixels take 300 with
    // three channels, 400 with four.
    if (!png_image_write_to_stdio(&image, out, 0, img.rgb.data(), (png_int_32)(img.w * img.channels), nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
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

// Expects a three-channel image and at least one alpha byte for each pixel, in the same row order;
// neither is checked.
RgbImage with_alpha(const RgbImage& image, const std::vector<unsigned char>& alpha) {
    RgbImage out;
    out.w = image.w;
    out.h = image.h;
    out.channels = 4;
    size_t pixels = (size_t)image.w * image.h;
    out.rgb.resize(pixels * 4);
    // Pixel 2, for example, moves from bytes 6 to 8 to bytes 8 to 10, and its alpha goes into byte
    // 11.
    for (size_t i = 0; i < pixels; ++i) {
        memcpy(&out.rgb[i * 4], &image.rgb[i * 3], 3);
        out.rgb[i * 4 + 3] = alpha[i];
    }
    return out;
}

host::Frame rgb_to_frame(const RgbImage& img) {
    host::Frame frame(img.w, img.h);
    const unsigned char* p = img.rgb.data();
    // PIXEL is filled blue first while the picture's bytes run red, green, blue, so they are
    // passed in reverse.
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x, p += 3) frame.at(x, y) = host::rgb_to_yc(PIXEL{p[2], p[1], p[0]});
    return frame;
}

}  // namespace cli
