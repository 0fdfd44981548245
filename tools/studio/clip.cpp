#include "tools/studio/clip.h"

#include "tools/pelskari/cli_error.h"
#include "tools/pelskari/frame_limits.h"

namespace studio {

Clip::Clip(const std::string& path, size_t budget_bytes) : path_(path), budget_(budget_bytes) {
    if (path == "-") cli::usage_error("studio needs a clip it can read again, not standard input");
    reopen();
    w_ = reader_->width();
    h_ = reader_->height();
    files_ = reader_->files();
    cli::check_frame_size(w_, h_, path);
    count_ = reader_->frame_count();
    if (count_ < 0) {  // a sequence: count by reading it through
        host::Frame f;
        count_ = 0;
        while (reader_->read(f)) {
            cli::stop_if_interrupted();
            ++count_;
        }
        reopen();
    }
    if (count_ == 0 || !frame(0)) cli::fail(path + " holds no frames");
}

void Clip::reopen() {
    reader_ = cli::open_reader(path_);
    next_ = 0;
}

const host::Frame* Clip::frame(int n) {
    if (n < 0 || n >= count_) return nullptr;
    for (auto it = held_.begin(); it != held_.end(); ++it)
        if (it->n == n) {
            held_.splice(held_.begin(), held_, it);
            return &held_.front().frame;
        }
    if (n < next_) reopen();
    host::Frame f;
    while (next_ <= n) {
        if (!reader_->read(f)) {
            count_ = next_;  // the clip was shorter than its size promised
            return nullptr;
        }
        ++next_;
    }
    size_t bytes = f.pixels.size() * sizeof(PIXEL_YC);
    // Keep the two most recent frames whatever the budget: the frame being
    // processed and its chB frame.
    while (held_.size() >= 2 && (held_.size() + 1) * bytes > budget_) held_.pop_back();
    held_.push_front(Held{n, std::move(f)});
    return &held_.front().frame;
}

}  // namespace studio
