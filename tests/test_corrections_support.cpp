/*
 * Drives the filter through the simulated host's messages and reads the outcome back from
 * processed frames and from the log itself. Setup fills the timeline and sets the tracks and
 * checks before it starts the module. Records given as a list become CSV text, then a file in the
 * test's own folder, then a press of the load button, so they pass through the real reader.
 */
#include "tests/test_corrections_support.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugin/plugin.h"
#include "ui/ui.h"

namespace testing_support {

namespace fs = std::filesystem;

void CorrectionsTest::SetUp() {
    HostTest::SetUp();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id and test name keep test programs running side by side out of each other's
    // folders.
    dir_ = (fs::temp_directory_path() / ("pelskari-corrections-" + std::to_string(getpid()) + "-" + name)).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    use_frames(9, 9, 20);
    h().set_track(TRACK_MASK_TYPE, 3);  // paint keyed and kept pixels
    h().set_track(TRACK_MASK_COLOR1, 7);
    h().set_track(TRACK_MASK_COLOR2, 0);
    h().set_check(CHECK_RECORD_MODE, 1);
    h().start();
}

void CorrectionsTest::TearDown() {
    std::error_code ignored;
    // With an error code passed in, a failed removal does not throw and the base teardown still
    // runs.
    fs::remove_all(dir_, ignored);
    HostTest::TearDown();
}

void CorrectionsTest::use_frames(int w, int height, int count) {
    h().timeline.clear();
    for (int i = 0; i < count; ++i) h().add_frame(solid_frame(w, height, rgb(0, 0, 0)));
}

int CorrectionsTest::record_at(int x, int y, int flags) { return h().mouse_down(x, y, flags); }

int CorrectionsTest::undo() { return h().key_down(UNDO_KEY); }

int CorrectionsTest::load_file(const std::string& file) {
    // The answer must be in place before the command that asks for the file.
    h().answer_dialog(file);
    return h().command(BUTTON_CSV_LOAD);
}

int CorrectionsTest::save_file(const std::string& file) {
    h().answer_dialog(file);
    return h().command(BUTTON_CSV_SAVE);
}

std::string step_title(int count) { return sjis("ペルスカリ(手動修正Step数=") + std::to_string(count) + ")"; }

int CorrectionsTest::load_text(const std::string& csv_text) {
    std::string file = path("loaded.csv");
    write_file(file, csv_text);
    return load_file(file);
}

int CorrectionsTest::load_records(const std::vector<csv_record>& list) { return load_text(csv_text_of(list)); }

std::vector<std::string> CorrectionsTest::mask_of_frame(int n) {
    host::Frame out = h().process(n);
    std::vector<std::string> rows;
    for (int y = 0; y < out.h; ++y) {
        std::string row;
        // The mask is read from the output's brightness, so it depends on the white and black
        // colours chosen in the setup.
        for (int x = 0; x < out.w; ++x) row += out.at(x, y).y > 2048 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::vector<correction_record> CorrectionsTest::records() {
    // The log pointer is null once the module has stopped.
    if (!correction_log) return {};
    return std::vector<correction_record>(correction_log, correction_log + corrections_state.correction_count);
}

bool file_exists(const std::string& file) { return fs::exists(file); }

std::string csv_text_of(const std::vector<csv_record>& list) {
    std::string text;
    char line[128];
    for (const csv_record& r : list) {
        snprintf(line, sizeof line, "%d, %d, %d, %d, %d\n", r.frame, r.duration, r.pen, r.x, r.y);
        text += line;
    }
    return text;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testing_support
