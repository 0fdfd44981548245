// The choice of a kind of media (media_kinds.h) by a name and the first bytes.
#include "frontend/media.h"

#include <stdint.h>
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
    // stat follows symbolic links, so a link to a pipe counts as one; a path that does not exist
    // yet is no stream.
    return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    // Case is ignored, so "A.PNG" ends with ".png". The length test comes first, as a shorter name
    // would put the pointer before the string.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// IN told by its first bytes: a PNG picture or a YUV4MPEG2 stream. `in` is
// closed when it is no longer needed, also on failure, unless it is stdin.
std::unique_ptr<FrameReader> reader_of_stream(const std::string& path, FILE* in, FirstFrame first) {
    bool owned = in != stdin;
    std::string display = owned ? path : "standard input";
    try {
        unsigned char head[8];
        // These bytes are used up and a pipe cannot be rewound, so each reader made from `in` is
        // told of them: the PNG one by being chosen, the YUV4MPEG2 one through `have`.
        size_t n = read_fully(in, head, sizeof head, display);
        if (n == sizeof head && memcmp(head, kPngSignature, sizeof head) == 0)
            return png_stream_reader(path, in, owned, display);
        if (n == 0) fail(display + " is empty");
        // May hold fewer than 8 bytes; a file that short never equals "YUV4MPEG" and is offered to
        // the video reader first. Where that gives null, y4m_reader gets the stream after all.
        std::string have((const char*)head, n);
        // Any other regular file may be a video file (MP4, MKV, ...).
        if (owned && is_regular(in) && have.compare(0, 8, "YUV4MPEG") != 0)
            if (std::unique_ptr<FrameReader> video = video_file_reader(path, have, first)) {
                // The video reader was given the path and not this stream, so nothing else would
                // close it.
                fclose(in);
                return video;
            }
        return y4m_reader(path, in, owned, have);
    } catch (...) {
        if (owned) fclose(in);
        throw;
    }
}

// The default raw frame: the filter's frame as it is, pitch = width.
size_t yc_bytes(int w, int h) { return (size_t)w * (size_t)h * sizeof(PIXEL_YC); }

// Packs the rows without the gap that a pitch above the width leaves: with w = 4 and pitch = 6,
// row 1 is read from pixel 6 and lands at byte 24.
void frame_to_bytes(const host::Frame& frame, unsigned char* to) {
    for (int y = 0; y < frame.h; ++y)
        memcpy(to + (size_t)y * frame.w * sizeof(PIXEL_YC), &frame.pixels[(size_t)frame.pitch * y],
               (size_t)frame.w * sizeof(PIXEL_YC));
}

class CopyToFrame : public RawToFrame {
public:
    CopyToFrame(int w, int h) : w_(w), h_(h) {}
    void convert(const unsigned char* raw, size_t bytes, host::Frame& frame, host::ThreadPool&) override {
        if (bytes != yc_bytes(w_, h_)) fail("internal error: a raw frame of " + std::to_string(bytes) + " bytes");
        // A frame that already fits is reused from call to call. The pitch must equal the width
        // too, since the single memcpy below fills the rows without gaps.
        if (frame.w != w_ || frame.h != h_ || frame.pitch != w_) frame = host::Frame(w_, h_);
        memcpy(frame.pixels.data(), raw, bytes);
    }

private:
    int w_, h_;
};

// The default raw output: its size and whether alpha follows, the frame,
// then w * h alpha bytes.
struct RawFrameHead {
    // Comes before the pixels because write_raw_from is given only bytes and must learn the
    // frame's size from them.
    int32_t w, h, alpha;
};

class CopyFromFrame : public FrameToRaw {
public:
    size_t convert(const host::Frame& frame, const unsigned char* alpha, unsigned char* raw, size_t room,
                   host::ThreadPool&) override {
        size_t pixels = (size_t)frame.w * (size_t)frame.h;
        // A 4 x 2 frame takes 12 + 48 = 60 bytes, or 68 with alpha. write_raw_from checks for the
        // same sum, so the two must change together.
        size_t need = sizeof(RawFrameHead) + yc_bytes(frame.w, frame.h) + (alpha ? pixels : 0);
        if (need > room) fail("internal error: no room for a raw frame");
        RawFrameHead head{frame.w, frame.h, alpha ? 1 : 0};
        memcpy(raw, &head, sizeof head);
        frame_to_bytes(frame, raw + sizeof head);
        if (alpha) memcpy(raw + sizeof head + yc_bytes(frame.w, frame.h), alpha, pixels);
        return need;
    }
};

}  // namespace

