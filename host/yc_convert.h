// The host's colour conversion between PIXEL and PIXEL_YC.
#ifndef PELSKARI_HOST_YC_CONVERT_H
#define PELSKARI_HOST_YC_CONVERT_H

#include "core/host_types.h"

namespace host {

// BT.601 on the host's scale: y 0..4096, cb and cr -2048..2048.
PIXEL_YC rgb_to_yc(PIXEL p);
PIXEL yc_to_rgb(PIXEL_YC yc);
// n pixels at once
void rgb_to_yc_row(PIXEL_YC* out, const PIXEL* in, int n);
void yc_to_rgb_row(PIXEL* out, const PIXEL_YC* in, int n);
// From bytes r g b (as decoders and PNG hand them over), the same as rgb_to_yc.
void rgb24_to_yc_row(PIXEL_YC* out, const unsigned char* rgb, int n);

// 16-bit RGB (0..65535 for black to white, red green blue in that order, as
// decoders of deep video hand it over) onto the same scale by the same
// formula, kept at the finer precision: a sample v * 257 gives exactly what
// rgb_to_yc gives for the 8-bit v.
struct Rgb48 {
    unsigned short r, g, b;
};
PIXEL_YC rgb48_to_yc(Rgb48 p);
void rgb48_to_yc_row(PIXEL_YC* out, const Rgb48* in, int n);

}  // namespace host

#endif
