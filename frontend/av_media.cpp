// Video files through FFmpeg's libraries (frontend/av): any regular file
// they open, read with exact frame numbers in presentation order and at any
// frame by seeking; keyed video written as .mov, .webm, .mkv or .mp4 into a
// file staged beside OUT. Where pelskari is built without the libraries,
// such a file is refused with the packages that bring them.
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "frontend/errors.h"
#include "frontend/media_kinds.h"

#ifdef PELSKARI_WITH_AV
#include "frontend/av/codec_picture.h"
#include "frontend/av/file_access.h"
#include "frontend/av/libav.h"
#include "frontend/av/output_format.h"
#include "frontend/av/video_reader.h"
#include "frontend/av/video_writer.h"
#endif

namespace frontend {

const char* const kLibavPackages = "libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev";

namespace {

bool has_extension(const std::string& path, const char* extension) {
    size_t n = strlen(extension);
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

}  // namespace

bool names_video_file(const std::string& path) {
    for (const char* e : {".mov", ".webm", ".mkv", ".mp4"})
        if (has_extension(path, e)) return true;
    return false;
}

#ifdef PELSKARI_WITH_AV

namespace {

// Enough of a file's start for the libraries to tell its container.
const size_t kProbeBytes = 1 << 16;

// Whether FFmpeg's demuxers of footage take the file by its first bytes
// (and its name, as they do).
bool libraries_know(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return true;  // the reader says why it cannot be read
    std::vector<unsigned char> buffer(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
    size_t got = fread(buffer.data(), 1, kProbeBytes, f);
    fclose(f);
    AVProbeData probe{};
    std::string url = av::file_url(path);
    probe.filename = url.c_str();
    probe.buf = buffer.data();
    probe.buf_size = (int)got;
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    if (!format) return false;
    // Only the containers the reader opens (file_access.h).
    std::string allowed = std::string(",") + av::kFootageContainers + ",";
    std::string names = format->name;
    size_t start = 0;
    for (size_t comma; start <= names.size(); start = comma + 1) {
        comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        if (allowed.find("," + names.substr(start, comma - start) + ",") != std::string::npos) return true;
    }
    return false;
}

// In a worker: a decoded picture, packed, on to the filter's frame by the
// same conversions as the reader's own.
class PictureToFrame : public RawToFrame {
public:
    PictureToFrame(int w, int h, bool deep) : w_(w), h_(h), deep_(deep) {}
    void convert(const unsigned char* raw, size_t bytes, host::Frame& frame, host::ThreadPool& pool) override {
        std::string why;
        av::FramePtr picture = av::unpack_picture(raw, bytes, why);
        if (!picture || picture->width != w_ || picture->height != h_) fail("internal error: " + why);
        converter_.set_threads(pool.size());
        if (!converter_.convert(picture.get(), deep_, rgb_, why, &pool)) fail(why);
        av::picture_to_yc(rgb_, frame, &pool);
    }

private:
    int w_, h_;
    bool deep_;
    av::RgbConverter converter_;  // its libswscale context made in the worker
    av::Picture rgb_;
};

// In a worker: a keyed frame into the encoder's picture, packed, as the
// writer makes it.
class FrameToPicture : public FrameToRaw {
public:
    FrameToPicture(int w, int h, AVPixelFormat format, const av::OutputColour& colour, bool alpha)
        : w_(w), h_(h), format_(format), colour_(colour), alpha_(alpha) {}
    size_t convert(const host::Frame& frame, const unsigned char* alpha, unsigned char* raw, size_t room,
                   host::ThreadPool& pool) override {
        std::string why;
        if (!ready_ && !picture_.init(w_, h_, format_, colour_, pool.size(), why)) fail(why);
        ready_ = true;
        // made where it goes out, in the shared memory
        size_t bytes = 0;
        av::FramePtr in_place = av::packed_in_place(format_, w_, h_, raw, room, &bytes, why);
        if (!in_place || !picture_.make_into(frame, alpha_ ? alpha : nullptr, in_place.get(), why)) fail(why);
        return bytes;
    }

private:
    int w_, h_;
    AVPixelFormat format_;
    av::OutputColour colour_;
    bool alpha_;
    bool ready_ = false;
    av::CodecPicture picture_;  // made in the worker
};

class AvInput : public FrameReader {
public:
    AvInput(const std::string& path, FirstFrame first) {
        av::show_library_messages(false);  // every failure comes back as one line of ours
        bool opened = first == FirstFrame::later ? reader_.open_first_frame_later(path) : reader_.open(path);
        if (!opened) fail(reader_.error());
        name_ = path;
        take_info();
        add_file_id(path, "the input", &files_);
    }
    bool decode_first_frame() override {
        if (!reader_.first_frame_pending()) return true;
        if (!reader_.decode_first_frame()) fail(reader_.error());
        take_info();
        return reader_.first_frame_as_told();
    }
    bool read(host::Frame& frame) override {
        stop_if_interrupted();
        decode_first_frame();
        if (reader_.read_next(frame)) return true;
        if (!reader_.error().empty()) fail(reader_.error());
        return false;
    }
    // The conversion into the filter's YC on the host's threads, as the
    // other readers do: on one thread it took 11 ms of a 1080p frame.
    void use_threads(host::ThreadPool* pool) override { reader_.use_pool(pool); }
    bool random_access() const override { return true; }
    void release_decoder(int threads) override { reader_.release_decoder(threads); }
    bool read_at(int n, host::Frame& frame) override {
        stop_if_interrupted();
        decode_first_frame();
        if (n < 0 || n >= count_) return false;
        if (!reader_.read_at(n, frame)) fail(reader_.error());
        return true;
    }
    size_t raw_frame_bytes() const override { return av::packed_picture_room(w_, h_); }
    bool read_raw(std::vector<unsigned char>& raw) override {
        stop_if_interrupted();
        decode_first_frame();
        if (reader_.read_next_packed(raw)) return true;
        if (!reader_.error().empty()) fail(reader_.error());
        return false;
    }
    bool read_raw_at(int n, std::vector<unsigned char>& raw) override {
        stop_if_interrupted();
        decode_first_frame();
        if (n < 0 || n >= count_) return false;
        if (!reader_.read_at_packed(n, raw)) fail(reader_.error());
        return true;
    }
    // Packed straight into the worker's memory, not into a buffer first.
    size_t read_raw_into(unsigned char* to, size_t room) override {
        stop_if_interrupted();
        decode_first_frame();
        size_t got = reader_.read_next_packed_into(to, room);
        if (!got && !reader_.error().empty()) fail(reader_.error());
        return got;
    }
    size_t read_raw_at_into(int n, unsigned char* to, size_t room) override {
        stop_if_interrupted();
        decode_first_frame();
        if (n < 0 || n >= count_) return 0;
        size_t got = reader_.read_at_packed_into(n, to, room);
        if (!got) fail(reader_.error());
        return got;
    }
    bool raw_reads_in_place() const override { return true; }
    std::unique_ptr<RawToFrame> raw_converter() const override {
        return std::unique_ptr<RawToFrame>(new PictureToFrame(w_, h_, reader_.info().bit_depth > 8));
    }
    const av::VideoReader& video() const { return reader_; }

private:
    void take_info() {
        const av::VideoInfo& info = reader_.info();
        w_ = info.width;
        h_ = info.height;
        count_ = info.frame_count;
    }

    av::VideoReader reader_;
};

// The frame rate a YUV4MPEG2 input tells ("F30000:1001"); 25 without one.
av::Rational y4m_rate(const FrameReader& input) {
    av::Rational rate{25, 1};
    if (!input.y4m()) return rate;
    for (const std::string& f : input.y4m()->fields) {
        int num = 0, den = 0;
        if (f.size() > 1 && f[0] == 'F' && sscanf(f.c_str() + 1, "%d:%d", &num, &den) == 2 && num > 0 && den > 0)
            rate = av::Rational{num, den};
    }
    return rate;
}

av::WriterSettings writer_settings(const FrameReader& input, const OutputOptions& options) {
    av::WriterSettings s;
    if (const AvInput* video = dynamic_cast<const AvInput*>(&input)) {
        s = av::settings_from(video->video());
    } else {
        s.width = input.width();
        s.height = input.height();
        s.frame_rate = y4m_rate(input);
    }
    s.codec = options.codec;
    s.quality = options.quality;
    s.options = options.encoder_options;
    s.alpha = options.alpha;
    s.no_audio = options.no_audio;
    s.first_frame = options.first_frame;
    s.last_frame = options.last_frame;
    return s;
}

class AvOutput : public FrameWriter {
public:
    AvOutput(const std::string& path, const FrameReader& input, const OutputOptions& options,
             const std::vector<FileId>& inputs)
        : path_(path) {
        av::WriterSettings s = writer_settings(input, options);
        // A mistake in the command line (an encoder unknown or not for the
        // container, alpha into MP4) is told before anything is written.
        av::OutputChoice choice;
        std::string why;
        if (!av::choose_output(path, s.codec, s.alpha, choice, why)) usage_error(why);
        refuse_output(path, inputs);
        staged_.reset(new StagedFile(path));
        if (!writer_.open(staged_->written_path(), path, s)) fail(writer_.error());
        for (const std::string& w : writer_.warnings()) warn(w);
    }
    void write(const host::Frame& frame, const std::vector<unsigned char>& alpha) override {
        if (!writer_.write(frame, alpha.empty() ? nullptr : alpha.data())) fail(writer_.error());
        wrote();
    }
    void use_threads(host::ThreadPool* pool) override { threads_ = pool; }
    void write_raw(std::vector<unsigned char>& raw) override { write_raw_from(raw.data(), raw.size()); }
    // The picture unpacked from the caller's memory straight into the
    // encoder's frame, one of the pool's.
    void write_raw_from(const unsigned char* raw, size_t bytes) override {
        std::string why;
        av::FramePtr picture = av::unpack_picture_into(pictures_, raw, bytes, threads_, why);
        if (!picture) fail("internal error: " + why);
        if (!writer_.write_picture(std::move(picture))) fail(writer_.error());
        wrote();
    }
    void finish() override {
        if (!writer_.finish()) fail(writer_.error());
        staged_->publish();
    }

private:
    // The muxer writes the file by its name; its pages go to the disk as it grows.
    void wrote() {
        int64_t at = writer_.bytes_written();
        if (at > written_) start_write_back(fileno(staged_->stream()), (size_t)(at - written_), unsynced_);
        written_ = std::max(written_, at);
    }

    std::string path_;
    int64_t written_ = 0;
    size_t unsynced_ = 0;
    std::unique_ptr<StagedFile> staged_;  // declared first: the writer closes its file before the staging goes
    av::PicturePool pictures_;  // before the writer: the encoder's pictures go back to it
    av::VideoWriter writer_;
    host::ThreadPool* threads_ = nullptr;
};

}  // namespace

std::unique_ptr<FrameReader> video_file_reader(const std::string& path, const std::string&, FirstFrame first) {
    if (!libraries_know(path)) return nullptr;
    return std::unique_ptr<FrameReader>(new AvInput(path, first));
}

std::unique_ptr<FrameWriter> video_file_writer(const std::string& path, const FrameReader& input,
                                               const OutputOptions& options, const std::vector<FileId>& inputs) {
    return std::unique_ptr<FrameWriter>(new AvOutput(path, input, options, inputs));
}

RawOutput video_file_raw_output(const std::string& path, const FrameReader& input, const OutputOptions& options) {
    av::WriterSettings s = writer_settings(input, options);
    av::OutputChoice choice;
    std::string why;
    RawOutput raw;
    if (!av::choose_output(path, s.codec, s.alpha, choice, why)) return raw;
    // as VideoWriter::open makes its pictures
    av::OutputColour colour = av::output_colour(s.colour, s.height, choice.rgb);
    raw.convert.reset(new FrameToPicture(s.width, s.height, choice.pixel_format, colour, s.alpha));
    raw.bytes = av::packed_picture_bytes(choice.pixel_format, s.width, s.height);
    return raw;
}

#else  // built without FFmpeg's libraries

namespace {

// The first bytes of the containers of footage: MP4 and MOV (an ftyp, moov,
// mdat, free or wide box), Matroska and WebM (EBML), AVI (RIFF), MXF.
bool looks_like_video(const std::string& head) {
    if (head.size() >= 8)
        for (const char* box : {"ftyp", "moov", "mdat", "free", "wide", "skip"})
            if (head.compare(4, 4, box) == 0) return true;
    if (head.size() >= 4 && head.compare(0, 4, "\x1a\x45\xdf\xa3") == 0) return true;
    if (head.size() >= 4 && (head.compare(0, 4, "RIFF") == 0 || head.compare(0, 4, "\x06\x0e\x2b\x34") == 0))
        return true;
    return false;
}

}  // namespace

[[noreturn]] void needs_video_libraries(const std::string& what) {
    fail(what + ": this pelskari was built without FFmpeg's libraries, which read and write video files; install "
                "the Debian packages " +
         std::string(kLibavPackages) + " and build it again (or convert the clip to YUV4MPEG2 with the ffmpeg "
                                       "program: ffmpeg -i IN -f yuv4mpegpipe - | pelskari render - OUT ...)");
}

std::unique_ptr<FrameReader> video_file_reader(const std::string& path, const std::string& head, FirstFrame) {
    if (looks_like_video(head) || names_video_file(path) || has_extension(path, ".avi") || has_extension(path, ".mxf"))
        needs_video_libraries("cannot read " + path);
    return nullptr;
}

std::unique_ptr<FrameWriter> video_file_writer(const std::string& path, const FrameReader&, const OutputOptions&,
                                               const std::vector<FileId>&) {
    needs_video_libraries("cannot write " + path);
}

RawOutput video_file_raw_output(const std::string&, const FrameReader&, const OutputOptions&) { return RawOutput(); }

#endif

}  // namespace frontend