// Without a head, unlike the raw output: the converter of an input learns the size when it is
// made.
size_t FrameReader::raw_frame_bytes() const { return yc_bytes(w_, h_); }

bool FrameReader::read_raw(std::vector<unsigned char>& raw) {
    if (!read(raw_scratch_)) return false;
    // Sized by the frame just read, not by w_ and h_; CopyToFrame::convert compares the byte count
    // with the reader's size and fails on a difference.
    raw.resize(yc_bytes(raw_scratch_.w, raw_scratch_.h));
    frame_to_bytes(raw_scratch_, raw.data());
    return true;
}

bool FrameReader::read_raw_at(int n, std::vector<unsigned char>& raw) {
    if (!read_at(n, raw_scratch_)) return false;
    raw.resize(yc_bytes(raw_scratch_.w, raw_scratch_.h));
    frame_to_bytes(raw_scratch_, raw.data());
    return true;
}

size_t FrameReader::copied_into(unsigned char* to, size_t room) {
    // The size is returned even when nothing was copied, so a result above `room` tells the caller
    // that `to` was left as it was.
    if (raw_held_.size() <= room) memcpy(to, raw_held_.data(), raw_held_.size());
    return raw_held_.size();
}

size_t FrameReader::read_raw_into(unsigned char* to, size_t room) {
    // Goes through the virtual read_raw, so a reader that overrides only that one has its own raw
    // format here as well.
    return read_raw(raw_held_) ? copied_into(to, room) : 0;
}

size_t FrameReader::read_raw_at_into(int n, unsigned char* to, size_t room) {
    return read_raw_at(n, raw_held_) ? copied_into(to, room) : 0;
}

std::unique_ptr<RawToFrame> FrameReader::raw_converter() const {
    // Takes the size as it is now: a converter made before decode_first_frame() changes the size
    // would refuse the frames that follow.
    return std::unique_ptr<RawToFrame>(new CopyToFrame(w_, h_));
}

void FrameWriter::write_raw(std::vector<unsigned char>& raw) { write_raw_from(raw.data(), raw.size()); }

void FrameWriter::write_raw_from(const unsigned char* raw, size_t bytes) {
    // Stays zero when the bytes are too few for a head, which the size test below then refuses.
    RawFrameHead head{};
    if (bytes >= sizeof head) memcpy(&head, raw, sizeof head);
    size_t pixels = (size_t)head.w * (size_t)head.h;
    // The signs are tested first, as a negative size cast to size_t would make the sum
    // meaningless. Any nonzero alpha means that w * h more bytes follow.
    if (head.w <= 0 || head.h <= 0 || bytes != sizeof head + yc_bytes(head.w, head.h) + (head.alpha ? pixels : 0))
        fail("internal error: a raw frame of " + std::to_string(bytes) + " bytes");
    host::Frame frame(head.w, head.h);
    memcpy(frame.pixels.data(), raw + sizeof head, yc_bytes(head.w, head.h));
    std::vector<unsigned char> alpha;
    const unsigned char* alpha_at = raw + sizeof head + yc_bytes(head.w, head.h);
    // Without alpha the vector stays empty, just as write(frame) passes it.
    if (head.alpha) alpha.assign(alpha_at, alpha_at + pixels);
    write(frame, alpha);
}

bool is_regular(FILE* in) {
    struct stat st;
    // Asks about the open stream, not a name; a failing fstat counts as not regular, and
    // reader_of_stream then tries no video reader.
    return fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode);
}

// 0 is a real first number and is kept; only a negative one, such as the -1 of an input that is no
// sequence, becomes 1.
long first_output_number(long input_first_number) { return input_first_number >= 0 ? input_first_number : 1; }

