// YUV4MPEG2 streams as frames: a file, standard input or a pipe in; a file
// staged beside its target, a pipe or standard output out.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "frontend/errors.h"
#include "frontend/media_kinds.h"
#include "frontend/y4m.h"
#include "frontend/y4m_seek.h"

namespace frontend {

namespace {

class PlanesToFrame : public RawToFrame {
public:
    explicit PlanesToFrame(const Y4mFormat& format) : format_(format) {}
    void convert(const unsigned char* raw, size_t bytes, host::Frame& frame, host::ThreadPool& pool) override {
        if (bytes != format_.frame_bytes()) fail("internal error: a frame of " + std::to_string(bytes) + " bytes");
        if (frame.w != format_.w || frame.h != format_.h || frame.pitch != format_.w)
            frame = host::Frame(format_.w, format_.h);
        planes_to_frame(format_, raw, frame, &pool);
    }

private:
    Y4mFormat format_;
};

class FrameToPlanes : public FrameToRaw {
public:
    explicit FrameToPlanes(const Y4mFormat& format) : format_(format) {}
    size_t convert(const host::Frame& frame, const unsigned char* alpha, unsigned char* raw, size_t room,
                   host::ThreadPool& pool) override {
        size_t bytes = format_.frame_bytes(), pixels = (size_t)format_.w * (size_t)format_.h;
        if (bytes > room || frame.w != format_.w || frame.h != format_.h || (format_.alpha && !alpha))
            fail("internal error: a frame that does not fit the output");
        frame_to_planes(format_, frame, raw, &pool);
        if (format_.alpha) memcpy(raw + bytes - pixels, alpha, pixels);
        return bytes;
    }

private:
    Y4mFormat format_;
};

class Y4mInput : public FrameReader {
public:
    Y4mInput(const std::string& path, FILE* in, bool owned, const std::string& have) : in_(in), owned_(owned) {
        name_ = path;
        std::string display = path == "-" ? "standard input" : path;
        Y4mFormat format = parse_y4m_header(read_y4m_header_line(in, display, have), display);
        y4m_.reset(new Y4mFormat(format));
        w_ = format.w;
        h_ = format.h;
        display_ = display;
        reader_.reset(new Y4mReader(in, display, format));
        FileId id;
        if (file_id_of(in, &id)) files_.push_back(id);
        seekable_ = owned && is_regular(in);  // standard input cannot be opened a second time
        struct stat st;
        long header = (long)ftell(in);
        if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && header > 0)
            count_ = (int)((st.st_size - header) / (long)(format.frame_bytes() + 6));
        bare_ = seekable_ && y4m_frame_offsets(in, header, format, &offsets_);
    }
    ~Y4mInput() override {
        reader_.reset();  // its read ahead of the next frame ends before the file is closed under it
        if (owned_) fclose(in_);
    }
    bool read(host::Frame& frame) override { return reader_->read(frame); }
    void use_threads(host::ThreadPool* pool) override {
        pool_ = pool;
        reader_->use_threads(pool);
    }
    // A file of bare frame lines is read from any frame on.
    bool seeks_frames() const override { return bare_; }
    bool read_at(int n, host::Frame& frame) override { return go_to(n) && reader_->read(frame); }

    size_t raw_frame_bytes() const override { return y4m_->frame_bytes(); }
    bool read_raw(std::vector<unsigned char>& raw) override { return reader_->read_raw(raw); }
    bool read_raw_at(int n, std::vector<unsigned char>& raw) override { return go_to(n) && reader_->read_raw(raw); }
    size_t read_raw_into(unsigned char* to, size_t room) override { return reader_->read_raw_into(to, room); }
    size_t read_raw_at_into(int n, unsigned char* to, size_t room) override {
        return go_to(n) ? reader_->read_raw_into(to, room) : 0;
    }
    bool raw_reads_in_place() const override { return true; }
    std::unique_ptr<RawToFrame> raw_converter() const override {
        return std::unique_ptr<RawToFrame>(new PlanesToFrame(*y4m_));
    }

private:
    // Reads on from frame n; false past the end.
    bool go_to(int n) {
        if (!bare_ || n < 0 || n >= offsets_.count) return false;
        reader_.reset();  // its read ahead ends first
        if (!seek_y4m_frame(in_, offsets_, n))
            fail(display_ + ": frame " + std::to_string(n) + " is not where it was when the file was opened; was it "
                            "changed meanwhile?");
        reader_.reset(new Y4mReader(in_, display_, *y4m_, n));
        reader_->use_threads(pool_);
        return true;
    }

