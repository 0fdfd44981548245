// Frame n of a YUV4MPEG2 file found by its offset, where every frame starts
// with a bare "FRAME" line: each frame then takes the same bytes, and the
// file's size tells how many there are.
#ifndef PELSKARI_FRONTEND_Y4M_SEEK_H
#define PELSKARI_FRONTEND_Y4M_SEEK_H

#include <stdio.h>

#include "frontend/y4m.h"

namespace frontend {

struct Y4mFrameOffsets {
    long long first = 0;   // where frame 0's "FRAME" line starts
    long long stride = 0;  // the bytes of a frame with its line
    int count = 0;

    long long of(int n) const { return first + stride * n; }
};

// Whether the regular file `in`, whose header line ends at `first_frame`,
// holds whole frames of bare "FRAME" lines only (the size fits and the
// first and last frames start with the line); leaves `in` where it was.
// A file with frame parameters or cut short is read through instead.
bool y4m_frame_offsets(FILE* in, long long first_frame, const Y4mFormat& format, Y4mFrameOffsets* offsets);

// Puts `in` at frame n's "FRAME" line; false past the end or where the line
// is not there (the file changed since it was measured).
bool seek_y4m_frame(FILE* in, const Y4mFrameOffsets& offsets, int n);

}  // namespace frontend

#endif
