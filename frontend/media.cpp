// The choice of a kind of media (media_kinds.h) by a name and the first bytes.
#include "frontend/media.h"

#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "frontend/errors.h"
#include "frontend/media_kinds.h"
#include "frontend/name_pattern.h"

namespace frontend {

namespace {

// A named pipe or a device (such as /dev/null) takes a YUV4MPEG2 stream
// whatever its name.
bool is_stream(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// IN told by its first bytes: a PNG picture or a YUV4MPEG2 stream. `in` is
// closed when it is no longer needed, also on failure, unless it is stdin.
std::unique_ptr<FrameReader> reader_of_stream(const std::string& path, FILE* in) {
    bool owned = in != stdin;
    std::string display = owned ? path : "standard input";
    try {
        unsigned char head[8];
        size_t n = read_fully(in, head, sizeof head, display);
        if (n == sizeof head && memcmp(head, kPngSignature, sizeof head) == 0)
            return png_stream_reader(path, in, owned, display);
        if (n == 0) fail(display + " is empty");
        std::string have((const char*)head, n);
        // Any other regular file may be a video file (MP4, MKV, ...).
        if (owned && is_regular(in) && have.compare(0, 8, "YUV4MPEG") != 0)
            if (std::unique_ptr<FrameReader> video = video_file_reader(path, have)) {
                fclose(in);
                return video;
            }
        return y4m_reader(path, in, owned, have);
    } catch (...) {
        if (owned) fclose(in);
        throw;
    }
}

}  // namespace

bool is_regular(FILE* in) {
    struct stat st;
    return fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode);
}

long first_output_number(long input_first_number) { return input_first_number >= 0 ? input_first_number : 1; }

std::unique_ptr<FrameReader> open_reader(const std::string& path) {
    if (path == "-") {
        if (standard_stream_was_closed(0)) fail("standard input is closed: give IN as a file, or feed it a stream");
        return reader_of_stream(path, stdin);
    }
    NamePattern pattern;
    if (parse_name_pattern(path, &pattern)) return png_sequence_reader(path, pattern);
    return reader_of_stream(path, open_to_read(path));
}

std::unique_ptr<FrameWriter> open_writer(const std::string& path, const FrameReader& input,
                                         const OutputOptions& options, const std::vector<FileId>& also_read) {
    bool encoder_asked = !options.codec.empty() || options.quality >= 0 || !options.encoder_options.empty();
    if (encoder_asked && !names_video_file(path))
        usage_error("--codec, --quality and --encoder-option are for a video file output (.mov .webm .mkv .mp4), "
                    "not " + (path == "-" ? std::string("standard output") : path));
    std::vector<FileId> read = input.files();
    read.insert(read.end(), also_read.begin(), also_read.end());
    NamePattern pattern;
    bool sequence = path != "-" && parse_name_pattern(path, &pattern);
    // The name tells the kind, whatever the file is; a pipe or a device
    // with a name of no kind (/dev/stdout) takes a YUV4MPEG2 stream.
    bool png = path != "-" && ends_with(path, ".png");
    if (path == "-" || (!sequence && (ends_with(path, ".y4m") || (!png && is_stream(path)))))
        return y4m_writer(path, input, options, read);
    if (png) {
        if (!sequence && input.frame_count() > 1) single_picture_for_frames(path);
        long first = first_output_number(input.first_number()) + options.first_frame;
        return png_writer(path, sequence, pattern, first, read, options.alpha);
    }
    if (names_video_file(path)) {
        if (options.set_chroma) usage_error("--chroma is for YUV4MPEG2 output; " + path + " is a video file");
        return video_file_writer(path, input, options, read);
    }
    usage_error("cannot tell what kind of output " + path +
                " is: name a .y4m file, a .png picture, a sequence such as frame%04d.png, a video file (.mov .webm "
                ".mkv .mp4), or - for standard output");
}

}  // namespace frontend
