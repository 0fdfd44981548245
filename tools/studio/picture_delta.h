// A picture sent to the page as the change from the one the page holds: the
// runs of pixels that differ, each either copied or, where a run is one flat
// colour (as mask areas are), filled. A picture with nothing before it is
// all one run, so flat areas shrink then too.
//
// The result is a sequence of 32-bit little-endian words, record by record:
//   word 0: the run's length in pixels, with bit 31 set for a fill
//   word 1: the run's first pixel
//   then one pixel for a fill, or `length` pixels for a copy.
// Pixels are RGBA bytes as the canvas holds them, read as one 32-bit word.
#ifndef PELSKARI_TOOLS_STUDIO_PICTURE_DELTA_H
#define PELSKARI_TOOLS_STUDIO_PICTURE_DELTA_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace studio {

// `before` null: the page holds nothing yet.
std::string encode_picture(const uint32_t* now, const uint32_t* before, size_t pixels);

// Applies an encoded picture to `pixels`; false when the data is malformed.
// The page does the same in JavaScript; this one serves the tests.
bool apply_picture(const std::string& encoded, uint32_t* pixels, size_t count);

}  // namespace studio

#endif
