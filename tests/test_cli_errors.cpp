// Bad input to `pelskari`: one line on standard error, a nonzero exit, and
// no output file, not even a partial one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/png_io.h"
#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

// Joins the header and the given number of frames, each a FRAME line and frame_bytes samples of
// one value, 40 + k for frame k. The caller must give the size that fits the header: 4x2 in C444
// has three full planes, so 4 * 2 * 3 = 24 bytes.
std::string frames_of(const std::string& header, size_t frame_bytes, int frames) {
    std::string s = header;
    for (int k = 0; k < frames; ++k) s += "FRAME\n" + std::string(frame_bytes, (char)(40 + k));
    return s;
}

// Gives the bytes of a valid grey PNG of the wanted size, by writing it to a temporary file and
// reading that back. Cases can then cut the string short or put it under another file name.
std::string png_bytes(int w, int h) {
    frontend::RgbImage img;
    img.w = w;
    img.h = h;
    img.rgb.assign((size_t)w * h * 3, 90);
    FILE* f = tmpfile();
    frontend::write_png(f, "picture", img);
    // The position after writing is the length of the picture, so it has to be taken before the
    // rewind.
    std::string bytes((size_t)ftell(f), '\0');
    rewind(f);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_EQ(fread(&bytes[0], 1, bytes.size(), f), bytes.size());
    fclose(f);
    return bytes;
}

// One run of the program: the files it finds, its arguments, and how it must fail. The members are
// filled in this order by the braces in the table, so a new one belongs at the end, with a
// default, if the present rows are to stay valid.
struct BadCase {
    // Shown in the trace of a failure, but also read by the loop: a text holding "directory named
    // like" makes it create a directory f1.png for that case.
    const char* what;
    // Names are relative to the test's directory. The loop writes these files before the run and
    // removes them after it.
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    // Starts with the subcommand; the program's own name is not among them.
    std::vector<std::string> args;
    // In the table, 2 goes with a command line refused as given, such as --grain 5000 or a click
    // outside the frame, and 1 with, for example, an input that is missing, cut short or too
    // large.
    int exit_code;
    const char* message;  // part of the one line on standard error
    // Last and defaulted, so only the cases that read from "-" and need bytes there have to give
    // it.
    std::string input = "";  // standard input
};

class CliErrors : public CliTest {};

}  // namespace

