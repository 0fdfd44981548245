// Reading PNG with libpng's full interface, which hands over the samples as
// stored (its simplified one converts 16-bit samples to linear light).
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include <algorithm>

#include "frontend/errors.h"
#include "frontend/files.h"
#include "frontend/frame_limits.h"
#include "frontend/png_io.h"

namespace frontend {

namespace {

// Owns libpng's read structures and the text of its last error. The destructor frees them on every
// way out of read_png_stream, also when only the first structure could be created.
struct Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
    ~Decoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng's error handler must not return. It copies the message, which may not outlive the jump,
// cut to 255 characters, then jumps to the setjmp of whichever decode function is running.
void on_error(png_structp png, png_const_charp message) {
    Decoder* d = (Decoder*)png_get_error_ptr(png);
    snprintf(d->message, sizeof d->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// A stored sample of `max` times alpha of `alpha_max`, to 8 bits, rounded.
inline unsigned char composed(unsigned long value, unsigned long alpha, unsigned long max) {
    // Dividing by max squared takes out the scale of both sample and alpha; half of it is added
    // first to round. For 8 bits, value 200 with alpha 128 gives (6528000 + 32512) / 65025 = 100.
    // The 16-bit products need more than 32 bits, hence the wide type.
    unsigned long long whole = (unsigned long long)max * max;
    return (unsigned char)(((unsigned long long)value * alpha * 255 + whole / 2) / whole);
}

// Rows as libpng hands them (RGB or RGBA, 8 or 16 bits) into 8-bit RGB.
void to_rgb(const std::vector<unsigned char>& rows, int channels, int bytes_per_sample, RgbImage& out) {
    size_t pixels = (size_t)out.w * out.h;
    const unsigned char* p = rows.data();
    unsigned char* o = out.rgb.data();
    unsigned long max = bytes_per_sample == 2 ? 65535 : 255;
    for (size_t i = 0; i < pixels; ++i, o += 3) {
        // Alpha starts at full, so a picture of three channels goes through the same formula and
        // comes out uncomposed.
        unsigned long s[4] = {0, 0, 0, max};
        for (int c = 0; c < channels; ++c, p += bytes_per_sample)
            s[c] = bytes_per_sample == 2 ? (unsigned long)(p[0] << 8 | p[1]) : p[0];
        for (int c = 0; c < 3; ++c) o[c] = composed(s[c], s[3], max);
    }
}

// The decoding, apart so that nothing with a destructor lives between the
// setjmp and libpng's longjmp.
bool decode_info(Decoder& d, FILE* in, size_t signature_bytes, RgbImage& out) {
    // setjmp returns 0 when called and non-zero after on_error's jump, so a libpng error below
    // ends as false with the message in d. The jump is valid only while this function runs, so
    // decode_rows sets its own.
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_init_io(d.png, in);
    // Tells libpng how much of the signature the caller has already consumed: 0 from read_png, 8
    // from PngInput.
    png_set_sig_bytes(d.png, (int)signature_bytes);
    png_read_info(d.png, d.info);
    png_uint_32 w = png_get_image_width(d.png, d.info), h = png_get_image_height(d.png, d.info);
    // beyond any frame the filter takes: told by the caller, no transformation needed
    out.w = (int)std::min<png_uint_32>(w, 1u << 30);
    out.h = (int)std::min<png_uint_32>(h, 1u << 30);
    int type = png_get_color_type(d.png, d.info);
    // From here to png_set_gray_to_rgb, palette, grey and transparent-colour pictures are all
    // brought to RGB or RGBA of 8 or 16 bits, the only layouts to_rgb can walk.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d.png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(d.png, d.info) < 8) png_set_expand_gray_1_2_4_to_8(d.png);
    if (png_get_valid(d.png, d.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d.png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(d.png);
    png_set_interlace_handling(d.png);
    // Brings the info up to date with the transformations above, so the row size, channels and
    // depth that read_png_stream asks for describe the rows it will receive.
    png_read_update_info(d.png, d.info);
    return true;
}

bool decode_rows(Decoder& d, std::vector<png_bytep>& row_pointers) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_read_image(d.png, row_pointers.data());
    // Reads on through the end chunk, which leaves a stream right behind this picture, where
    // PngInput looks for the next signature.
    png_read_end(d.png, nullptr);
    return true;
}

}  // namespace

RgbImage read_png_stream(FILE* in, const std::string& name, size_t signature_bytes) {
    Decoder d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning);
    if (d.png) d.info = png_create_info_struct(d.png);
    if (!d.png || !d.info) throw std::bad_alloc();
    RgbImage out;
    std::vector<unsigned char> rows;
    std::vector<png_bytep> row_pointers;
    if (!decode_info(d, in, signature_bytes, out)) {
        stop_if_interrupted();
        fail("cannot read " + name + ": not a PNG picture (" + d.message + ")");
    }
    // Refuses an oversized picture before any memory is reserved for its rows.
    check_frame_size(out.w, out.h, name);
    size_t row_bytes = png_get_rowbytes(d.png, d.info);
    int channels = png_get_channels(d.png, d.info);
    int bytes_per_sample = png_get_bit_depth(d.png, d.info) == 16 ? 2 : 1;
    rows.resize(row_bytes * out.h);
    row_pointers.resize(out.h);
    // The rows lie in one block without gaps, so to_rgb can run through them with a single
    // pointer.
    for (int y = 0; y < out.h; ++y) row_pointers[y] = rows.data() + row_bytes * y;
    if (!decode_rows(d, row_pointers)) {
        stop_if_interrupted();
        fail("cannot read " + name + ": broken PNG picture (" + d.message + ")");
    }
    out.rgb.resize((size_t)out.w * out.h * 3);
    to_rgb(rows, channels, bytes_per_sample, out);
    return out;
}

// Failures of read_png_stream arrive as exceptions; the file is closed on both ways out and the
// exception passes on unchanged.
RgbImage read_png(const std::string& path) {
    FILE* in = open_to_read(path);
    try {
        RgbImage image = read_png_stream(in, path, 0);
        fclose(in);
        return image;
    } catch (...) {
        fclose(in);
        throw;
    }
}

}  // namespace frontend
