// The command line's options: the filter's settings by index or by name, the
// files loaded through the filter's own buttons, and the clicks of teach.
#ifndef PELSKARI_TOOLS_OPTIONS_H
#define PELSKARI_TOOLS_OPTIONS_H

#include <string>
#include <vector>

#include "frontend/filter_setup.h"
#include "frontend/media.h"
#include "host/sim_host.h"
#include "tools/pelskari/teach_feedback.h"

namespace cli {

enum class StepKind { setting, click, rect, stamp, save_tables, save_corrections };

// One thing done to the filter, in command-line order: a setting (the
// fields of the setting it is, whose origin is the option as given, for the
// messages of every kind) or a click, rectangle, stamp or save.
struct Step : frontend::Setting {
    StepKind kind = StepKind::setting;
    // click and stamp: a point, a frame (-1 = the frame shown last), Ctrl held
    int x = 0, y = 0, frame = -1;
    bool ctrl = false;
    // rect
    int table = 0, left = 0, top = 0, right = 0, bottom = 0;
    // save_tables, save_corrections: the file, written with what the steps
    // before it taught
    std::string file;
};

// Whether the step is a point or a rectangle on a frame.
inline bool is_on_frame(const Step& s) {
    return s.kind == StepKind::click || s.kind == StepKind::rect || s.kind == StepKind::stamp;
}
inline bool is_save(const Step& s) { return s.kind == StepKind::save_tables || s.kind == StepKind::save_corrections; }

struct CommandLine {
    std::string command;  // render, teach, demo, studio, help
    std::vector<std::string> operands;
    std::vector<Step> steps;
    std::string tables, corrections;  // loaded before the steps
    std::vector<PreviewRequest> previews;  // teach
    frontend::OutputOptions output;
    int threads = 0;  // the host's threads; 0 = the machine's cores
    int jobs = 0;     // render's worker processes; 0 = chosen for the frames
    int first_frame = 0, last_frame = -1;  // render --frames A:B; -1 = to the end
    std::string join_counts;               // join --counts: each piece's frames
    std::string join_clip;                 // join --clip: the clip a video file takes its times and audio from
    int port = 0;               // studio: 0 = any free port
    bool open_browser = false;  // studio --open
    bool help = false;
};

// Fails with a usage error on anything it does not understand.
CommandLine parse_command_line(int argc, char** argv);

// The files to load and the settings among the steps: all there is to set
// up for render and the studio, whose steps are settings alone.
frontend::FilterSetup filter_setup(const CommandLine& cl);

const char* usage_text(const std::string& command);

}  // namespace cli

#endif
