#include "tools/studio/clip.h"

#include <string.h>

#include "frontend/errors.h"
#include "frontend/frame_limits.h"
#include "frontend/png_io.h"

namespace studio {

Clip::Clip(const std::string& path, size_t budget_bytes) : path_(path), kept_(budget_bytes) {
    if (path == "-") frontend::usage_error("studio needs a clip it can read again, not standard input");
    reopen();
    w_ = reader_->width();
    h_ = reader_->height();
    files_ = reader_->files();
    frontend::check_frame_size(w_, h_, path);
    count_ = reader_->frame_count();
    if (count_ < 0) frontend::usage_error("studio needs a clip it can read again: " + path + " is no regular file");
    if (reader_->y4m()) open_for_seeking();
    if (reader_->first_number() >= 0 && frontend::parse_name_pattern(path, &pattern_)) first_number_ = reader_->first_number();
    if (count_ == 0 || !frame(0)) frontend::fail(path + " holds no frames" + (error_.empty() ? "" : ": " + error_));
}

Clip::~Clip() {
    if (seekable_) fclose(seekable_);
}

void Clip::open_for_seeking() {
    FILE* f = fopen(path_.c_str(), "rb");
    if (!f) return;
    format_ = frontend::parse_y4m_header(frontend::read_y4m_header_line(f, path_, ""), path_);
    first_frame_at_ = ftell(f);
    long long stride = 6 + (long long)format_.frame_bytes();
    if (fseek(f, 0, SEEK_END) != 0 || first_frame_at_ <= 0 || (ftell(f) - first_frame_at_) != stride * count_) {
        fclose(f);  // frame lines with parameters, or a clip cut short: read it through
        return;
    }
    seekable_ = f;
    planes_.resize(format_.frame_bytes());
}

bool Clip::read_at(int n, host::Frame& frame) {
    if (first_number_ >= 0) {  // a picture of the sequence
        frontend::RgbImage image = frontend::read_png(pattern_.name(first_number_ + n));
        if (image.w != w_ || image.h != h_) return false;  // read through, which says what is wrong
        frame = frontend::rgb_to_frame(image);
        return true;
    }
    char line[6];
    long long at = first_frame_at_ + (long long)n * (6 + (long long)format_.frame_bytes());
    if (fseeko(seekable_, (off_t)at, SEEK_SET) != 0 || fread(line, 1, 6, seekable_) != 6 ||
        memcmp(line, "FRAME\n", 6) != 0 || fread(planes_.data(), 1, planes_.size(), seekable_) != planes_.size())
        return false;
    if (frame.w != w_ || frame.h != h_) frame = host::Frame(w_, h_);
    frontend::planes_to_frame(format_, planes_.data(), frame);
    return true;
}

void Clip::reopen() {
    reader_ = frontend::open_reader(path_);
    next_ = 0;
}

const host::Frame* Clip::frame(int n) {
    if (n < 0 || n >= count_) return nullptr;
    std::shared_ptr<const frontend::CachedFrame> kept = kept_.find(n);
    if (!kept) {
        frontend::CachedFrame read;
        if (!read_frame(n, read.frame)) return nullptr;
        kept = kept_.put(n, std::move(read));
    }
    if (kept != last_[0]) {
        last_[1] = std::move(last_[0]);
        last_[0] = std::move(kept);
    }
    return &last_[0]->frame;
}

bool Clip::read_frame(int n, host::Frame& f) {
    // A frame that cannot be read is no frame for the host; the reason is
    // kept for the page.
    try {
        if (!reader_) reopen();
        if (reader_->random_access()) {  // a video file: seek to the frame
            if (!reader_->read_at(n, f)) return false;
        } else if (!((seekable_ || first_number_ >= 0) && read_at(n, f))) {
            if (n < next_ || !reader_) reopen();
            while (next_ <= n) {
                if (!reader_->read(f)) {
                    count_ = next_;  // the clip was shorter than its size promised
                    return false;
                }
                ++next_;
            }
        }
    } catch (const frontend::Error& e) {
        error_ = e.what();
        reader_.reset();
        next_ = count_;  // read again from the start next time
        return false;
    }
    return true;
}

}  // namespace studio
