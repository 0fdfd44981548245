// The help texts.
#include "tools/pelskari/help_sections.h"
#include "tools/pelskari/options.h"

namespace cli {

// Shown for any command name without a branch of its own in usage_text(), the empty one included.
// The help topics listed here match the branches there: a new command needs its own text, a
// branch, a usage line and a place among the topics, or its help falls back to this page.
static const char kOverview[] =
    "usage: pelskari render IN OUT [options]\n"
    "       pelskari teach IN --click X,Y[,FRAME][,ctrl] ... --save TABLES.kari [options]\n"
    "       pelskari demo [DIR]\n"
    "       pelskari studio IN [--tables T.kari] [--corrections C.csv] [--port N] [--open]\n"
    "       pelskari join OUT PIECE... [--counts N,N,...] [--clip IN [--no-audio]]\n"
    "       pelskari info IN\n"
    "       pelskari help [render|teach|demo|studio|join|info]\n"
    "\n"
    "PelsKari keys out a background by its colours. teach makes a table file from\n"
    "clicks on a clip, render applies table and correction files to every frame,\n"
    "demo shows the whole way on a clip of its own, studio teaches and corrects\n"
    "in a browser page as in the editor.\n";

// Appended to every help page by usage_text(). The signal numbers follow from 128 + N: SIGINT is 2
// and gives 130, SIGTERM 15 gives 143, SIGHUP 1 gives 129, and 141 is 128 + 13 for SIGPIPE. In
// teach, two saves on one file, a point outside the frame and a frame past the end all go through
// usage_error(), while a scratch file that cannot be made goes through fail(); keep the wording in
// step with that split.
static const char kExitStatus[] =
    "Exit status: 0 done; 1 a failure while running (a file that cannot be read,\n"
    "written or replaced, a broken input, a file the filter refuses, an output on a\n"
    "file the command reads); 2 a command line that asks for what cannot be done\n"
    "(an unknown command, help topic, option or value, a missing operand, options\n"
    "that contradict each other, two outputs on one file, a point or frame the input\n"
    "does not have, an output name of no known kind); 128 + N when signal N stopped\n"
    "it (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP); 141 when the reader of standard\n"
    "output went away. Each error is one line on standard error; a file the filter\n"
    "refuses gets a second, the filter's words in English.\n";

// The text holds %04d and %% as the user should read them, and usage_text() does no formatting, so
// it has to be printed as plain characters; used as a printf format it would ask for arguments
// that are not there. On the numbering: an input sequence that starts at 0 gives frame 5 the
// number 5, while input that is no sequence starts at 1 and gives it 6. Numbered previews in teach
// add their first number to the frame in the same way.
static const char kRender[] =
    "usage: pelskari render IN OUT [options]\n"
    "\n"
    "Runs every frame of IN through the filter and writes OUT.\n"
    "IN and OUT are YUV4MPEG2 streams (a .y4m file, or - for a pipe), single PNG\n"
    "pictures or numbered PNG sequences such as frame%04d.png (%% for a percent\n"
    "sign). A sequence is read from the first of numbers 0..4 that exists while the\n"
    "numbers follow (a picture after a gap is refused); output sequences number\n"
    "frame 0 with the input sequence's first number, or 1, and frame n with that\n"
    "plus n. A PNG stream (ffmpeg's image2pipe, on - or a pipe) is read picture by\n"
    "picture. YUV4MPEG2: 8-bit 4:2:0 (C420, C420jpeg, C420paldv, C420mpeg2),\n"
    "4:2:2, 4:4:4 or mono.\n"
    "Any other file that FFmpeg's libraries open is read as video (MP4, MOV, MKV,\n"
    "WebM, AVI, MXF; H.264, HEVC, VP9, AV1, ProRes, FFV1, ...; 8 to 16 bits, with\n"
    "or without alpha, which is dropped). Its frames are numbered by presentation\n"
    "order from the first decoded frame, 0, on every path: reading in order,\n"
    "seeking to a click's frame or to chB's; with a variable frame rate too (the\n"
    "index, not the time). OUT named .mov, .webm, .mkv or .mp4 is written as video\n"
    "(see --codec) with IN's frame rate, timestamps, aspect, rotation and audio.\n"
    "OUT's name tells its kind (.y4m, .png, a sequence), also for a named pipe;\n"
    "a pipe or device of no such name (/dev/stdout) takes YUV4MPEG2, and - is\n"
    "standard output, which must not be a terminal. OUT is written beside its\n"
    "target and moved into place only when every frame is done: the file named is\n"
    "replaced, not written through, so other hard links to it keep the old\n"
    "contents; the new file keeps the old one's mode, owner and group (as far as\n"
    "the user may give them). A file the user could not write itself is refused,\n"
    "as is IN or a table or correction file read. A named pipe or a device as OUT\n"
    "is written directly. Ctrl-C or SIGTERM stop at once and leave the old OUT\n"
    "(exit 130, 143); the first failed write stops the render, a closed pipe\n"
    "quietly (141).\n"
    "\n";

// The leading newline parts this heading from conversion_help(), which comes before it. The output
// options are appended right after the colon, so the heading has to stay the last line here.
static const char kRenderOutput[] =
    "\n"
    "Output:\n";

// Ends with an empty line because frame_limit_help() is appended to it directly.
static const char kRenderEnd[] =
    "Progress goes to standard error when it is a terminal.\n"
    "\n";

// Ends on the line that introduces the steps, as their options are appended next. The order
// promised is kept by teach(), which walks the steps by index and applies a setting, click, stamp,
// rectangle or save where it stands.
static const char kTeach[] =
    "usage: pelskari teach IN [steps and settings] --save TABLES.kari\n"
    "\n"
    "Sends clicks on frames of IN to the filter as the editor sends a user's, then\n"
    "saves through the filter's save buttons, so the files load in the plug-in.\n"
    "Steps run in the order given:\n";

// With a click, a save to a.kari, a second click and a save to b.kari, the first file holds the
// first click and the second file both. Only saves directly next to each other count as one group:
// save_together() stops at the first step that is not a save, and a signal can act again from
// there. The last line introduces the options of the after-steps section, appended next.
static const char kTeachSaves[] =
    "A save is a step too: given more than once it writes each file with what was\n"
    "taught up to it, so put a save after the steps it should keep. Each save needs\n"
    "a file of its own; a stop (Ctrl-C) never comes between saves one after another.\n"
    "Like render's OUT a saved file is replaced (mode, owner and group kept), and\n"
    "one the user could not write is refused, before any step is done.\n"
    "After every step:\n";

// The checks come first because teach() calls refuse_overlapping_saves() and check_previews()
// before it starts the filter. The report covers frames of stamps as well as clicks, and where no
// step is on a frame it covers frame 0 alone. Colours are counted from the last table file saved,
// or from a scratch copy when a later click or rectangle changed the tables or none was saved.
static const char kTeachEnd[] =
    "Previews are checked with the saves, before any step: each writes files of its\n"
    "own. After the steps teach tells on standard error, for every frame clicked\n"
    "on, the share of pixels keyed (after clean-up and corrections), and how many\n"
    "colours each table holds. A table or correction file to load must be a regular\n"
    "file; a correction file of which the filter reads no correction is loaded\n"
    "with a warning.\n"
    "\n";

// usage_text() adds only the exit status to this page, so whatever a user needs to know about the
// command has to stand here.
static const char kDemo[] =
    "usage: pelskari demo [DIR]\n"
    "\n"
    "Makes a short clip of its own (a subject moving over an unevenly lit, noisy\n"
    "green background with another background colour in one corner), teaches the\n"
    "background with a few clicks and a rectangle for the corner, removes grain,\n"
    "rounds the edges, records two corrections and renders. Writes to DIR (default\n"
    "./pelskari-demo) PNG stills of the input, the mask and a composite, the clip\n"
    "as YUV4MPEG2, and the table and correction files, and prints what it wrote.\n";

// The memory figures hang together: 384 MiB is 402,653,184 bytes, which over 30 frames is about
// 13.4 million bytes each, or about 6.5 for every pixel of 1920x1080. A change of the limit or of
// the pixel size makes the frame count here wrong. The options follow the last line directly.
static const char kStudio[] =
    "usage: pelskari studio IN [--tables T.kari] [--corrections C.csv] [--port N] [--open]\n"
    "\n"
    "Serves the filter on a page of your browser, on this machine only, and prints\n"
    "the address to open (with its access token); --open opens it in the default\n"
    "browser. The page shows the frames of IN with the filter's output, its track\n"
    "bars, check boxes and buttons; clicks and drags on the frame reach the filter\n"
    "as the editor's mouse messages (Shift and Ctrl included), so picking, range\n"
    "setting and correction stamps work as in the plug-in, and U undoes a stamp.\n"
    "The file buttons ask for a path, relative to the folder the studio was started\n"
    "in. The page also shows the teach command that repeats the work. One page at\n"
    "a time; closing it or Ctrl-C (exit status 130) ends the studio.\n"
    "Frames of IN are read as they are shown and the latest kept, up to 384 MiB\n"
    "(30 frames of 1080p): stepping back is instant, and the studio stays under\n"
    "1 GB on a 1080p clip however long.\n";

// Ends on the Options heading because the join options are appended right after it. This branch
// leaves out settings_help(), unlike render, teach and studio, as the pieces are joined and not
// run through the filter.
static const char kJoin[] =
    "usage: pelskari join OUT PIECE... [--counts N,N,...] [--clip IN [--no-audio]]\n"
    "\n"
    "Joins the outputs of render --frames over consecutive ranges, in the order\n"
    "given, into OUT. YUV4MPEG2 (a .y4m file or - for standard output): the first\n"
    "piece's header, then every piece's frames, which equals the render of the\n"
    "whole range byte for byte. Video files (OUT and every piece .mov, .webm, .mkv\n"
    "or .mp4 alike): the pieces' packets are copied, nothing is encoded again, and\n"
    "their timestamps moved so that each piece starts where the one before ends.\n"
    "With an intra-only codec (ffv1, prores_ks) OUT holds the whole render's\n"
    "packets, so it decodes to the same frames (ProRes in MOV: the same file);\n"
    "with libx264 or libvpx-vp9 each piece starts on a key frame of its own, so\n"
    "OUT has the whole render's frames and timestamps, each within the codec's\n"
    "loss, not the same packets. A piece's own audio is left out (with a\n"
    "warning): render --frames cuts it to the piece's frames and encodes it anew,\n"
    "which joined is not the clip's audio. Name the clip with --clip and OUT is\n"
    "timed and has its audio as the whole render (--no-audio: without the audio;\n"
    "render the pieces with --no-audio to spare the time); a clip of variable\n"
    "frame rate needs it for the whole render's timestamps. A missing piece, one\n"
    "of another header, container, codec or codec settings, size, picture format\n"
    "or frame rate, and a short one (a truncated frame, no frames, fewer than its\n"
    "container tells, or with --counts fewer or more frames than given) are\n"
    "refused, and OUT is left as it was. PNG sequences need no join: render each\n"
    "range into the same pattern, numbered as in the whole clip.\n"
    "\n"
    "Options:\n";

// The key names are meant for scripts, so they are part of the command's interface and not just
// wording. The last frame is one less than the count: frames=250 means 0 to 249, which splits into
// 0 to 124 and 125 to 249.
static const char kInfo[] =
    "usage: pelskari info IN\n"
    "\n"
    "Prints what render reads of IN as KEY=VALUE lines, for scripts that split a\n"
    "clip into ranges (tools/distributed/render_ranges.py): width=, height= and\n"
    "frames=, the frames render numbers 0 to frames - 1. A file is not read\n"
    "through (a video file's packets are indexed, not decoded); a pipe is.\n";

const char* usage_text(const std::string& command) {
    // Static so that the returned pointer outlives the call. It holds until the next call, which
    // assigns the same string anew, so a caller that wants two pages at once has to copy the
    // first.
    static std::string text;
    if (command == "render")
        text = kRender + conversion_help() + kRenderOutput + options_help(OptionSection::output) + kRenderEnd + frame_limit_help() + "\n" + settings_help();
    else if (command == "teach")
        text = kTeach + options_help(OptionSection::steps) + kTeachSaves + options_help(OptionSection::after_steps) +
               kTeachEnd + pens_help() + "\n" + settings_help();
    else if (command == "demo") text = kDemo;
    else if (command == "join") text = kJoin + options_help(OptionSection::join);
    else if (command == "info") text = kInfo;
    else if (command == "studio") text = kStudio + options_help(OptionSection::studio) + "\n" + settings_help();
    else text = std::string(kOverview) + "\n" + settings_help();
    // Every branch above assigns text and none appends to it, so the exit status is added once to
    // a fresh page and does not pile up over calls. The std::string is needed because two
    // character arrays cannot be added.
    text += std::string("\n") + kExitStatus;
    return text.c_str();
}

}  // namespace cli
