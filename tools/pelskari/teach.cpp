// pelskari teach IN: clicks on frames of IN, sent to the filter as the
// editor sends a user's clicks, and the tables (and corrections) saved
// through the filter's own buttons.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "frontend/errors.h"
#include "frontend/files.h"
#include "frontend/filter_setup.h"
#include "frontend/media.h"
#include "frontend/module_files.h"
#include "frontend/stopping.h"
#include "plugin/plugin.h"
#include "tools/pelskari/commands.h"
#include "tools/pelskari/teach_feedback.h"
#include "tools/pelskari/teach_frames.h"

namespace cli {

using frontend::EXIT_OK;
using frontend::FileId;
using frontend::FilterSetup;
using frontend::OutputsCommitted;
using frontend::add_file_id;
using frontend::add_temporary_file;
using frontend::apply_setting;
using frontend::fail;
using frontend::first_output_number;
using frontend::refuse_module_save;
using frontend::remove_temporary_file;
using frontend::same_output;
using frontend::save_corrections;
using frontend::save_tables;
using frontend::start_filter;
using frontend::stop_if_interrupted;
using frontend::system_error_text;
using frontend::usage_error;

namespace {

// The frames the steps show, each step's frame resolved: a point without a
// frame stays on the frame shown last (frame 0 at first).
std::set<int> frames_shown(std::vector<Step>& steps) {
    std::set<int> frames{0};
    int shown = 0;
    for (Step& s : steps) {
        if (!is_on_frame(s)) continue;
        if (s.frame < 0) s.frame = shown;
        shown = s.frame;
        frames.insert(shown);
    }
    return frames;
}

// The frames the report tells of and the previews show: those the steps
// are on (the frame shown last where none is), with the one shown last.
PreviewFrames frames_reported(const std::vector<Step>& steps, long first_number) {
    PreviewFrames p;
    p.first_number = first_number;
    for (const Step& s : steps)
        if (is_on_frame(s)) {
            p.frames.insert(s.frame);
            p.shown = s.frame;
        }
    if (p.frames.empty()) p.frames.insert(p.shown);
    return p;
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
// the filter's buttons allow, since it was read whole before. Saves of one
// kind at several steps each name their own file too.
void refuse_overlapping_saves(const CommandLine& cl, const std::vector<FileId>& in) {
    std::vector<const Step*> saves;
    for (const Step& s : cl.steps)
        if (is_save(s)) saves.push_back(&s);
    for (size_t i = 0; i < saves.size(); ++i)
        for (size_t j = i + 1; j < saves.size(); ++j) {
            const Step &a = *saves[i], &b = *saves[j];
            if (!same_output(a.file, b.file)) continue;
            if (a.kind != b.kind)
                usage_error("--save and --save-corrections both name " + b.file + "; give each its own file");
            usage_error(b.origin.substr(0, b.origin.find(' ')) + " names " + b.file +
                        " twice; each save (with what the steps before it taught) needs its own file");
        }
    std::vector<FileId> tables_side = in, corrections_side = in;
    add_file_id(cl.corrections, "the correction file", &tables_side);
    add_file_id(cl.tables, "the table file", &corrections_side);
    for (const Step* s : saves)
        if (s->kind == StepKind::save_tables) refuse_module_save(s->file, "table file", tables_side);
        else refuse_module_save(s->file, "correction file", corrections_side);
}

// Saves one after another in the command line are written together: all of
// them, or, stopped before, none.
size_t save_together(host::SimHost& h, const std::vector<Step>& steps, size_t first, int shown) {
    h.process(shown);  // the settings saved with the tables are those of the frame shown
    size_t end = first;
    {
        OutputsCommitted saving;
        for (; end < steps.size() && is_save(steps[end]); ++end)
            if (steps[end].kind == StepKind::save_tables) save_tables(h, steps[end].file);
            else save_corrections(h, steps[end].file);
    }
    stop_if_interrupted();  // a signal that came while saving acts now
    return end;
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

// Everything refused first, then the steps in order, each save where it
// stands, and last the report and the previews.
void teach(const CommandLine& cl, std::vector<Step>& steps, ShownFrames& frames) {
    const std::string& in = cl.operands[0];
    int count = frames.frame_count();
    for (const Step& s : steps)  // told before anything is done, where IN tells its length
        if (is_on_frame(s) && s.frame >= count) frame_past_the_end(s.origin, s.frame, in, count);
    refuse_overlapping_saves(cl, frames.files());
    std::vector<FileId> read_files = frames.files();
    add_file_id(cl.tables, "the table file", &read_files);
    add_file_id(cl.corrections, "the correction file", &read_files);
    PreviewFrames reported = frames_reported(steps, first_output_number(frames.first_number()));
    std::vector<std::string> saved;
    for (const Step& s : steps)
        if (is_save(s)) saved.push_back(s.file);
    check_previews(cl.previews, reported, read_files, saved);

    host::SimHost h;
    h.frame_source = [&frames](int n) { return frames.get(n); };
    h.source_frame_count = count;
    int shown = 0;
    frames.require(shown, in);  // loading files redraws the frame shown
    start_filter(h, FilterSetup{cl.tables, cl.corrections, {}}, in, frames.width(), frames.height());
    h.process(shown);
    std::string tables_saved;  // the last table file saved, while no later step changed the tables
    for (size_t i = 0; i < steps.size();) {
        stop_if_interrupted();
        const Step& s = steps[i];
        if (is_save(s)) {
            size_t end = save_together(h, steps, i, shown);
            for (; i < end; ++i)
                if (steps[i].kind == StepKind::save_tables) tables_saved = steps[i].file;
            continue;
        }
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
            if (s.kind == StepKind::click) tables_saved.clear();
            break;
        case StepKind::rect:
            check_point(s.origin, s.left, s.top, f);
            check_point(s.origin, s.right, s.bottom, f);
            drag_rectangle(h, s, shown);
            tables_saved.clear();
            break;
        default: break;
        }
        frames.rethrow_failure();
        ++i;
    }

    if (!tables_saved.empty()) {
        report_teaching(h, reported, tables_saved, cl.previews);
    } else {
        ScratchTableFile copy;  // the tables as taught were not kept: counted from a copy the filter saves
        save_tables(h, copy.path());
        report_teaching(h, reported, copy.path(), cl.previews);
    }
    frames.rethrow_failure();
}

}  // namespace

int run_teach(const CommandLine& cl) {
    if (cl.operands.size() != 1) usage_error("teach needs IN (see pelskari teach --help)");
    std::vector<Step> steps = cl.steps;
    if (std::none_of(steps.begin(), steps.end(), is_save))
        usage_error("teach needs --save TABLES.kari or --save-corrections FILE.csv to keep what it taught");
    std::set<int> needed = frames_shown(steps);
    ShownFrames frames(cl.operands[0], needed);
    try {
        teach(cl, steps, frames);
    } catch (const std::out_of_range&) {
        // the host found no frame where a frame of IN failed to come: that failure is what to tell
        stop_if_interrupted();
        frames.rethrow_failure();
        throw;
    }
    return EXIT_OK;
}

}  // namespace cli
