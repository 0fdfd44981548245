// The frames the host can hand out while a render processes frame n, read
// once from the input: shared by the render in one process and on workers.
#ifndef PELSKARI_TOOLS_FRAME_WINDOW_H
#define PELSKARI_TOOLS_FRAME_WINDOW_H

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frontend/errors.h"
#include "frontend/media.h"
#include "host/sim_host.h"

namespace cli {

// Frames held in memory for the chB frame when IN is a pipe.
const size_t kMaxLookaheadBytes = (size_t)4 << 30;

// A frame as the input holds it (FrameReader::read_raw).
using RawFrame = std::vector<unsigned char>;

// How a window reads frames of each kind: converted, or raw.
template <class Item>
struct WindowReads;

template <>
struct WindowReads<host::Frame> {
    static bool next(frontend::FrameReader& r, host::Frame& f) { return r.read(f); }
    static bool at(frontend::FrameReader& r, int n, host::Frame& f) { return r.read_at(n, f); }
    static size_t bytes(const frontend::FrameReader& r) { return (size_t)r.width() * r.height() * sizeof(PIXEL_YC); }
};

template <>
struct WindowReads<RawFrame> {
    static bool next(frontend::FrameReader& r, RawFrame& f) { return r.read_raw(f); }
    static bool at(frontend::FrameReader& r, int n, RawFrame& f) { return r.read_raw_at(n, f); }
    static size_t bytes(const frontend::FrameReader& r) { return r.raw_frame_bytes(); }
};

// The frames the host can hand out while frame n is processed: frame n itself
// and, with chB on, frame n + offset. From a file the chB frames come from a
// second reader of the same file; from a pipe the frames in between are held.
// A reader that seeks frames starts at frame `first` (render --frames)
// rather than reading the frames before it.
template <class Item>
class FrameWindowOf {
    using Reads = WindowReads<Item>;

public:
    FrameWindowOf(frontend::FrameReader& main, std::unique_ptr<frontend::FrameReader> chb_reader, int chb_offset,
                  int first = 0)
        : main_(main), chb_reader_(std::move(chb_reader)), offset_(chb_offset), first_(first) {
        if (offset_ > 0 && !chb_reader_ && (size_t)(offset_ + 1) * Reads::bytes(main) > kMaxLookaheadBytes)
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
        if (current_ == 0 && first_ > 0 && main_.seeks_frames()) {
            held_.push_back(std::move(spare_));
            spare_ = Item();
            if (Reads::at(main_, first_, held_.back())) {
                current_ = first_;
            } else {  // past the end: as if every frame had been read
                held_.pop_back();
                main_done_ = true;
                current_ = std::max(main_.frame_count(), 0);
            }
        }
        size_t want = holds_ahead() ? (size_t)offset_ + 1 : 1;
        while (!main_done_ && held_.size() < want) {
            held_.push_back(std::move(spare_));
            spare_ = Item();
            if (!Reads::next(main_, held_.back())) {
                held_.pop_back();
                main_done_ = true;
            }
        }
        return !held_.empty();
    }

    // Whether advance_into reads the frames into the caller's memory: where
    // this window holds no frame after the current one (no chB frame read
    // ahead on the main reader) and the reader reads in place. A window
    // reads one way or the other throughout.
    bool reads_into() const { return !holds_ahead() && main_.raw_reads_in_place(); }

    // As advance(), the frame's bytes read into `to` (room bytes, see
    // FrameReader::read_raw_into) rather than held: their count, 0 after the
    // last frame. current_frame() holds nothing then.
    size_t advance_into(unsigned char* to, size_t room) {
        ++current_;
        if (main_done_) return 0;
        size_t got = 0;
        if (current_ == 0 && first_ > 0 && main_.seeks_frames()) {
            got = main_.read_raw_at_into(first_, to, room);
            current_ = got ? first_ : std::max(main_.frame_count(), 0);  // past the end: as if every frame had been read
        } else {
            got = main_.read_raw_into(to, room);
        }
        main_done_ = got == 0;
        return got;
    }

    int current() const { return current_; }

    // Frame n itself, as the host's edit buffer.
    Item& current_frame() { return held_.front(); }

    const Item* get(int n) {
        if (n < current_) return nullptr;
        if (n - current_ < (long)held_.size()) return &held_[n - current_];
        if (!chb_reader_ || offset_ <= 0) return nullptr;
        // A video file goes straight to the first chB frame rather than
        // decoding every frame before it.
        if (!chb_done_ && chb_no_ + 1 < n && chb_reader_->seeks_frames()) {
            if (Reads::at(*chb_reader_, n, chb_frame_)) chb_no_ = n;
            else chb_done_ = true;
        }
        while (!chb_done_ && chb_no_ < n) {
            if (Reads::next(*chb_reader_, chb_frame_)) ++chb_no_;
            else chb_done_ = true;
        }
        return chb_no_ == n ? &chb_frame_ : nullptr;
    }

private:
    bool holds_ahead() const { return offset_ > 0 && !chb_reader_; }

    frontend::FrameReader& main_;
    std::unique_ptr<frontend::FrameReader> chb_reader_;
    int offset_;
    int first_;
    std::deque<Item> held_;  // frames current_, current_ + 1, ...
    Item spare_;
    int current_ = -1;
    bool main_done_ = false;
    Item chb_frame_;
    int chb_no_ = -1;
    bool chb_done_ = false;
};

using FrameWindow = FrameWindowOf<host::Frame>;
using RawFrameWindow = FrameWindowOf<RawFrame>;

}  // namespace cli

#endif
