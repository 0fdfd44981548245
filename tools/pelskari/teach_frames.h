// The frames teach shows, read from IN when they are asked for, one held in
// memory at a time. A video file is reached at any frame by seeking; from
// another file a frame before the one held is read again from the start; from a stream read once (a pipe) the frames asked for are
// kept on the way in a temporary file that is gone when the program ends.
#ifndef PELSKARI_TOOLS_TEACH_FRAMES_H
#define PELSKARI_TOOLS_TEACH_FRAMES_H

#include <stdio.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/media.h"
#include "host/sim_host.h"
#include "tools/pelskari/progress.h"

namespace cli {

// The usage error of a step (`origin`) on frame n of an IN of `count` frames.
[[noreturn]] void frame_past_the_end(const std::string& origin, int n, const std::string& in, int count);

class ShownFrames {
public:
    // `needed`: every frame a step may show; any other is not given out.
    ShownFrames(const std::string& in, const std::set<int>& needed);
    ~ShownFrames();
    ShownFrames(const ShownFrames&) = delete;
    ShownFrames& operator=(const ShownFrames&) = delete;

    // Frame n, read as needed; fails, naming `origin`, when IN ends before it.
    const host::Frame& require(int n, const std::string& origin);
    // For the host: frame n when it is one of the frames needed, else null;
    // never fails (a failure is kept and given by rethrow_failure()).
    const host::Frame* get(int n);
    void rethrow_failure();
    // Frames in IN, or as many as the steps show when IN cannot tell.
    int frame_count() const;
    const std::vector<frontend::FileId>& files() const { return reader_->files(); }
    long first_number() const { return reader_->first_number(); }
    int width() const { return reader_->width(); }
    int height() const { return reader_->height(); }

private:
    void keep_aside(int n, const host::Frame& frame);
    bool take_from_aside(int n);
    std::string in_;
    std::set<int> needed_;
    std::unique_ptr<frontend::FrameReader> reader_;
    bool read_once_;
    int next_ = 0;  // the frame the reader gives next
    host::Frame held_;
    int held_no_ = -1;
    FILE* aside_ = nullptr;          // frames of a stream read once, as the host's pixels
    std::map<int, long> aside_at_;   // where each frame starts in it
    std::exception_ptr failure_;
    std::unique_ptr<Progress> first_pass_;  // up to the last frame needed, the first time through
};

}  // namespace cli

#endif
