/*
 * Works out where each frame of a regular file lies by arithmetic on its size, without reading it
 * through, then seeks by multiplication. y4m_frame_offsets has to succeed first, as seek_y4m_frame
 * relies on the first offset, stride and count it fills in.
 */
#include "frontend/y4m_seek.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace frontend {

namespace {

const char kFrameLine[] = "FRAME\n";
const size_t kFrameLineBytes = sizeof kFrameLine - 1;

bool frame_line_at(FILE* in, long long at) {
    char line[kFrameLineBytes];
    return fseeko(in, (off_t)at, SEEK_SET) == 0 && fread(line, 1, sizeof line, in) == sizeof line &&
           memcmp(line, kFrameLine, sizeof line) == 0;
}

}  // namespace

bool y4m_frame_offsets(FILE* in, long long first_frame, const Y4mFormat& format, Y4mFrameOffsets* offsets) {
    struct stat st;
    if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode) || first_frame <= 0) return false;
    long long stride = (long long)kFrameLineBytes + (long long)format.frame_bytes();
    long long frames = (st.st_size - first_frame) / stride;
    // With frames at byte 100 and a stride of 26, 178 bytes give 3 frames; 180 leave a remainder
    // and are refused.
    if (st.st_size < first_frame || (st.st_size - first_frame) % stride != 0 || frames > 0x7fffffff) return false;
    off_t was = ftello(in);
    bool bare = frames == 0 || (frame_line_at(in, first_frame) && frame_line_at(in, first_frame + stride * (frames - 1)));
    // The position is restored before the verdict, so a refused file can still be read on.
    if (was < 0 || fseeko(in, was, SEEK_SET) != 0) return false;
    if (!bare) return false;
    offsets->first = first_frame;
    offsets->stride = stride;
    offsets->count = (int)frames;
    return true;
}

bool seek_y4m_frame(FILE* in, const Y4mFrameOffsets& offsets, int n) {
    if (n < 0 || n >= offsets.count) return false;
    if (!frame_line_at(in, offsets.of(n))) return false;
    // The check read past the line, hence the second seek.
    return fseeko(in, (off_t)offsets.of(n), SEEK_SET) == 0;
}

}  // namespace frontend
