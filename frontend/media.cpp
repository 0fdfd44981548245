#include "frontend/media.h"

#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "frontend/errors.h"
#include "frontend/name_pattern.h"
#include "frontend/png_io.h"

namespace frontend {

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const long kMaxSequence = 10000000;

// A named pipe or a device (such as /dev/null) takes a YUV4MPEG2 stream
// whatever its name.
bool is_stream(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

bool is_regular(FILE* in) {
    struct stat st;
    return fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode);
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The PNG pictures in a regular file after the one just read, counted by
// walking their chunks without decoding; the file's position stays.
int pictures_after(FILE* in) {
    off_t start = ftello(in);
    if (start < 0) return 0;
    int count = 0;
    for (;;) {
        unsigned char head[sizeof kPngSignature];
        if (fread(head, 1, sizeof head, in) != sizeof head || memcmp(head, kPngSignature, sizeof head) != 0) break;
        bool ended = false;
        for (unsigned char chunk[8]; !ended && fread(chunk, 1, sizeof chunk, in) == sizeof chunk;) {
            unsigned long length = (unsigned long)chunk[0] << 24 | chunk[1] << 16 | chunk[2] << 8 | chunk[3];
            ended = memcmp(chunk + 4, "IEND", 4) == 0;
            if (fseeko(in, (off_t)length + 4, SEEK_CUR) != 0) break;  // the data and its CRC
        }
        if (!ended) break;  // cut short: reading it says how
        ++count;
    }
    clearerr(in);
    if (fseeko(in, start, SEEK_SET) != 0) fail("cannot read the pictures of the stream again: " + system_error_text());
    return count;
}

class Y4mInput : public FrameReader {
public:
    Y4mInput(const std::string& path, FILE* in, bool owned, const std::string& have) : in_(in), owned_(owned) {
        name_ = path;
        std::string display = path == "-" ? "standard input" : path;
        Y4mFormat format = parse_y4m_header(read_y4m_header_line(in, display, have), display);
        y4m_.reset(new Y4mFormat(format));
        w_ = format.w;
        h_ = format.h;
        reader_.reset(new Y4mReader(in, display, format));
        FileId id;
        if (file_id_of(in, &id)) files_.push_back(id);
        seekable_ = owned && is_regular(in);  // standard input cannot be opened a second time
        struct stat st;
        long header = (long)ftell(in);
        if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && header > 0)
            count_ = (int)((st.st_size - header) / (long)(format.frame_bytes() + 6));
    }
    ~Y4mInput() override {
        if (owned_) fclose(in_);
    }
    bool read(host::Frame& frame) override { return reader_->read(frame); }
    void use_threads(host::ThreadPool* pool) override { reader_->use_threads(pool); }

private:
    FILE* in_;
    bool owned_;
    std::unique_ptr<Y4mReader> reader_;
};

class PngInput : public FrameReader {
public:
    // Pictures one after another in a stream whose first signature was read
    // (a file, a pipe, standard input), as ffmpeg's image2pipe writes them.
    PngInput(const std::string& path, FILE* in, bool owned, const std::string& display)
        : stream_(in), owned_(owned), display_(display) {
        name_ = path;
        first_ = read_png_stream(in, display, sizeof kPngSignature);
        seekable_ = owned && is_regular(in);  // standard input cannot be opened a second time
        FileId id;
        if (file_id_of(in, &id)) files_.push_back(id);
        use_first();
        count_ = is_regular(in) ? 1 + pictures_after(in) : -1;
    }
    ~PngInput() override {
        if (stream_ && owned_) fclose(stream_);
    }
    // A sequence, from its first existing number on while the numbers follow
    PngInput(const std::string& path, const NamePattern& pattern) {
        name_ = path;
        first_number_ = first_existing_number(pattern);
        if (first_number_ < 0) fail("cannot read " + path + ": no picture " + pattern.name(0) + " to " + pattern.name(4));
        for (long n = first_number_; (long)names_.size() < kMaxSequence; ++n) {
            std::string name = pattern.name(n);
            if (!path_exists(name)) break;
            names_.push_back(name);
        }
        long after = next_existing_number(pattern, first_number_ + (long)names_.size() - 1);
        if (after >= 0)
            fail("cannot read " + path + ": the pictures stop at " + names_.back() + ", but " + pattern.name(after) +
                 " comes after a gap; number the pictures without one");
        first_ = read_png(names_[0]);
        for (const std::string& n : names_) add_file_id(n, "the input", &files_);
        use_first();
    }
    bool read(host::Frame& frame) override {
        RgbImage image;
        std::string which;
        if (next_ == 0) {
            if (!have_first_) return false;
            image = std::move(first_);
            have_first_ = false;
        } else if (stream_) {
            which = display_ + ", picture " + std::to_string(next_ + 1);
            if (!next_picture_follows()) return false;
            image = read_png_stream(stream_, which, sizeof kPngSignature);
        } else {
            if (next_ >= names_.size()) return false;
            which = names_[next_];
            image = read_png(which);
        }
        if (image.w != w_ || image.h != h_)
            fail(which + " is " + std::to_string(image.w) + "x" + std::to_string(image.h) +
                 ", unlike the first picture's " + std::to_string(w_) + "x" + std::to_string(h_));
        frame = rgb_to_frame(image);
        ++next_;
        return true;
    }

private:
    void use_first() {
        w_ = first_.w;
        h_ = first_.h;
        count_ = (int)names_.size();
        have_first_ = true;
    }
    // After a picture of a stream: the end, or the signature of the next
    // one. Other bytes end the pictures too (some programs pad a picture's
    // file), with a word, since they may be a stream of another kind.
    bool next_picture_follows() {
        unsigned char head[sizeof kPngSignature];
        size_t n = read_fully(stream_, head, sizeof head, display_);
        if (n == 0) return false;
        if (n == sizeof head && memcmp(head, kPngSignature, sizeof head) == 0) return true;
        warn(display_ + ": the bytes after picture " + std::to_string(next_) +
             " are no PNG picture; they were left unread");
        return false;
    }
    std::vector<std::string> names_;
    RgbImage first_;
    bool have_first_ = false;
    size_t next_ = 0;
    FILE* stream_ = nullptr;  // pictures of a stream; null for a sequence of files
    bool owned_ = false;
    std::string display_;
};

// ---- outputs ----

class Y4mOutput : public FrameWriter {
public:
    Y4mOutput(const std::string& path, const Y4mFormat& format, const std::vector<FileId>& inputs) {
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
    void finish() override {
        writer_->flush();
        if (staged_) {
            staged_->publish();
        } else if (fflush(out_) != 0 || ferror(out_)) {
            fail_to_write(display_);
        }
    }

private:
    FILE* out_ = nullptr;
    std::string display_;
    std::unique_ptr<StagedFile> staged_;
    std::unique_ptr<Y4mWriter> writer_;
};

[[noreturn]] void single_picture_for_frames(const std::string& path) {
    fail(path + " is a single picture but the input has more than one frame; name a sequence such as "
                       "frame%04d.png");
}

class PngOutput : public FrameWriter {
public:
    PngOutput(const std::string& path, bool sequence, const NamePattern& pattern, long first_number,
              const std::vector<FileId>& inputs, bool alpha)
        : path_(path), sequence_(sequence), pattern_(pattern), number_(first_number), inputs_(inputs), alpha_(alpha) {
        refuse_output(sequence ? pattern.name(first_number) : path, inputs);
    }
    void write(const host::Frame& frame, const std::vector<unsigned char>& alpha) override {
        if (!sequence_ && !staged_.empty()) single_picture_for_frames(path_);
        std::string target = sequence_ ? pattern_.name(number_++) : path_;
        refuse_output(target, inputs_);
        staged_.emplace_back(new StagedFile(target));
        RgbImage image = frame_to_rgb(frame);
        if (alpha_) {
            if (alpha.size() != (size_t)frame.w * frame.h) fail("internal error: " + target + " needs an alpha channel");
            image = with_alpha(image, alpha);
        }
        write_png(staged_.back()->stream(), target, image);
        staged_.back()->finish();
    }
    void finish() override {
        for (auto& f : staged_) refuse_input_as_output(f->target(), inputs_);
        OutputsCommitted moving;  // the whole sequence or none of it
        for (auto& f : staged_) f->publish();
    }

private:
    std::string path_;
    bool sequence_;
    NamePattern pattern_;
    long number_;
    std::vector<FileId> inputs_;
    bool alpha_;
    std::vector<std::unique_ptr<StagedFile>> staged_;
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

// IN told by its first bytes: a PNG picture or a YUV4MPEG2 stream. `in` is
// closed when it is no longer needed, also on failure, unless it is stdin.
std::unique_ptr<FrameReader> reader_of_stream(const std::string& path, FILE* in) {
    bool owned = in != stdin;
    std::string display = owned ? path : "standard input";
    try {
        unsigned char head[8];
        size_t n = read_fully(in, head, sizeof head, display);
        if (n == sizeof head && memcmp(head, kPngSignature, sizeof head) == 0)
            return std::unique_ptr<FrameReader>(new PngInput(path, in, owned, display));
        if (n == 0) fail(display + " is empty");
        return std::unique_ptr<FrameReader>(new Y4mInput(path, in, owned, std::string((const char*)head, n)));
    } catch (...) {
        if (owned) fclose(in);
        throw;
    }
}

}  // namespace

long first_output_number(long input_first_number) { return input_first_number >= 0 ? input_first_number : 1; }

std::unique_ptr<FrameReader> open_reader(const std::string& path) {
    if (path == "-") {
        if (standard_stream_was_closed(0)) fail("standard input is closed: give IN as a file, or feed it a stream");
        return reader_of_stream(path, stdin);
    }
    NamePattern pattern;
    if (parse_name_pattern(path, &pattern)) return std::unique_ptr<FrameReader>(new PngInput(path, pattern));
    return reader_of_stream(path, open_to_read(path));
}

std::unique_ptr<FrameWriter> open_writer(const std::string& path, const FrameReader& input,
                                         const OutputOptions& options, const std::vector<FileId>& also_read) {
    std::vector<FileId> read = input.files();
    read.insert(read.end(), also_read.begin(), also_read.end());
    NamePattern pattern;
    bool sequence = path != "-" && parse_name_pattern(path, &pattern);
    // The name tells the kind, whatever the file is; a pipe or a device
    // with a name of no kind (/dev/stdout) takes a YUV4MPEG2 stream.
    bool png = path != "-" && ends_with(path, ".png");
    if (path == "-" || (!sequence && (ends_with(path, ".y4m") || (!png && is_stream(path))))) {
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
        return std::unique_ptr<FrameWriter>(new Y4mOutput(path, format, read));
    }
    if (png) {
        if (!sequence && input.frame_count() > 1) single_picture_for_frames(path);
        long first = first_output_number(input.first_number());
        return std::unique_ptr<FrameWriter>(new PngOutput(path, sequence, pattern, first, read, options.alpha));
    }
    usage_error("cannot tell what kind of output " + path +
                " is: name a .y4m file, a .png picture, a sequence such as frame%04d.png, or - for standard output");
}

}  // namespace frontend
