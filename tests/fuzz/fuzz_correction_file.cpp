// The correction file: the input is the text the user picks in the load
// dialog of "手動修正LOAD". It is loaded through the button, then frames are
// processed across the range each of the first records covers, on a small
// frame, and for the first record once more on a larger one that more stamps
// reach; last, the log is saved and loaded back, which must give the same
// number of records. The frames an input costs follow from its records. (No
// table is loaded, so nothing is keyed and the clean-up would have nothing
// of the input's to work on: it stays off.)
#include <stdio.h>
#include <string.h>

#include "corrections/corrections.h"
#include "plugin/plugin.h"
#include "tests/fuzz/fuzz_host.h"
#include "ui/ui.h"

namespace {

const int kRecordsVisited = 4;
const int kRecordsOnTheLargerFrame = 1;
const PIXEL kColors[3] = {{0, 0, 0}, {255, 255, 255}, {20, 200, 60}};

// The count the filter window's title shows.
long shown_count(fuzz::Session& s) {
    const std::string& title = s.host().filter_window_title();
    size_t eq = title.rfind('=');
    fuzz::require(eq != std::string::npos, "the title shows the step count");
    return strtol(title.c_str() + eq + 1, nullptr, 10);
}

void process_covered_frames(fuzz::Session& s, int most) {
    // Which frames the records cover: the host cannot see them, so read the log.
    int count = corrections_state.correction_count < most ? corrections_state.correction_count : most;
    std::vector<correction_record> records(correction_log, correction_log + count);
    for (const correction_record& r : records) {
        int64_t first = r.frame, last = (int64_t)r.frame + r.duration;
        // the frames at both ends of the range and just outside it, each once
        const int64_t ends[] = {first - 1, first, last, last + 1};
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && ends[i] <= ends[i - 1]) continue;
            s.frame_number = (int)(uint32_t)ends[i];
            s.process();
        }
    }
}

void run(const uint8_t* data, size_t size) {
    fuzz::Session s;
    std::string file = fuzz::Session::path("input.csv");
    fuzz::Session::write_file(file, data, size);
    s.choose(file);
    s.command(BUTTON_CSV_LOAD);
    long loaded = shown_count(s);
    fuzz::require(loaded >= 0 && loaded <= CORRECTION_LOG_CAPACITY, "a count the log can hold");

    s.set_frame(16, 12, 2, 2, kColors);
    process_covered_frames(s, kRecordsVisited);
    s.set_frame(32, 24, 0, 6, kColors);
    process_covered_frames(s, kRecordsOnTheLargerFrame);

    // saved and loaded on a small frame: each button shows the frame again
    s.set_frame(8, 6, 1, 2, kColors);
    std::string saved = fuzz::Session::path("corrections.csv");
    s.choose(saved);
    s.command(BUTTON_CSV_SAVE);
    s.choose(saved);
    s.command(BUTTON_CSV_LOAD);
    fuzz::require(shown_count(s) == loaded, "a saved log loads back with as many records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run(data, size);
    return 0;
}
