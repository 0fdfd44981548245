// The YUV4MPEG2 reader of pelskari: the input is a stream as it comes on
// standard input or from a file, read as render reads it (the header line,
// then frame after frame converted to the host's scale on a second thread).
// A stream is either read whole or refused with a message; a header that
// was read is written back as a header that reads the same.
#include <stdio.h>
#include <stdlib.h>

#include "frontend/errors.h"
#include "frontend/y4m.h"

namespace {

// Frames read from one input at most: enough to reach the second thread's
// hand-over several times.
const int kMaxFrames = 8;

void check_header_round_trip(const frontend::Y4mFormat& format) {
    std::string line = format.header_line();
    line.pop_back();  // the line end
    frontend::Y4mFormat again = frontend::parse_y4m_header(line, "written header");
    if (again.w != format.w || again.h != format.h || again.chroma != format.chroma || again.range != format.range ||
        again.frame_bytes() != format.frame_bytes())
        abort();  // the header written does not read as the one read
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    try {
        frontend::Y4mFormat format = frontend::parse_y4m_header(frontend::read_y4m_header_line(in, "input", ""), "input");
        check_header_round_trip(format);
        frontend::Y4mReader reader(in, "input", format);
        host::Frame frame;
        std::vector<unsigned char> planes(format.frame_bytes());
        for (int n = 0; n < kMaxFrames && reader.read(frame); ++n) {
            if (frame.w != format.w || frame.h != format.h) abort();
            frontend::frame_to_planes(format, frame, planes.data());  // back as output would write it
        }
    } catch (const frontend::Error&) {
        // refused with a message: what a broken stream gets
    }
    fclose(in);
    return 0;
}