TEST_F(CliErrors, EachBadInputHasItsMessageAndLeavesNoOutput) {
    // 81 bytes: a header of 21 and two frames of 6 + 24. Text appended to it is therefore read as
    // frame 2, counting from 0. The case that drops the last 21 bytes keeps 60, which is the
    // header, all of frame 0, and FRAME with 3 samples of frame 1: hence "3 of 24".
    const std::string good = frames_of("YUV4MPEG2 W4 H2 C444\n", 24, 2);
    // 6x4, so that the 4x4 picture in the sequence case differs from it in width alone.
    const std::string png = png_bytes(6, 4);
    // Messages are matched as parts, so a row gives only the words that tell its error from
    // others. In the size cases the side over the limit becomes 8192 and the other is -2, which
    // lets ffmpeg derive it as an even number: 8200x16 asks for scale=8192:-2, and 16x8193 for
    // scale=-2:8192. A doubled backslash in a message stands for one printed backslash: the
    // control byte must appear escaped, not raw.
    const std::vector<BadCase> cases = {
        {"no operands", {}, {"render"}, 2, "render needs IN and OUT"},
        {"unknown command", {}, {"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {"unknown help topic", {}, {"help", "frob"}, 2, "no help on 'frob': pelskari help render, teach, demo, studio, join or info"},
        {"help on two topics", {}, {"help", "render", "teach"}, 2, "help takes one topic, not 'teach'"},
        {"a line end in IN's name", {}, {"render", "no\nsuch.y4m", "out.y4m"}, 1,
         "cannot read no\\nsuch.y4m: No such file"},
        {"a line end in OUT's name", {{"in.y4m", good}}, {"render", "in.y4m", "two\nlines.y4m"}, 1,
         "the file name two\\nlines.y4m holds a control byte"},
        {"a line end in a preview's name", {{"in.y4m", good}},
         {"teach", "in.y4m", "--click", "1,1", "--save", "t.kari", "--preview", "a\nb.png"}, 1,
         "the file name a\\nb.png holds a control byte"},
        {"a line end in a table file's name", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--tables", "x\ny"}, 1,
         "cannot read the table file x\\ny: No such file"},
        {"unknown option", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--bogus"}, 2, "unknown option --bogus"},
        {"teach option in render", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--click", "1,1"}, 2,
         "unknown option --click"},
        {"no value", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--grain"}, 2, "--grain needs a value"},
        {"not a number", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--grain", "1x"}, 2,
         "'1x' is not a whole number"},
        {"out of range", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--grain", "5000"}, 2,
         "5000 is outside 1..999"},
        {"no such track", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--track", "11=1"}, 2,
         "there is no track bar 11"},
        {"check not 0 or 1", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--check", "3=2"}, 2,
         "a check box is 0 or 1"},
        {"malformed N=V", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--track", "6"}, 2, "give N=V"},
        {"no such table", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--table", "8"}, 2, "table 8"},
        {"no such colour", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--mask-color1", "purple"}, 2,
         "'purple' is no colour"},
        {"no threads", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--threads", "0"}, 2,
         "--threads: give 1..256, not 0"},
        {"bad chroma option", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--chroma", "411"}, 2,
         "--chroma: give 420"},
        {"alpha in 4:2:0", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--alpha", "--chroma", "420"}, 2,
         "--chroma can only be 444 with it"},
        {"alpha of the chB frame alone", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--alpha", "--chb-only"}, 2,
         "--alpha needs the mask, which --chb-only does not show"},
        {"alpha of the ranges", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--show-ranges", "--alpha"}, 2,
         "--alpha needs the mask, which --show-ranges does not show"},
        {"alpha with a value", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--alpha=1"}, 2, "--alpha takes no value"},
        {"unknown output kind", {{"in.y4m", good}}, {"render", "in.y4m", "out.avi"}, 2, "cannot tell what kind of output"},
        {"bad sequence name", {{"in.y4m", good}}, {"render", "in.y4m", "f%s.png"}, 2, "bad picture sequence name"},
        {"missing input", {}, {"render", "nothere.y4m", "out.y4m"}, 1, "cannot read nothere.y4m: No such file"},
        {"empty input", {{"in.y4m", ""}}, {"render", "in.y4m", "out.y4m"}, 1, "in.y4m is empty"},
        {"neither y4m nor png", {{"in.y4m", "hello, world\n"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "neither a YUV4MPEG2 stream nor a PNG picture"},
        {"header without width", {{"in.y4m", "YUV4MPEG2 H4 C444\n"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "malformed YUV4MPEG2 header: no width"},
        {"bad width", {{"in.y4m", "YUV4MPEG2 W-4 H4\n"}}, {"render", "in.y4m", "out.y4m"}, 1, "bad width W-4"},
        {"header cut short", {{"in.y4m", "YUV4MPEG2 W4 H4"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "truncated YUV4MPEG2 header"},
        {"header too long", {{"in.y4m", "YUV4MPEG2 W4 H4 X" + std::string(5000, 'a')}}, {"render", "in.y4m", "out.y4m"},
         1, "header line is too long"},
        {"chroma 4:1:1", {{"in.y4m", "YUV4MPEG2 W4 H4 C411\n"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "unsupported chroma format C411"},
        {"10-bit", {{"in.y4m", "YUV4MPEG2 W4 H4 C420p10\n"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "unsupported chroma format C420p10"},
        {"too wide", {{"in.y4m", "YUV4MPEG2 W8200 H16 C444\n"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "8200x16 is larger than the filter's limit of 8192x8192; scale it down first: "
         "ffmpeg -i in.y4m -vf scale=8192:-2 -f yuv4mpegpipe - | pelskari render - OUT ..."},
        {"too tall on a pipe", {}, {"render", "-", "out.y4m"}, 1,
         "standard input: a frame of 16x8193 is larger than the filter's limit of 8192x8192; scale it down first: "
         "ffmpeg -i IN -vf scale=-2:8192 -f yuv4mpegpipe -",
         "YUV4MPEG2 W16 H8193 C444\n"},
        {"no frames", {{"in.y4m", "YUV4MPEG2 W4 H2 C444\n"}}, {"render", "in.y4m", "out.y4m"}, 1, "holds no frames"},
        {"no FRAME marker", {{"in.y4m", good + "FRAMX\n"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "frame 2: malformed YUV4MPEG2 stream: no FRAME marker"},
        {"truncated last frame", {{"in.y4m", good + "FRAME\n" + std::string(10, 'x')}}, {"render", "in.y4m", "out.y4m"},
         1, "frame 2 is truncated: 10 of 24 bytes"},
        {"empty pipe", {}, {"render", "-", "out.y4m"}, 1, "standard input is empty"},
        {"truncated from a pipe", {}, {"render", "-", "out.y4m"}, 1, "standard input: frame 1 is truncated: 3 of 24",
         good.substr(0, good.size() - 21)},
        {"broken png", {{"in.png", png.substr(0, 8) + "garbage"}}, {"render", "in.png", "out.png"}, 1, "cannot read in.png"},
        {"png cut short", {{"in.png", png.substr(0, png.size() - 20)}}, {"render", "in.png", "out.png"}, 1,
         "broken PNG picture"},
        {"png too large", {{"in.png", png_bytes(8193, 1)}}, {"render", "in.png", "out.png"}, 1,
         "8193x1 is larger than the filter's limit"},
        {"png too large, named with a blank", {{"big one.png", png_bytes(20, 8200)}}, {"render", "big one.png", "o.png"},
         1, "20x8200 is larger than the filter's limit of 8192x8192; scale it down first: "
            "ffmpeg -i 'big one.png' -vf scale=-2:8192 "},
        {"sequence of two sizes", {{"f0.png", png}, {"f1.png", png_bytes(4, 4)}}, {"render", "f%d.png", "o%d.png"}, 1,
         "f1.png is 4x4, unlike the first picture's 6x4"},
        {"missing table file", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--tables", "no.kari"}, 1,
         "cannot read the table file no.kari: No such file"},
        {"missing correction file", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--corrections", "no.csv"}, 1,
         "cannot read the correction file no.csv: No such file"},
        {"output is the input", {{"in.y4m", good}}, {"render", "in.y4m", "in.y4m"}, 1, "in.y4m is the input itself"},
        {"teach without input", {}, {"teach"}, 2, "teach needs IN"},
        {"teach keeps nothing", {{"in.y4m", good}}, {"teach", "in.y4m", "--click", "1,1"}, 2, "teach needs --save"},
        {"click outside", {{"in.y4m", good}}, {"teach", "in.y4m", "--click", "4,1", "--save", "t.kari"}, 2,
         "--click 4,1: 4,1 lies outside the 4x2 frame"},
        {"click past the end", {{"in.y4m", good}}, {"teach", "in.y4m", "--click", "1,1,2", "--save", "t.kari"}, 2,
         "frame 2 lies past the end of in.y4m (2 frames)"},
        {"malformed click", {{"in.y4m", good}}, {"teach", "in.y4m", "--click", "1", "--save", "t.kari"}, 2,
         "give X,Y[,FRAME][,ctrl]"},
        {"malformed rectangle", {{"in.y4m", good}}, {"teach", "in.y4m", "--rect", "1,0,0,3", "--save", "t.kari"}, 2,
         "give T,LEFT,TOP,RIGHT,BOTTOM"},
        {"rectangle of table 0", {{"in.y4m", good}}, {"teach", "in.y4m", "--rect", "0,0,0,3,1", "--save", "t.kari"}, 2,
         "table 0 has no rectangle"},
        {"rectangle outside", {{"in.y4m", good}}, {"teach", "in.y4m", "--rect", "1,0,0,3,2", "--save", "t.kari"}, 2,
         "3,2 lies outside the 4x2 frame"},
        {"tables saved over the input", {{"in.y4m", good}}, {"teach", "in.y4m", "--click", "1,1", "--save", "in.y4m"}, 1,
         "in.y4m is the input itself"},
        {"render option in teach", {{"in.y4m", good}}, {"teach", "in.y4m", "--chroma", "420"}, 2,
         "unknown option --chroma for teach"},
        {"preview not a picture", {{"in.y4m", good}}, {"teach", "in.y4m", "--click", "1,1", "--save", "t.kari", "--preview", "p.jpg"},
         2, "--preview p.jpg: name a .png picture"},
        {"preview over the saved tables", {{"in.y4m", good}},
         {"teach", "in.y4m", "--click", "1,1", "--save", "t.png", "--preview", "t.png"}, 2,
         "--preview and a save both name t.png"},
        {"demo with two directories", {}, {"demo", "a", "b"}, 2, "demo takes at most one directory"},
        {"header ending in CR LF", {{"in.y4m", "YUV4MPEG2 W4 H2 C444\r\n" + good.substr(22)}},
         {"render", "in.y4m", "out.y4m"}, 1, "in.y4m: malformed YUV4MPEG2 header: its line ends in CR LF"},
        {"NUL inside a field", {{"in.y4m", std::string("YUV4MPEG2 W4\0 H2 C444\n", 23) + good.substr(22)}},
         {"render", "in.y4m", "out.y4m"}, 1, "bad width W4\\x00"},
        {"control bytes shown escaped", {{"in.y4m", "YUV4MPEG2 W4 H2 C44\r4\x1b[2K\n"}},
         {"render", "in.y4m", "out.y4m"}, 1, "unsupported chroma format C44\\r4\\x1b[2K"},
        {"two widths", {{"in.y4m", "YUV4MPEG2 W64 W4 H2 C444\n" + good.substr(22)}}, {"render", "in.y4m", "out.y4m"},
         1, "malformed YUV4MPEG2 header: two W fields (W64 and W4)"},
        {"two chroma tags", {{"in.y4m", "YUV4MPEG2 W4 H2 C444 C444\n" + good.substr(22)}},
         {"render", "in.y4m", "out.y4m"}, 1, "two C fields (C444 and C444)"},
        {"samples without a FRAME line", {{"in.y4m", "YUV4MPEG2 W4 H2 C444\n" + std::string(48, '\x10')}},
         {"render", "in.y4m", "out.y4m"}, 1, "in.y4m: frame 0: malformed YUV4MPEG2 stream: no FRAME marker"},
        {"samples with a newline and no FRAME line",
         {{"in.y4m", good + std::string(10, 'F') + "\n" + std::string(30, '\x10')}}, {"render", "in.y4m", "out.y4m"}, 1,
         "in.y4m: frame 2: malformed YUV4MPEG2 stream: no FRAME marker"},
        {"a FRAME line of 10 kB", {{"in.y4m", good + "FRAME " + std::string(10000, 'X') + "\n" + std::string(24, 'x')}},
         {"render", "in.y4m", "out.y4m"}, 1, "in.y4m: frame 2: malformed YUV4MPEG2 stream: its FRAME line is too long"},
        {"FRAME marker cut short", {{"in.y4m", good + "FRA"}}, {"render", "in.y4m", "out.y4m"}, 1,
         "in.y4m: frame 2 is truncated"},
        {"a directory named like a sequence frame", {{"f0.png", png}}, {"render", "f%d.png", "o%d.png"}, 1,
         "cannot read f1.png: it is a directory"},
        {"empty table file name", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--tables", ""}, 2,
         "--tables needs a file name, not an empty one"},
        {"empty correction file name", {{"in.y4m", good}}, {"render", "in.y4m", "out.y4m", "--corrections="}, 2,
         "--corrections needs a file name"},
        {"empty save name", {{"in.y4m", good}}, {"teach", "in.y4m", "--click", "1,1", "--save", ""}, 2,
         "--save needs a file name"},
    };
    // The cases run one after another in the same directory, so each has to leave it as it found
    // it.
    for (const BadCase& c : cases) {
        // The trace lasts for one turn of the loop and names the case in the failures reported
        // during it.
        SCOPED_TRACE(c.what);
        for (const auto& f : c.files) write_file(path(f.first), f.second);
        // The files member can only describe regular files, so the one case that needs a directory
        // is picked out by its text.
        bool directory_frame = std::string(c.what).find("directory named like") != std::string::npos;
        if (directory_frame) {
            // This works only if f1.png is gone by now: the earlier case of two picture sizes
            // writes a file of that name, and mkdir would fail on it.
            ASSERT_EQ(mkdir(path("f1.png").c_str(), 0777), 0);
        }
        // Taken after the inputs are in place, so whatever differs after the run was added or
        // removed by the program.
        std::vector<std::string> before = list_dir(dir);
        Outcome r = run(c.args, c.input);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one line end. This also holds the cases with a line end in a file name to their
        // escaping: a raw one in the message would make the count 2.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The 10 characters are the program's name, the colon and the blank, and they must open
        // the output.
        EXPECT_EQ(r.err.compare(0, 10, "pelskari: "), 0) << r.err;
        EXPECT_EQ(list_dir(dir), before);  // no output, no partial file
        // Without this a later case would start with files it does not list.
        for (const auto& f : c.files) unlink(path(f.first).c_str());
        if (directory_frame) rmdir(path("f1.png").c_str());
    }
}

// A closed standard input or output is said to be closed, not taken for an
// empty stream or for the input.
TEST_F(CliErrors, ClosedStandardStreamsAreNamed) {
    write_file(path("in.y4m"), frames_of("YUV4MPEG2 W4 H2 C444\n", 24, 1));
    // closed is the descriptor the child shuts before it starts the program: 0 for standard input,
    // 1 for standard output.
    struct Case {
        int closed;
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {1, {"render", "in.y4m", "-"}, "pelskari: standard output is closed: name OUT as a file\n"},
        {0, {"render", "-", "out.y4m"}, "pelskari: standard input is closed: give IN as a file, or feed it a stream\n"},
        {0, {"teach", "-", "--click", "1,1", "--save", "t.kari"}, "pelskari: standard input is closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The child opens this path after its chdir and the parent reads it from its own
        // directory, so dir must be absolute for both to mean the same file.
        std::string err_path = dir + ".err";
        pid_t pid = fork();
        // The child must not return into the test framework, or two processes would go on running
        // the tests. Each way out of this block is an exec or an _exit, and _exit also skips the
        // exit handlers and buffered output copied from the parent.
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            close(err);
            // The program then starts with this descriptor not open at all, unlike one tied to
            // /dev/null. The system hands out the lowest free number, so the next file opened
            // could become descriptor 0 or 1 and pass for the standard stream.
            close(c.closed);
            // execv takes pointers to non-const char but does not change the strings, so the casts
            // do no harm. The list opens with the program's path and must end in a null pointer.
            std::vector<char*> argv{const_cast<char*>(PELSKARI_CLI)};
            for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            execv(PELSKARI_CLI, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // The exit code must be 1. A failed chdir or exec gives 127, so a child that never became
        // the program does not pass.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        std::string err = read_file(err_path);
        unlink(err_path.c_str());
        // A prefix test. The first two messages include their line end and so fix the whole line,
        // while the third leaves its ending open.
        EXPECT_EQ(err.compare(0, strlen(c.message), c.message), 0) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(list_dir(dir), std::vector<std::string>{"in.y4m"});
    }
}

// A render without tables is a valid pass-through, with a word that no table
// was loaded.
TEST_F(CliErrors, RenderWithoutTablesSaysSo) {
    // Sent through standard input and compared with standard output byte for byte, header and
    // FRAME lines included.
    std::string in = frames_of("YUV4MPEG2 W4 H2 C444\n", 24, 2);
    Outcome r = run({"render", "-", "-"}, in);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out == in);
    // Equality, not a search: the warning has to be all that standard error holds.
    EXPECT_EQ(r.err, "pelskari: warning: no table file was loaded (--tables), so no colour was keyed\n");
}

// A hard link is the same file under another name.
TEST_F(CliErrors, OutputIsNeverTheInputUnderAnotherName) {
    write_file(path("in.y4m"), frames_of("YUV4MPEG2 W4 H2 C444\n", 24, 1));
    // The two names share one file and neither is a symbolic link, so comparing or resolving paths
    // would not show that they are the same.
    ASSERT_EQ(link(path("in.y4m").c_str(), path("other.y4m").c_str()), 0);
    // Kept because truncating other.y4m would empty in.y4m too; the message and exit code alone
    // would not show that.
    std::string before = read_file(path("in.y4m"));
    Outcome r = run({"render", "in.y4m", "other.y4m"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("other.y4m is the input itself"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path("in.y4m")), before);
}

// A render stopped by Ctrl-C leaves neither OUT nor its partial file.
TEST_F(CliErrors, InterruptedRenderLeavesNothing) {
    // feed[0] is the end to read from and feed[1] the end to write to. The render reads its input
    // here, so the test's directory stays empty until the program itself creates something.
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(feed[0], 0);
        // If the child kept its copy of the writing end, the pipe would never come to its end for
        // the reader, even after the parent closed its own.
        close(feed[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // The cast is needed because execl takes variable arguments: a bare NULL might be passed
        // as an integer and not as a pointer.
        execl(PELSKARI_CLI, PELSKARI_CLI, "render", "-", "out.y4m", (char*)nullptr);
        _exit(127);
    }
    close(feed[0]);
    // One whole frame, 21 + 6 + 24 = 51 bytes, gets the render going. The parent then keeps its
    // end of the pipe open, so the program waits for more input and cannot finish by itself before
    // the signal.
    std::string start = frames_of("YUV4MPEG2 W4 H2 C444\n", 24, 1);
    ASSERT_EQ(write(feed[1], start.data(), start.size()), (ssize_t)start.size());
    // wait until the partial output exists: the render is under way
    for (int i = 0; i < 500 && list_dir(dir).empty(); ++i) usleep(10000);
    // Up to 500 waits of 10 ms, about 5 seconds. If nothing had appeared by then, the empty
    // directory at the end would prove nothing.
    EXPECT_FALSE(list_dir(dir).empty());
    int status = 0;
    // At most 100 rounds of 0.1 second, about 10 seconds. waitpid returns 0 only while the child
    // is still running, so the signal goes to a process not yet reaped, whose number cannot have
    // been given to another.
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        kill(pid, SIGINT);  // again, as a user would, should the first come just before a read
        usleep(100000);
    }
    // If the loop already reaped the child, this call returns -1 and leaves status as the loop set
    // it. 0 means that the program outlived the signals, so it is killed and then waited for, lest
    // it stay behind after the test.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        ADD_FAILURE() << "the render did not stop";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(feed[1]);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 + 2, the shell's convention for SIGINT. WIFEXITED above demands that the program
    // exit with this code itself, rather than be ended by the signal.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(list_dir(dir).empty());
}

// Binary frames are never sent to a terminal: standard output on one is
// refused before any frame, and nothing reaches the screen but that line.
TEST_F(CliErrors, NoStreamGoesToATerminal) {
    write_file(path("in.y4m"), frames_of("YUV4MPEG2 W4 H2 C444\n", 24, 2));
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, so the frames and
    // the message would both arrive at the one descriptor read here.
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(PELSKARI_CLI, PELSKARI_CLI, "render", "in.y4m", "-", (char*)nullptr);
        _exit(127);
    }
    std::string shown;
    char buffer[256];
    // Read to the end before waitpid: a child with more output than the terminal holds would
    // block, and the parent would wait for it forever. Once the child has gone, read gives 0 or,
    // on Linux, -1 with EIO, and either ends the loop.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, (size_t)n);
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    // -1 stands for a child that did not exit normally, so that a death by signal cannot be taken
    // for code 1.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(shown.find("FRAME"), std::string::npos) << shown;
    EXPECT_EQ(shown.rfind("pelskari: standard output is a terminal", 0), 0u) << shown;
    // A terminal by default turns a line end into CR LF, which still holds one '\n', so the count
    // is not affected.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
}
