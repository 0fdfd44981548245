#include "tools/studio/clip.h"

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
    if (reader_->first_number() >= 0 && frontend::parse_name_pattern(path, &pattern_)) first_number_ = reader_->first_number();
    if (count_ == 0 || !frame(0)) frontend::fail(path + " holds no frames" + (error_.empty() ? "" : ": " + error_));
}

bool Clip::read_picture(int n, host::Frame& frame) {
    frontend::RgbImage image = frontend::read_png(pattern_.name(first_number_ + n));
    if (image.w != w_ || image.h != h_) return false;  // read through, which says what is wrong
    frame = frontend::rgb_to_frame(image);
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
        if (reader_->seeks_frames()) {  // a video file, or a YUV4MPEG2 file by its offsets
            if (!reader_->read_at(n, f)) return false;
            next_ = n + 1;
        } else if (!(first_number_ >= 0 && read_picture(n, f))) {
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