    FILE* in_;
    bool owned_;
    std::string display_;
    std::unique_ptr<Y4mReader> reader_;
    host::ThreadPool* pool_ = nullptr;
    bool bare_ = false;
    Y4mFrameOffsets offsets_;
};

class Y4mOutput : public FrameWriter {
public:
    Y4mOutput(const std::string& path, const Y4mFormat& format, const std::vector<FileId>& inputs) : format_(format) {
        if (path == "-") {
            if (standard_stream_was_closed(1)) fail("standard output is closed: name OUT as a file");
            FileId id;
            if (file_id_of(stdout, &id))
                for (const FileId& in : inputs)
                    if (in == id) fail(std::string("standard output is ") + in.role + " itself; choose another output");
            if (isatty(STDOUT_FILENO))
                fail("standard output is a terminal, which shows no video stream; send it to a file or a pipe "
                     "(pelskari render IN - | ffmpeg ...), or name OUT as a file");
            out_ = stdout;
            display_ = "standard output";
        } else {
            refuse_output(path, inputs);
            staged_.reset(new StagedFile(path));
            out_ = staged_->stream();
            display_ = path;
        }
        writer_.reset(new Y4mWriter(out_, display_, format));
    }
    void write(const host::Frame& frame, const std::vector<unsigned char>& alpha) override {
        writer_->write(frame, alpha);
    }
    void use_threads(host::ThreadPool* pool) override { writer_->use_threads(pool); }
    void write_raw(std::vector<unsigned char>& raw) override { writer_->write_raw(raw); }
    void write_raw_from(const unsigned char* raw, size_t bytes) override { writer_->write_raw_from(raw, bytes); }
    void finish() override {
        writer_->flush();
        if (staged_) {
            staged_->publish();
        } else if (fflush(out_) != 0 || ferror(out_)) {
            fail_to_write(display_);
        }
    }

private:
    Y4mFormat format_;
    FILE* out_ = nullptr;
    std::string display_;
    std::unique_ptr<StagedFile> staged_;
    std::unique_ptr<Y4mWriter> writer_;
};

// ffmpeg takes mono samples as they are, whatever the range tag says: a
// colour stream made mono is written in full range, so the mask colours
// black and white come out as 0 and 255. Mono input keeps its own range.
void full_range_for_mono(Y4mFormat& format, bool input_mono) {
    if (format.chroma != Chroma::mono || input_mono) return;
    format.range = SampleRange::full;
    std::vector<std::string> fields;
    for (const std::string& f : format.fields)
        if (f.compare(0, 12, "XCOLORRANGE=") != 0) fields.push_back(f);
    fields.push_back("XCOLORRANGE=FULL");
    format.fields = fields;
}

// Whether an XYSCSS tag (ffmpeg's name for the chroma subsampling) says
// what the chroma written is: the same subsampling and, for 4:2:0, no other
// siting than the chroma tag's.
bool subsampling_agrees(const std::string& value, const Y4mFormat& format) {
    static const char* const digits[] = {"420", "422", "444", nullptr};
    const char* want = digits[(int)format.chroma];
    if (!want || value.compare(0, 3, want) != 0) return false;
    std::string siting = value.substr(3);
    if (format.chroma != Chroma::c420) return siting.empty();
    std::string tag_siting = format.chroma_tag.substr(4);
    for (char& c : tag_siting) c = (char)toupper((unsigned char)c);
    return siting.empty() || tag_siting.empty() || siting == tag_siting;
}

// The header fields taken over from the input that the output may carry:
// none with a control byte, which no YUV4MPEG2 reader expects in a header,
// and no XYSCSS tag that contradicts the chroma written.
void keep_fitting_fields(Y4mFormat& format) {
    std::vector<std::string> fields;
    for (const std::string& f : format.fields) {
        bool control = std::any_of(f.begin(), f.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
        if (control) continue;
        if (f.compare(0, 7, "XYSCSS=") == 0 && !subsampling_agrees(f.substr(7), format)) continue;
        fields.push_back(f);
    }
    format.fields = fields;
}

}  // namespace

std::unique_ptr<FrameReader> y4m_reader(const std::string& path, FILE* in, bool owned, const std::string& have) {
    return std::unique_ptr<FrameReader>(new Y4mInput(path, in, owned, have));
}

// The output's format: the input's (4:4:4 from PNG) with the options' changes.
static Y4mFormat output_format(const FrameReader& input, const OutputOptions& options) {
    Y4mFormat format;
    if (input.y4m()) {
        format = *input.y4m();
    } else {
        format.w = input.width();
        format.h = input.height();
        format.set_chroma(Chroma::c444);
        format.fields = {"F25:1", "Ip", "A1:1", "XCOLORRANGE=LIMITED"};
    }
    if (options.set_chroma) format.set_chroma(options.chroma);
    if (options.alpha) format.set_alpha();
    full_range_for_mono(format, input.y4m() && input.y4m()->chroma == Chroma::mono);
    keep_fitting_fields(format);
    return format;
}

std::unique_ptr<FrameWriter> y4m_writer(const std::string& path, const FrameReader& input, const OutputOptions& options,
                                        const std::vector<FileId>& inputs) {
    return std::unique_ptr<FrameWriter>(new Y4mOutput(path, output_format(input, options), inputs));
}

RawOutput y4m_raw_output(const FrameReader& input, const OutputOptions& options) {
    Y4mFormat format = output_format(input, options);
    RawOutput raw;
    raw.convert.reset(new FrameToPlanes(format));
    raw.bytes = format.frame_bytes();
    return raw;
}

}  // namespace frontend
