// pelskari render IN OUT: every frame of IN through the filter into OUT.
#include <deque>

#include "core/geometry.h"
#include "frontend/errors.h"
#include "frontend/filter_setup.h"
#include "frontend/matte.h"
#include "frontend/media.h"
#include "frontend/module_files.h"
#include "plugin/plugin.h"
#include "tools/pelskari/commands.h"
#include "tools/pelskari/progress.h"

namespace cli {

using frontend::EXIT_OK;
using frontend::FileId;
using frontend::FrameReader;
using frontend::FrameWriter;
using frontend::add_file_id;
using frontend::alpha_of_matte;
using frontend::fail;
using frontend::open_reader;
using frontend::open_writer;
using frontend::show_matte;
using frontend::start_filter;
using frontend::stop_if_interrupted;
using frontend::usage_error;
using frontend::warn;

namespace {

// Frames held in memory for the chB frame when IN is a pipe.
const size_t kMaxLookaheadBytes = (size_t)4 << 30;

// The frames the host can hand out while frame n is processed: frame n itself
// and, with chB on, frame n + offset. From a file the chB frames come from a
// second reader of the same file; from a pipe the frames in between are held.
class FrameWindow {
public:
    FrameWindow(FrameReader& main, std::unique_ptr<FrameReader> chb_reader, int chb_offset)
        : main_(main), chb_reader_(std::move(chb_reader)), offset_(chb_offset) {
        if (offset_ > 0 && !chb_reader_ &&
            (size_t)(offset_ + 1) * main.width() * main.height() * sizeof(PIXEL_YC) > kMaxLookaheadBytes)
            fail("a chB offset of " + std::to_string(offset_) + " frames needs more than " +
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
    FrameReader& main_;
    std::unique_ptr<FrameReader> chb_reader_;
    int offset_;
    std::deque<host::Frame> held_;  // frames current_, current_ + 1, ...
    host::Frame spare_;
    int current_ = -1;
    bool main_done_ = false;
    host::Frame chb_frame_;
    int chb_no_ = -1;
    bool chb_done_ = false;
};

}  // namespace

int run_render(const CommandLine& cl) {
    if (cl.operands.size() != 2) usage_error("render needs IN and OUT (see pelskari render --help)");
    const std::string &in = cl.operands[0], &out = cl.operands[1];
    std::unique_ptr<FrameReader> reader = open_reader(in);

    host::SimHost h;
    h.threads = cl.threads;
    reader->use_threads(&h.pool());
    start_filter(h, filter_setup(cl), in, reader->width(), reader->height());
    if (cl.output.alpha) {
        if (h.check(CHECK_CHB_ALONE)) usage_error("--alpha needs the mask, which --chb-only does not show");
        if (h.check(CHECK_RANGE_MODE)) usage_error("--alpha needs the mask, which --show-ranges does not show");
        show_matte(h);  // the final mask, read back from every pixel
    }

    bool chb = h.check(CHECK_CHB_REPLACE) || h.check(CHECK_CHB_ALONE);
    int offset = chb ? h.track(TRACK_CHB_OFFSET) : 0;
    std::unique_ptr<FrameReader> chb_reader;
    if (offset > 0 && !reader->from_pipe()) chb_reader = open_reader(in);

    std::vector<FileId> loaded;  // OUT must not replace them either
    add_file_id(cl.tables, "the table file", &loaded);
    add_file_id(cl.corrections, "the correction file", &loaded);
    std::unique_ptr<FrameWriter> writer = open_writer(out, *reader, cl.output, loaded);
    writer->use_threads(&h.pool());
    // A frame that is its own chB frame is fetched while it is edited, and
    // the alpha output needs the picture as it came: those frames go through
    // a copy, every other frame is edited where it was read.
    bool in_place = !(chb && offset == 0) && !cl.output.alpha;
    FrameWindow window(*reader, std::move(chb_reader), offset);
    h.frame_source = [&window](int n) { return window.get(n); };

    {
        Progress progress(reader->frame_count());
        while (window.advance()) {
            stop_if_interrupted();
            int n = window.current();
            h.source_frame_count = std::max(reader->frame_count(), n + 1);
            if (in_place) {
                h.process_in_place(window.current_frame(), n);
                writer->write(window.current_frame());
            } else {
                const host::Frame& keyed = h.process(n);
                if (cl.output.alpha) {
                    // the picture the mask lies on: the frame itself, or the chB frame where the filter replaces it
                    const host::Frame* picture = chb ? window.get(n + offset) : nullptr;
                    if (!picture) picture = window.get(n);
                    writer->write(*picture, alpha_of_matte(keyed));
                } else {
                    writer->write(keyed);
                }
            }
            progress.frame_done();
        }
    }  // the progress line ends here, before anything else is said
    if (window.current() == 0) fail((in == "-" ? std::string("standard input") : in) + " holds no frames");
    writer->finish();
    // a valid pass-through, but most likely a forgotten option
    if (cl.tables.empty()) warn("no table file was loaded (--tables), so no colour was keyed");
    return EXIT_OK;
}

}  // namespace cli
