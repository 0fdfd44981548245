// The PNG reader of pelskari: the input is a picture file as render and
// teach read it, in any colour type and depth. A picture is either read
// whole or refused with a message; one that was read goes through the
// host's RGB conversion and back exactly, as its output would.
#include <stdio.h>
#include <stdlib.h>

#include "frontend/errors.h"
#include "frontend/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    try {
        frontend::RgbImage image = frontend::read_png_stream(in, "input.png", 0);
        if (image.rgb.size() != (size_t)image.w * image.h * 3) abort();
        if (frontend::frame_to_rgb(frontend::rgb_to_frame(image)).rgb != image.rgb) abort();  // the conversion loses nothing
    } catch (const frontend::Error&) {
        // refused with a message: what a broken picture gets
    }
    fclose(in);
    return 0;
}
