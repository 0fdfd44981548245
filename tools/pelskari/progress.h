// Progress of a long render on standard error: frames done, frames per
// second and time left, redrawn in place a few times a second, and only when
// standard error is a terminal.
#ifndef PELSKARI_TOOLS_PROGRESS_H
#define PELSKARI_TOOLS_PROGRESS_H

#include <chrono>

namespace cli {

class Progress {
public:
    explicit Progress(int total_frames);  // -1 when unknown
    ~Progress();
    void frame_done();
    double frames_per_second() const;

private:
    void draw();
    bool shown_;
    int total_, done_ = 0;
    std::chrono::steady_clock::time_point start_, last_draw_;
    bool drawn_ = false;
};

}  // namespace cli

#endif
