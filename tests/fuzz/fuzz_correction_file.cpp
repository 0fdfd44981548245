// The correction file: the input is the text the user picks in the load
// dialog of "手動修正LOAD". It is loaded through the button, then frames are
// processed across the range each of the first records covers, on a small
// frame and on one that reaches past the records' points; last, the log is
// saved and loaded back, which must give the same number of records.
#include <stdio.h>
#include <string.h>

#include "corrections/corrections.h"
#include "plugin/plugin.h"
#include "tests/fuzz/fuzz_host.h"
#include "ui/ui.h"

namespace {

const int kRecordsVisited = 8;
const PIXEL kColors[3] = {{0, 0, 0}, {255, 255, 255}, {20, 200, 60}};

// The count the filter window's title shows.
long shown_count(fuzz::Session& s) {
    const std::string& title = s.host().filter_window_title();
    size_t eq = title.rfind('=');
    fuzz::require(eq != std::string::npos, "the title shows the step count");
    return strtol(title.c_str() + eq + 1, nullptr, 10);
}

void process_covered_frames(fuzz::Session& s) {
    // Which frames the records cover: the host cannot see them, so read the log.
    int count = corrections_state.correction_count < kRecordsVisited ? corrections_state.correction_count : kRecordsVisited;
    std::vector<correction_record> records(correction_log, correction_log + count);
    for (const correction_record& r : records) {
        int64_t first = r.frame, last = (int64_t)r.frame + r.duration;
        for (int64_t n : {first - 1, first, last, last + 1}) {
            s.frame_number = (int)(uint32_t)n;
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

    s.set_frame(40, 30, 2, 2, kColors);
    process_covered_frames(s);
    s.fp().check[CHECK_GRAINS] = 1;
    s.fp().check[CHECK_ROUNDING] = 1;
    s.set_frame(190, 150, 0, 6, kColors);
    process_covered_frames(s);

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
