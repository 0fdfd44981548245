// The frames the host can hand out while a render processes frame n, read
// once from the input: shared by the render in one process and on workers.
#ifndef PELSKARI_TOOLS_FRAME_WINDOW_H
#define PELSKARI_TOOLS_FRAME_WINDOW_H

#include <deque>
#include <memory>
#include <string>

#include "frontend/errors.h"
#include "frontend/media.h"
#include "host/sim_host.h"

namespace cli {

// Frames held in memory for the chB frame when IN is a pipe.
const size_t kMaxLookaheadBytes = (size_t)4 << 30;

// The frames the host can hand out while frame n is processed: frame n itself
// and, with chB on, frame n + offset. From a file the chB frames come from a
// second reader of the same file; from a pipe the frames in between are held.
class FrameWindow {
public:
    FrameWindow(frontend::FrameReader& main, std::unique_ptr<frontend::FrameReader> chb_reader, int chb_offset)
        : main_(main), chb_reader_(std::move(chb_reader)), offset_(chb_offset) {
        if (offset_ > 0 && !chb_reader_ &&
            (size_t)(offset_ + 1) * main.width() * main.height() * sizeof(PIXEL_YC) > kMaxLookaheadBytes)
            frontend::fail("a chB offset of " + std::to_string(offset_) + " frames needs more than " +
                 std::to_string(kMaxLookaheadBytes >> 30) + " GiB of frames held in memory when the input is a "
                 "pipe; read the input from a file instead");
    }

    // Moves on to the next frame; false after the last.
    bool advance() {
        if (!held_.empty()) {
            spare_ = std::move(held_.front());  // its pixels serve the next frame read
            held_.pop_front();
        }
        ++current_;
        size_t want = offset_ > 0 && !chb_reader_ ? (size_t)offset_ + 1 : 1;
        while (!main_done_ && held_.size() < want) {
            held_.push_back(std::move(spare_));
            spare_ = host::Frame();
            if (!main_.read(held_.back())) {
                held_.pop_back();
                main_done_ = true;
            }
        }
        return !held_.empty();
    }

    int current() const { return current_; }

    // Frame n itself, as the host's edit buffer.
    host::Frame& current_frame() { return held_.front(); }

    const host::Frame* get(int n) {
        if (n < current_) return nullptr;
        if (n - current_ < (long)held_.size()) return &held_[n - current_];
        if (!chb_reader_ || offset_ <= 0) return nullptr;
        // A video file goes straight to the first chB frame rather than
        // decoding every frame before it.
        if (!chb_done_ && chb_no_ + 1 < n && chb_reader_->random_access()) {
            if (chb_reader_->read_at(n, chb_frame_)) chb_no_ = n;
            else chb_done_ = true;
        }
        while (!chb_done_ && chb_no_ < n) {
            if (chb_reader_->read(chb_frame_)) ++chb_no_;
            else chb_done_ = true;
        }
        return chb_no_ == n ? &chb_frame_ : nullptr;
    }

private:
    frontend::FrameReader& main_;
    std::unique_ptr<frontend::FrameReader> chb_reader_;
    int offset_;
    std::deque<host::Frame> held_;  // frames current_, current_ + 1, ...
    host::Frame spare_;
    int current_ = -1;
    bool main_done_ = false;
    host::Frame chb_frame_;
    int chb_no_ = -1;
    bool chb_done_ = false;
};

}  // namespace cli

#endif