std::unique_ptr<FrameReader> open_reader(const std::string& path, FirstFrame first) {
    if (path == "-") {
        if (standard_stream_was_closed(0)) fail("standard input is closed: give IN as a file, or feed it a stream");
        return reader_of_stream(path, stdin, first);
    }
    NamePattern pattern;
    // The pattern is tried before anything is opened, so a name that parses as one is never looked
    // at by its contents.
    if (parse_name_pattern(path, &pattern)) return png_sequence_reader(path, pattern);
    return reader_of_stream(path, open_to_read(path), first);
}

namespace {

enum class OutputKind { y4m, png, png_sequence, video, unknown };

// The name tells the kind, whatever the file is; a pipe or a device with a
// name of no kind (/dev/stdout) takes a YUV4MPEG2 stream.
OutputKind output_kind(const std::string& path, NamePattern* pattern) {
    // Fills *pattern as a side effect; open_writer passes it on to png_writer.
    bool sequence = path != "-" && parse_name_pattern(path, pattern);
    bool png = path != "-" && ends_with(path, ".png");
    // "-" comes first, as it has no extension to go by. A .png name skips is_stream, so a pipe
    // called x.png still gets a picture, and a pattern never counts as YUV4MPEG2, even with .y4m
    // at its end.
    if (path == "-" || (!sequence && (ends_with(path, ".y4m") || (!png && is_stream(path))))) return OutputKind::y4m;
    if (png) return sequence ? OutputKind::png_sequence : OutputKind::png;
    if (names_video_file(path)) return OutputKind::video;
    return OutputKind::unknown;
}

}  // namespace

RawOutput raw_output(const std::string& path, const FrameReader& input, const OutputOptions& options) {
    NamePattern pattern;
    RawOutput raw;
    switch (output_kind(path, &pattern)) {
    case OutputKind::y4m: return y4m_raw_output(input, options);
    case OutputKind::video: return video_file_raw_output(path, input, options);
    case OutputKind::png:
    case OutputKind::png_sequence:
        raw.convert.reset(new CopyFromFrame());
        // Room for alpha is counted whether or not the options ask for it, as this is only an
        // upper bound: 68 bytes for a 4 x 2 input, of which 60 are used without alpha.
        raw.bytes = sizeof(RawFrameHead) + yc_bytes(input.width(), input.height()) +
                    (size_t)input.width() * (size_t)input.height();
        return raw;
    case OutputKind::unknown: break;
    }
    return raw;
}

std::unique_ptr<FrameWriter> open_writer(const std::string& path, const FrameReader& input,
                                         const OutputOptions& options, const std::vector<FileId>& also_read) {
    // Quality 0 counts as asked for, since only a negative value means unset.
    bool encoder_asked = !options.codec.empty() || options.quality >= 0 || !options.encoder_options.empty();
    if (encoder_asked && !names_video_file(path))
        usage_error("--codec, --quality and --encoder-option are for a video file output (.mov .webm .mkv .mp4), "
                    "not " + (path == "-" ? std::string("standard output") : path));
    // Each writer below gets this list, the input's own files together with the caller's, to tell
    // an output that would overwrite one of them.
    std::vector<FileId> read = input.files();
    read.insert(read.end(), also_read.begin(), also_read.end());
    NamePattern pattern;
    OutputKind kind = output_kind(path, &pattern);
    if (kind == OutputKind::y4m) return y4m_writer(path, input, options, read);
    if (kind == OutputKind::png || kind == OutputKind::png_sequence) {
        bool sequence = kind == OutputKind::png_sequence;
        // An unknown count (-1) passes here, so a stream of unknown length may still go to a
        // single picture.
        if (!sequence && input.frame_count() > 1) single_picture_for_frames(path);
        // With an input sequence that starts at 5 and first_frame 10, the first picture is number
        // 15; from a video or stream it is 1 + 10 = 11.
        long first = first_output_number(input.first_number()) + options.first_frame;
        return png_writer(path, sequence, pattern, first, read, options.alpha);
    }
    if (kind == OutputKind::video) {
        if (options.set_chroma) usage_error("--chroma is for YUV4MPEG2 output; " + path + " is a video file");
        return video_file_writer(path, input, options, read);
    }
    usage_error("cannot tell what kind of output " + path +
                " is: name a .y4m file, a .png picture, a sequence such as frame%04d.png, a video file (.mov .webm "
                ".mkv .mp4), or - for standard output");
}

}  // namespace frontend
