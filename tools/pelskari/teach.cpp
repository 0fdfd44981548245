// pelskari teach IN: clicks on frames of IN, sent to the filter as the
// editor sends a user's clicks, and the tables (and corrections) saved
// through the filter's own buttons.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "plugin/plugin.h"
#include "tools/pelskari/cli_error.h"
#include "tools/pelskari/files.h"
#include "tools/pelskari/commands.h"
#include "tools/pelskari/media.h"
#include "tools/pelskari/module_files.h"
#include "tools/pelskari/stopping.h"
#include "tools/pelskari/teach_feedback.h"
#include "tools/pelskari/teach_frames.h"

namespace cli {

namespace {

// The frames the steps show, each step's frame resolved: a point without a
// frame stays on the frame shown last (frame 0 at first).
std::set<int> frames_shown(std::vector<Step>& steps) {
    std::set<int> frames{0};
    int shown = 0;
    for (Step& s : steps) {
        if (s.kind == StepKind::setting) continue;
        if (s.frame < 0) s.frame = shown;
        shown = s.frame;
        frames.insert(shown);
    }
    return frames;
}

void check_point(const std::string& origin, int x, int y, const host::Frame& f) {
    if (x < 0 || y < 0 || x >= f.w || y >= f.h)
        usage_error(origin + ": " + std::to_string(x) + "," + std::to_string(y) + " lies outside the " +
                    std::to_string(f.w) + "x" + std::to_string(f.h) + " frame");
}

void set_mode(host::SimHost& h, int mode_check) {
    for (int c : {CHECK_PICK_MODE, CHECK_RECORD_MODE, CHECK_RANGE_MODE}) h.set_check(c, c == mode_check);
}

void click(host::SimHost& h, const Step& s, int mode_check) {
    set_mode(h, mode_check);
    h.process(s.frame);  // the editor shows the frame before the user clicks on it
    int flags = MOUSE_FLAG_LBUTTON | (s.ctrl ? MOUSE_FLAG_CONTROL : 0);
    int taken = h.mouse_down(s.x, s.y, flags);
    set_mode(h, -1);
    if (!taken) fail(s.origin + ": the filter did not take the click");
}

void drag_rectangle(host::SimHost& h, const Step& s, int frame) {
    h.set_check(CHECK_TABLE1 + s.table - 1, 1);
    h.set_track(TRACK_TABLE_NO, s.table);
    set_mode(h, CHECK_RANGE_MODE);
    h.process(frame);  // the redraw after ticking the boxes: the table counts as enabled from here on
    // Each press moves one corner and keeps the opposite one, so from any old
    // rectangle the top-left corner goes down once more after the bottom-right.
    int left = std::min(s.left, s.right), right = std::max(s.left, s.right);
    int top = std::min(s.top, s.bottom), bottom = std::max(s.top, s.bottom);
    bool taken = h.mouse_down(left, top, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT) &&
                 h.mouse_down(right, bottom, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL) &&
                 h.mouse_down(left, top, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT);
    set_mode(h, -1);
    h.process(frame);
    if (!taken) fail(s.origin + ": the filter did not take the rectangle");
}

// Each save lands on a file of its own that the command does not read; a
// table (or correction) file may be saved over the one loaded with it, as
// the filter's buttons allow, since it was read whole before.
void refuse_overlapping_saves(const CommandLine& cl, const std::vector<FileId>& in) {
    if (!cl.save_tables.empty() && !cl.save_corrections.empty() && same_output(cl.save_tables, cl.save_corrections))
        usage_error("--save and --save-corrections both name " + cl.save_corrections + "; give each its own file");
    std::vector<FileId> tables_side = in, corrections_side = in;
    add_file_id(cl.corrections, "the correction file", &tables_side);
    add_file_id(cl.tables, "the table file", &corrections_side);
    if (!cl.save_tables.empty()) refuse_module_save(cl.save_tables, "table file", tables_side);
    if (!cl.save_corrections.empty()) refuse_module_save(cl.save_corrections, "correction file", corrections_side);
}

// A scratch table file, removed when it goes or when a signal ends the program.
class ScratchTableFile {
public:
    ScratchTableFile() {
        const char* tmp = getenv("TMPDIR");
        std::string dir = tmp && *tmp ? tmp : "/tmp";
        path_ = dir + "/pelskari-tables-XXXXXX.kari";
        int fd = mkstemps(&path_[0], 5);
        if (fd < 0) fail("cannot make a scratch file in " + dir + ": " + system_error_text());
        close(fd);
        add_temporary_file(path_);
    }
    ~ScratchTableFile() {
        unlink(path_.c_str());
        remove_temporary_file(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int run_teach(const CommandLine& cl) {
    if (cl.operands.size() != 1) usage_error("teach needs IN (see pelskari teach --help)");
    if (cl.save_tables.empty() && cl.save_corrections.empty())
        usage_error("teach needs --save TABLES.kari or --save-corrections FILE.csv to keep what it taught");
    const std::string& in = cl.operands[0];
    std::vector<Step> steps = cl.steps;
    std::set<int> needed = frames_shown(steps);
    ShownFrames frames(in, needed);
    int count = frames.frame_count();
    for (const Step& s : steps)  // told before anything is done, where IN tells its length
        if (s.kind != StepKind::setting && s.frame >= count) frame_past_the_end(s.origin, s.frame, in, count);
    refuse_overlapping_saves(cl, frames.files());
    std::vector<FileId> read_files = frames.files();
    add_file_id(cl.tables, "the table file", &read_files);
    add_file_id(cl.corrections, "the correction file", &read_files);
    for (const PreviewRequest& p : cl.previews) check_preview(p, read_files, {cl.save_tables, cl.save_corrections});

    host::SimHost h;
    h.frame_source = [&frames](int n) { return frames.get(n); };
    h.source_frame_count = count;
    int shown = 0;
    frames.require(shown, in);  // loading files redraws the frame shown
    start_filter(h, cl, in, frames.width(), frames.height());
    h.process(shown);
    for (const Step& s : steps) {
        stop_if_interrupted();
        const host::Frame& f = frames.require(s.kind == StepKind::setting || s.kind == StepKind::rect ? shown : s.frame,
                                              s.origin);
        switch (s.kind) {
        case StepKind::setting:
            apply_setting(h, s);
            h.process(shown);
            break;
        case StepKind::click:
        case StepKind::stamp:
            check_point(s.origin, s.x, s.y, f);
            click(h, s, s.kind == StepKind::click ? CHECK_PICK_MODE : CHECK_RECORD_MODE);
            shown = s.frame;
            break;
        case StepKind::rect:
            check_point(s.origin, s.left, s.top, f);
            check_point(s.origin, s.right, s.bottom, f);
            drag_rectangle(h, s, shown);
            break;
        }
        frames.rethrow_failure();
    }
    h.process(shown);  // the settings saved with the tables are those of the frame shown last
    OutputsCommitted saving;  // both files or, stopped before, neither
    if (!cl.save_tables.empty()) save_tables(h, cl.save_tables);
    if (!cl.save_corrections.empty()) save_corrections(h, cl.save_corrections);

    std::set<int> clicked;
    for (const Step& s : steps)
        if (s.kind != StepKind::setting) clicked.insert(s.frame);
    if (clicked.empty()) clicked.insert(shown);
    if (!cl.save_tables.empty()) {
        report_teaching(h, clicked, shown, cl.save_tables, cl.previews);
    } else {
        ScratchTableFile copy;  // the tables were not kept: counted from a copy the filter saves
        save_tables(h, copy.path());
        report_teaching(h, clicked, shown, copy.path(), cl.previews);
    }
    frames.rethrow_failure();
    return EXIT_OK;
}

}  // namespace cli
