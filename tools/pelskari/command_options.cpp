/*
 * Holds the table of command options and the functions that put their values into a CommandLine. A
 * row joins an option's name, the commands that take it, its help text and the function that gets
 * the row and the typed value. These functions check form and range and report bad input through
 * frontend::usage_error. Options whose order matters append to one list of steps; most others set
 * a field, where a repeated option replaces the earlier value. find_command_option finds the row,
 * and command_bit gives the flag to compare with its commands.
 */
#include "tools/pelskari/command_options.h"

#include "frontend/errors.h"
#include "plugin/plugin.h"
#include "tools/pelskari/option_values.h"
#include "tools/pelskari/options.h"

namespace cli {

using frontend::chroma_from_name;
using frontend::usage_error;

namespace {

// More threads than any machine of ours has cores buys nothing.
const int kMaxThreads = 256;
// The highest number a 16-bit TCP port can have.
const int kLastPort = 65535;
// Each worker holds a filter and frames of its own; more than this many never pays.
const int kMaxJobs = 256;

// X,Y[,FRAME][,ctrl]
Step parse_point(StepKind kind, const std::string& option, const std::string& text) {
    Step s;
    s.kind = kind;
    s.origin = option + " " + text;
    // For 10,20,5,ctrl the last word is taken off first, which leaves only numbers: two without a
    // frame, three with one. A ctrl anywhere else is read as a number.
    std::vector<std::string> parts = split(text, ',');
    if (!parts.empty() && parts.back() == "ctrl") {
        s.ctrl = true;
        parts.pop_back();
    }
    if (parts.size() < 2 || parts.size() > 3) usage_error(option + ": give X,Y[,FRAME][,ctrl], not '" + text + "'");
    s.x = int_value(option, parts[0]);
    s.y = int_value(option, parts[1]);
    // Without a third number the frame keeps the value a new Step has, so that the steps before
    // can decide it. A negative frame is refused here, while X and Y are passed on without a range
    // check.
    if (parts.size() == 3) {
        s.frame = int_value(option, parts[2]);
        if (s.frame < 0) usage_error(option + ": frame " + parts[2] + " does not exist");
    }
    return s;
}

// T,LEFT,TOP,RIGHT,BOTTOM
Step parse_rect(const std::string& option, const std::string& text) {
    Step s;
    s.kind = StepKind::rect;
    s.origin = option + " " + text;
    std::vector<std::string> parts = split(text, ',');
    // Exactly five parts are needed, because the position alone tells which edge a number is.
    if (parts.size() != 5) usage_error(option + ": give T,LEFT,TOP,RIGHT,BOTTOM, not '" + text + "'");
    s.table = int_value(option, parts[0]);
    s.left = int_value(option, parts[1]);
    s.top = int_value(option, parts[2]);
    s.right = int_value(option, parts[3]);
    s.bottom = int_value(option, parts[4]);
    // Table 0 is refused as well as numbers above LAST_TABLE. The edges are only read as numbers;
    // their order and their fit to the frame are not looked at here.
    if (s.table < 1 || s.table > LAST_TABLE)
        usage_error(option + ": table " + parts[0] + " has no rectangle (tables 1 to " + std::to_string(LAST_TABLE) + " do)");
    return s;
}

// N=V
Step parse_indexed(bool is_check, const std::string& option, const std::string& text) {
    // 3=40 gives index 3 and value 40, while 3=4=5 has three parts and is refused. Whether that
    // track bar or check box exists, and whether the value is in its range, is not tested here.
    std::vector<std::string> parts = split(text, '=');
    if (parts.size() != 2) usage_error(option + ": give N=V, not '" + text + "'");
    Step s;
    s.origin = option + " " + text;
    // The kind stays as a new Step has it; this flag alone tells a check box from a track bar.
    s.is_check = is_check;
    s.index = int_value(option, parts[0]);
    s.value = int_value(option, parts[1]);
    return s;
}

// Saving is a step like the others, so its place in the list decides what the file holds. In
// --click A --save F --click B the file F has what A taught and not what B did.
Step save_step(StepKind kind, const std::string& option, const std::string& file) {
    Step save;
    save.kind = kind;
    save.file = file_name_value(option, file);
    // Built from the name that file_name_value returned, so it has to come after that call.
    save.origin = option + " " + save.file;
    return save;
}

// Track bars and check boxes share the list of steps with clicks and stamps, which keeps the order
// they were typed in.
void set_track(CommandLine& cl, const CommandOption& o, const std::string& v) { cl.steps.push_back(parse_indexed(false, o.name, v)); }
void set_check(CommandLine& cl, const CommandOption& o, const std::string& v) { cl.steps.push_back(parse_indexed(true, o.name, v)); }
// One name is held, so a second --tables replaces the first; the file is not opened here.
void loaded_tables(CommandLine& cl, const CommandOption& o, const std::string& v) { cl.tables = file_name_value(o.name, v); }
void loaded_corrections(CommandLine& cl, const CommandOption& o, const std::string& v) {
    cl.corrections = file_name_value(o.name, v);
}

void chroma(CommandLine& cl, const CommandOption& o, const std::string& v) {
    if (!chroma_from_name(v, &cl.output.chroma))
        usage_error(std::string(o.name) + ": give 420, 422, 444 or mono, not '" + v + "'");
    // Records that the user chose a chroma, so that a choice can be told from the default.
    cl.output.set_chroma = true;
}
void alpha(CommandLine& cl, const CommandOption&, const std::string&) { cl.output.alpha = true; }
void threads(CommandLine& cl, const CommandOption& o, const std::string& v) {
    // The number is stored before it is checked, so cl must not be used further once a value has
    // been refused. The same holds for the jobs, quality, frames and port.
    cl.threads = int_value(o.name, v);
    if (cl.threads < 1 || cl.threads > kMaxThreads)
        usage_error(std::string(o.name) + ": give 1.." + std::to_string(kMaxThreads) + ", not " + std::to_string(cl.threads));
}

void codec(CommandLine& cl, const CommandOption& o, const std::string& v) {
    // Only an empty name is refused; whether FFmpeg has such an encoder is not tested here.
    if (v.empty()) usage_error(std::string(o.name) + ": give an encoder's name, such as prores_ks");
    cl.output.codec = v;
}
void quality(CommandLine& cl, const CommandOption& o, const std::string& v) {
    cl.output.quality = int_value(o.name, v);
    // Only negative values are refused, because the upper limit depends on the encoder: the help
    // gives 51 for libx264 and 63 for libvpx-vp9.
    if (cl.output.quality < 0) usage_error(std::string(o.name) + ": give 0 or more, not " + v);
}
void encoder_option(CommandLine& cl, const CommandOption& o, const std::string& v) {
    size_t eq = v.find('=');
    // Looks at the first equals sign only. An empty key is refused, but KEY= with nothing after it
    // passes, and so does a value with equals signs of its own. The whole text is kept, and
    // repeated options add up in the order given.
    if (eq == std::string::npos || eq == 0) usage_error(std::string(o.name) + ": give KEY=VALUE, not '" + v + "'");
    cl.output.encoder_options.push_back(v);
}
void no_audio(CommandLine& cl, const CommandOption&, const std::string&) { cl.output.no_audio = true; }

void jobs(CommandLine& cl, const CommandOption& o, const std::string& v) {
    cl.jobs = int_value(o.name, v);
    if (cl.jobs < 1 || cl.jobs > kMaxJobs)
        usage_error(std::string(o.name) + ": give 1.." + std::to_string(kMaxJobs) + ", not " + std::to_string(cl.jobs));
}
// A:B, A: or A (one frame)
void frames(CommandLine& cl, const CommandOption& o, const std::string& v) {
    std::vector<std::string> parts = split(v, ':');
    if (parts.empty() || parts.size() > 2 || parts[0].empty())
        usage_error(std::string(o.name) + ": give A:B, A: or A, not '" + v + "'");
    cl.first_frame = int_value(o.name, parts[0]);
    // 5:9 gives 5 and 9, 5: gives 5 and -1, where -1 means to the end, and 5 alone gives 5 and 5.
    // A missing first number, as in :9, was refused above.
    cl.last_frame = parts.size() == 1 ? cl.first_frame : parts[1].empty() ? -1 : int_value(o.name, parts[1]);
    // 9:5 fails because the end lies before the start. The last condition is for an end typed as a
    // negative number: 3:-1 would otherwise pass as the mark for "to the end".
    if (cl.first_frame < 0 || (cl.last_frame >= 0 && cl.last_frame < cl.first_frame) ||
        (parts.size() == 2 && !parts[1].empty() && cl.last_frame < 0))
        usage_error(std::string(o.name) + ": give frames A <= B from 0 on, not '" + v + "'");
    cl.output.last_frame = cl.last_frame;  // a video file's audio is cut there
}

// The counts stay as typed text here and are not split or checked, and the clip's name is likewise
// taken as it is.
void join_counts(CommandLine& cl, const CommandOption&, const std::string& v) { cl.join_counts = v; }
void join_clip(CommandLine& cl, const CommandOption&, const std::string& v) { cl.join_clip = v; }

// Clicks and stamps have the same form and differ only in the kind of step.
void click(CommandLine& cl, const CommandOption& o, const std::string& v) { cl.steps.push_back(parse_point(StepKind::click, o.name, v)); }
void rect(CommandLine& cl, const CommandOption& o, const std::string& v) { cl.steps.push_back(parse_rect(o.name, v)); }
void stamp(CommandLine& cl, const CommandOption& o, const std::string& v) { cl.steps.push_back(parse_point(StepKind::stamp, o.name, v)); }
void saved_tables(CommandLine& cl, const CommandOption& o, const std::string& v) {
    cl.steps.push_back(save_step(StepKind::save_tables, o.name, v));
}
void saved_corrections(CommandLine& cl, const CommandOption& o, const std::string& v) {
    cl.steps.push_back(save_step(StepKind::save_corrections, o.name, v));
}
// Previews have a list of their own because they are written after the steps. Both sorts share it,
// and the flag marks the matte.
void preview(CommandLine& cl, const CommandOption&, const std::string& v) { cl.previews.push_back(PreviewRequest{v, false}); }
void preview_matte(CommandLine& cl, const CommandOption&, const std::string& v) { cl.previews.push_back(PreviewRequest{v, true}); }

void port(CommandLine& cl, const CommandOption& o, const std::string& v) {
    cl.port = int_value(o.name, v);
    // Port 0 is refused; to get any free port, leave the option out.
    if (cl.port < 1 || cl.port > kLastPort)
        usage_error(std::string(o.name) + ": give a port from 1 to " + std::to_string(kLastPort));
}
void open_browser(CommandLine& cl, const CommandOption&, const std::string&) { cl.open_browser = true; }

// Has to stand before the table, whose --rect help uses it: objects in one file are initialised
// from top to bottom.
const std::string kTables = "1.." + std::to_string(LAST_TABLE);

}  // namespace

// A value form of "" marks an option without a value, and its function ignores the text it gets.
// Some help texts are put together from the limits above, so the table is filled while the program
// starts and must not be read by the initialisers of other files. Names have to be unique, since
// the search stops at the first match. An option for several commands joins their flags, as
// --no-audio does.
const CommandOption command_options[] = {
    {"--track", SETTING_COMMANDS, "N=V", OptionSection::settings, "set track bar N to V, within its range (the list below)",
     set_track},
    {"--check", SETTING_COMMANDS, "N=V", OptionSection::settings, "set check box N to 0 or 1 (the list below)", set_check},
    {"--tables", SETTING_COMMANDS, "FILE", OptionSection::settings, "load a table file through the filter's load button",
     loaded_tables},
    {"--corrections", SETTING_COMMANDS, "FILE", OptionSection::settings,
     "load a correction file through the filter's load button", loaded_corrections},

    {"--chroma", FOR_RENDER, "F", OptionSection::output,
     "YUV4MPEG2 output as 420, 422, 444 or mono (default: as the input, 444 from PNG)", chroma},
    {"--alpha", FOR_RENDER, "", OptionSection::output,
     "write the picture with the final mask as its alpha, keyed pixels transparent: RGBA PNG, or YUV4MPEG2 4:4:4 "
     "with alpha (C444alpha, ffmpeg's yuva444p); the mask type and colours do not apply",
     alpha},
    {"--threads", FOR_RENDER, "N", OptionSection::output,
     "the editor's threads the filter and the conversions run on (1.." + std::to_string(kMaxThreads) +
         "; default: the machine's cores)",
     threads},
    {"--jobs", FOR_RENDER, "N", OptionSection::output,
     "worker processes, each with a filter of its own, processing frames side by side (1.." +
         std::to_string(kMaxJobs) +
         "; default: 1 for frames under 480x270, else the cores shared out 2 of the editor's threads a worker, 3 "
         "above 1080p (or --threads), at most 4 workers into a video file, fewer where memory is short). The "
         "render's own process reads and writes the frames as the files hold them; each worker converts them "
         "and holds about 4 frames of 6 bytes a pixel, the frames as read and as written, and 48 MiB more: ~110 "
         "MiB at 1080p (~310 into a video file), ~310 MiB at 3840x2160; the render's own process ~170 and ~370 "
         "MiB (with a video file's codecs ~1.5 GiB at 1080p), and up to 256 MiB more (16 frames a worker at "
         "most) of frames done while a slow frame holds back their writing. The output is the same byte for byte",
     jobs},
    {"--frames", FOR_RENDER, "A:B", OptionSection::output,
     "render only frames A to B (A: to the end, A alone: one frame), numbered as in the whole clip (corrections, "
     "chB and an output sequence's numbers keep their meaning); a video file and a YUV4MPEG2 file are read from "
     "frame A on, a pipe is read through; a video file written holds those frames' timestamps and the audio "
     "of their time, cut and encoded anew; pieces of consecutive ranges joined (pelskari join) equal the whole "
     "render",
     frames},
    {"--codec", FOR_RENDER, "NAME", OptionSection::output,
     "a video file's encoder by FFmpeg's name (default by OUT's extension: .mov prores_ks, ProRes 4444; .webm "
     "libvpx-vp9; .mkv ffv1, lossless; .mp4 libx264, which holds no alpha); each takes --alpha but libx264",
     codec},
    {"--quality", FOR_RENDER, "Q", OptionSection::output,
     "the encoder's quality, lower is better: libx264 crf 0..51, libvpx-vp9 crf 0..63 (default 31), prores_ks "
     "qscale 1..64 (default: the profile's rate); ffv1 is lossless (default: as frontend/av/encoder_settings.h)",
     quality},
    {"--encoder-option", FOR_RENDER, "KEY=VALUE", OptionSection::output,
     "an option of the encoder, else of the container, passed as it is (repeatable), such as preset=slow", encoder_option},
    {"--no-audio", FOR_RENDER | FOR_JOIN, "", OptionSection::output,
     "leave the input's audio out of a video file (by default it is copied where the container takes its codec, "
     "else re-encoded to the container's own or dropped with a warning)",
     no_audio},

    {"--click", FOR_TEACH, "X,Y[,FRAME][,ctrl]", OptionSection::steps,
     "pick the colours under the pen at X,Y on FRAME (default: the frame of the step before, at first 0); with "
     "ctrl the same colours are removed",
     click},
    {"--rect", FOR_TEACH, "T,LEFT,TOP,RIGHT,BOTTOM", OptionSection::steps,
     "enable table T (" + kTables + ") and set its rectangle; clicks inside it then teach table T", rect},
    {"--stamp", FOR_TEACH, "X,Y[,FRAME][,ctrl]", OptionSection::steps,
     "record a correction stamp: pen 1 fills the kept region under X,Y, pens 2..5 key a patch, ctrl keeps it", stamp},
    {"--save", FOR_TEACH, "FILE", OptionSection::steps, "save the tables (binary .kari) as the steps before it taught them",
     saved_tables},
    {"--save-corrections", FOR_TEACH, "FILE", OptionSection::steps, "save the correction stamps (.csv) the same way",
     saved_corrections},
    {"--preview", FOR_TEACH, "FILE.png", OptionSection::after_steps,
     "write the frame shown last as the filter shows it with the keyed area tinted toward mask colour 1; with %d "
     "in the name every frame clicked on, numbered as render numbers an output sequence (frame 0 as the input "
     "sequence's first number, or 1)",
     preview},
    {"--preview-matte", FOR_TEACH, "FILE.png", OptionSection::after_steps,
     "the same as the matte (keyed black, kept white)", preview_matte},

    {"--counts", FOR_JOIN, "N,N,...", OptionSection::join,
     "the frames each piece must hold, in the order of the pieces (a short piece is refused either way)",
     join_counts},
    {"--clip", FOR_JOIN, "IN", OptionSection::join,
     "video files: the clip the pieces were rendered from; OUT takes its first frame's time, each frame's time "
     "where they are not evenly spaced, and its audio (copied, or re-encoded to the container's own codec; not "
     "with --no-audio), as one render of it",
     join_clip},

    {"--port", FOR_STUDIO, "N", OptionSection::studio,
     "listen on port N of 127.0.0.1 (default: any free port)", port},
    {"--open", FOR_STUDIO, "", OptionSection::studio, "open the address in the default browser", open_browser},
};
// Taken from the array itself, so a new row is counted without a change here. It has to be worked
// out where the rows are, as sizeof needs the full array.
const size_t command_option_count = sizeof command_options / sizeof command_options[0];

// An unknown command gives 0, which has no bit in common with any option's commands. The
// comparison is exact, so upper case is not accepted.
unsigned command_bit(const std::string& command) {
    if (command == "render") return FOR_RENDER;
    if (command == "teach") return FOR_TEACH;
    if (command == "studio") return FOR_STUDIO;
    if (command == "join") return FOR_JOIN;
    return 0;
}

// The name must match in full with its dashes: --track is found, but --tra and --track=3 are not.
// Callers have to handle null for an unknown name; a row that is found stays valid for the whole
// run.
const CommandOption* find_command_option(const std::string& name) {
    for (size_t k = 0; k < command_option_count; ++k)
        if (name == command_options[k].name) return &command_options[k];
    return nullptr;
}

}  // namespace cli
