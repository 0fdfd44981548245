// The reader of video files (frontend/av): the input is a whole file as the
// libraries open it, read as render reads it (frame after frame) and as
// teach and the studio reach frames (by seeking, back and forth). Every
// failure comes back as a message naming the file; frames are of the size
// the file gave, also where the open left frame 0 to the first read.
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "frontend/av/file_access.h"
#include "frontend/av/libav.h"
#include "frontend/av/video_reader.h"

namespace {

// Frames read in order from one input at most, and the largest picture
// decoded: a mutated size field must not spend the run on allocations.
const int kMaxFrames = 6;
const int64_t kMaxPixels = 1 << 20;

// Whether the container's own video size, told before any decoding, is
// small enough to decode.
bool small_enough(const std::string& path) {
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", av::kFileProtocolOnly, 0);
    av_dict_set(&options, "format_whitelist", av::kFootageContainers, 0);
    int r = avformat_open_input(&format, av::file_url(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) return true;  // the reader tells why it cannot open it
    bool small = true;
    for (unsigned s = 0; s < format->nb_streams; ++s) {
        const AVCodecParameters* p = format->streams[s]->codecpar;
        if ((int64_t)p->width * p->height > kMaxPixels) small = false;
    }
    avformat_close_input(&format);
    return small;
}

void check(const av::VideoReader& reader, const host::Frame& frame) {
    if (frame.w != reader.info().width || frame.h != reader.info().height) abort();  // a frame of another size
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av::show_library_messages(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("input", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != (ssize_t)size) {
        close(fd);
        return 0;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (small_enough(path)) {
        av::VideoReader reader;
        reader.set_threads(1);
        // inputs of odd size are opened as a render opens them: frame 0
        // left to the first read
        bool first_later = size & 1;
        if (first_later ? reader.open_first_frame_later(path) : reader.open(path)) {
            host::Frame frame;
            for (int n = 0; n < kMaxFrames && reader.read_next(frame); ++n) check(reader, frame);
            int count = reader.info().frame_count;
            for (int n : {count - 1, count / 2, 0, count / 3})
                if (reader.read_at(n, frame)) check(reader, frame);
                else if (reader.error().empty()) abort();  // a failure without its message
        } else if (reader.error().empty()) {
            abort();
        }
    }
    close(fd);
    return 0;
}
