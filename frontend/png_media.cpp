// PNG pictures as frames: one picture, a stream of pictures (ffmpeg's
// image2pipe) or a numbered sequence in; one picture or a sequence out, each
// staged beside its target and published together.
#include <string.h>

#include "frontend/errors.h"
#include "frontend/media_kinds.h"
#include "frontend/png_io.h"
#include "frontend/stopping.h"

namespace frontend {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

namespace {

const long kMaxSequence = 10000000;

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

}  // namespace

[[noreturn]] void single_picture_for_frames(const std::string& path) {
    fail(path + " is a single picture but the input has more than one frame; name a sequence such as "
                       "frame%04d.png");
}

std::unique_ptr<FrameReader> png_stream_reader(const std::string& path, FILE* in, bool owned,
                                               const std::string& display) {
    return std::unique_ptr<FrameReader>(new PngInput(path, in, owned, display));
}

std::unique_ptr<FrameReader> png_sequence_reader(const std::string& path, const NamePattern& pattern) {
    return std::unique_ptr<FrameReader>(new PngInput(path, pattern));
}

std::unique_ptr<FrameWriter> png_writer(const std::string& path, bool sequence, const NamePattern& pattern,
                                        long first_number, const std::vector<FileId>& inputs, bool alpha) {
    return std::unique_ptr<FrameWriter>(new PngOutput(path, sequence, pattern, first_number, inputs, alpha));
}

}  // namespace frontend
