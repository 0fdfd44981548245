#include "tools/pelskari/progress.h"

#include <stdio.h>
#include <unistd.h>

#include "frontend/stopping.h"

namespace cli {

using frontend::note_open_line;

using clock_type = std::chrono::steady_clock;

Progress::Progress(int total) : shown_(isatty(STDERR_FILENO) == 1), total_(total), start_(clock_type::now()) {
    last_draw_ = start_;
}

Progress::~Progress() {
    if (drawn_) {
        draw();
        fputc('\n', stderr);
        fflush(stderr);
        note_open_line(false);
    }
}

double Progress::frames_per_second() const {
    double seconds = std::chrono::duration<double>(clock_type::now() - start_).count();
    return seconds > 0 ? done_ / seconds : 0;
}

void Progress::frame_done() {
    ++done_;
    if (!shown_) return;
    auto now = clock_type::now();
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(250)) return;  // the first frame shows at once
    last_draw_ = now;
    draw();
}

void Progress::draw() {
    // Open before the first byte: a stop told while the line is drawn then
    // starts its message on a line of its own.
    note_open_line(true);
    double fps = frames_per_second();
    if (total_ > 0 && done_ <= total_) {
        int left = total_ > done_ && fps > 0 ? (int)((total_ - done_) / fps + 0.5) : 0;
        fprintf(stderr, "\rframe %d of %d  %.1f fps  %d:%02d left   ", done_, total_, fps, left / 60, left % 60);
    } else {
        fprintf(stderr, "\rframe %d  %.1f fps   ", done_, fps);
    }
    fflush(stderr);
    drawn_ = true;
}

}  // namespace cli
