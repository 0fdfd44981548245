// The studio away from the browser: what it refuses before it serves, the
// picture changes it sends the page, applied as the page applies them, and
// its server as the page's requests meet it. The page itself is tested in
// chromium (tests/browser).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "frontend/matte.h"
#include "frontend/media.h"
#include "frontend/module_files.h"
#include "frontend/png_io.h"
#include "tests/test_cli_run.h"
#include "tools/pelskari/options.h"
#include "tools/studio/clip.h"
#include "tools/studio/picture_delta.h"
#include "tools/studio/teach_log.h"
#include "ui/ui.h"
#ifdef PELSKARI_STUDIO_BUILT
#include <nlohmann/json.hpp>
#endif

using namespace cli_test;

namespace {

// Tests the studio in three ways: by running the program and reading its exit code and output, by
// calling its picture encoder, teach log and clip reader in process, and by starting its server as
// a child and sending it HTTP requests over the loopback. The server tests share one path: a clip
// is written into the test's folder, RunningStudio starts the program there and reads port and
// token from its output, and later requests carry that token and the page id that the hello
// request gave. The state the server sends back as JSON, above all its teach command, then shows
// what reached the filter.
class CliStudio : public CliTest {};

// One command line that has to fail. The message need only occur somewhere in standard error, so a
// case names the part that matters. In the table below, exit code 2 goes with a misused command
// line and 1 with a file that cannot be read.
struct Refusal {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    const char* message;
};

}  // namespace

TEST_F(CliStudio, RefusesBeforeServing) {
#ifndef PELSKARI_STUDIO_BUILT
    // GTEST_SKIP returns from the test, but what follows is still compiled, so it may use nothing
    // that needs the studio's libraries.
    GTEST_SKIP() << "pelskari was built without the studio (libcpp-httplib-dev, nlohmann-json3-dev, pkg-config)";
#endif
    host::Frame frame(8, 4);
    // A valid clip has to be there, or the cases about options could fail for want of the clip and
    // not for their own reason.
    write_file(path("clip.y4m"), y4m_stream(y4m_format(8, 4, frontend::Chroma::c444), {frame}));
    const Refusal cases[] = {
        {"no clip", {"studio"}, 2, "studio needs IN"},
        {"two clips", {"studio", "clip.y4m", "clip.y4m"}, 2, "studio needs IN"},
        {"a pipe", {"studio", "-"}, 2, "not standard input"},
        {"a missing clip", {"studio", "nothere.y4m"}, 1, "nothere.y4m"},
        {"port 0", {"studio", "clip.y4m", "--port", "0"}, 2, "--port: give a port from 1 to 65535"},
        {"port too high", {"studio", "clip.y4m", "--port", "70000"}, 2, "--port: give a port from 1 to 65535"},
        {"--open with a value", {"studio", "clip.y4m", "--open=yes"}, 2, "--open takes no value"},
        {"a teach step", {"studio", "clip.y4m", "--click", "1,1"}, 2, "unknown option --click"},
        {"a missing table file", {"studio", "clip.y4m", "--tables", "none.kari"}, 1, "none.kari"},
        {"a setting out of range", {"studio", "clip.y4m", "--pen", "9"}, 2, "outside 1..5"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = run(c.args);
        EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        // The address on standard output is what a started studio prints and what RunningStudio
        // waits for, so its absence shows that the refusal came first.
        EXPECT_EQ(o.out.find("http://"), std::string::npos) << "nothing was served";
    }
}

// Encodes the step from one picture to the next, applies it to a copy of the old one and compares.
// The size limits follow from the record layout: a copy is a count, a start and its pixels; a fill
// is a count with the top bit set, a start and one pixel. A whole picture as one copy takes 2 +
// 1000 words, which is 4 * n + 8 = 4008 bytes, and a fill takes 3 words, 12 bytes.
TEST(PictureDelta, ThePageEndsWithThePictureSent) {
    const size_t n = 1000;
    std::vector<uint32_t> photo(n), flat(n, 0xffff0000u), one_changed, edge_changed, scattered;
    // The factor is odd, so the 1000 products stay distinct in 32 bits. No two neighbours are
    // equal, and no run of this picture can be sent as a fill.
    for (size_t i = 0; i < n; ++i) photo[i] = (uint32_t)(i * 2654435761u);
    one_changed = edge_changed = scattered = photo;
    // Flipping one bit makes sure that the pixel differs from the one in photo, whatever its value
    // there.
    one_changed[500] ^= 1;
    edge_changed[0] ^= 1;
    edge_changed[n - 1] ^= 1;
    // Touches pixels 0, 37, 74 and so on to 999, 28 in all. As records of their own they take 28 *
    // 12 = 336 bytes; the limit in the table asks just that many small changes cost no more than
    // the whole picture.
    for (size_t i = 0; i < n; i += 37) scattered[i] = 0xff0000ffu;
    struct Case {
        const char* what;
        const std::vector<uint32_t>* before;  // null: the page holds nothing
        const std::vector<uint32_t>* now;
        size_t at_most_bytes;
    } cases[] = {
        {"a first picture", nullptr, &photo, 4 * n + 8},
        {"a flat first picture is one fill", nullptr, &flat, 12},
        {"nothing changed", &photo, &photo, 0},
        {"one pixel", &photo, &one_changed, 12},
        {"the first and the last pixel", &photo, &edge_changed, 24},
        {"scattered pixels", &photo, &scattered, 4 * n + 8},
        {"all of it, flat now", &photo, &flat, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string encoded = studio::encode_picture(c.now->data(), c.before ? c.before->data() : nullptr, n);
        EXPECT_LE(encoded.size(), c.at_most_bytes);
        // A page that holds nothing starts as zeros, so a pixel of flat that the encoding left out
        // would show as a difference.
        std::vector<uint32_t> page = c.before ? *c.before : std::vector<uint32_t>(n, 0);
        ASSERT_TRUE(studio::apply_picture(encoded, page.data(), n));
        EXPECT_EQ(page, *c.now);
    }
}

// The pixels are compared once, after all the refusals, so a single write by any of the malformed
// changes fails the test. This holds apply_picture to checking a record before it writes from it.
TEST(PictureDelta, MalformedChangesAreRefusedBeforeAnyWrite) {
    std::vector<uint32_t> pixels(16, 7);
    // Takes the bytes of the words as they lie in memory, so the records are in this machine's
    // byte order.
    auto words = [](std::vector<uint32_t> w) { return std::string(reinterpret_cast<const char*>(w.data()), 4 * w.size()); };
    // With 16 pixels, the copy of 2 from 15 would reach 17 and the fill of 17 from 0 would as
    // well. The last one promises 3 pixels and brings 2.
    const std::string bad[] = {
        "abc",                               // not whole words
        words({5}),                          // a record without its start
        words({2, 15, 1, 2}),                // a copy past the end
        words({0x80000000u | 17, 0, 9}),     // a fill past the end
        words({0x80000000u | 1, 16}),        // a fill without its pixel
        words({3, 0, 1, 2}),                 // a copy short of its pixels
    };
    for (const std::string& b : bad) EXPECT_FALSE(studio::apply_picture(b, pixels.data(), pixels.size()));
    EXPECT_EQ(pixels, std::vector<uint32_t>(16, 7));
}

TEST(StudioTeachLog, RepeatsWhatTheFilterTookInTeachsWords) {
    using studio::TeachLog;
    // A session is a lambda without captures, which is why a plain function pointer can hold it.
    // It plays the filter's messages into a fresh log. With exact false, the command is the
    // nearest one teach has, and inexact() must say what it cannot repeat.
    struct Case {
        const char* what;
        void (*session)(TeachLog&);
        const char* command;
        bool exact;
    } cases[] = {
        {"a slider dragged is one setting; mode boxes are teach's own; tables by number",
         [](TeachLog& l) {
             // Two values for the same slider leave one option, with the last value: 20 and then
             // 25 gives --color-width 25.
             l.setting(false, TRACK_COLOR_WIDTH, 20);
             l.setting(false, TRACK_COLOR_WIDTH, 25);
             l.setting(true, CHECK_PICK_MODE, 1);
             // The index counts from the first table's box, the option from 1, so CHECK_TABLE1 + 2
             // becomes --table 3.
             l.setting(true, CHECK_TABLE1 + 2, 1);
             l.setting(false, TRACK_GRAIN_SIZE, 30);  // --grain would switch grain removal on too
             l.click(1, 2, 0, false);
         },
         "pelskari teach in.y4m --color-width 25 --table 3 --track 4=30 --click 1,2,0 --save TABLES.kari", true},
        {"each setting by the option that sets exactly it, else by index",
         [](TeachLog& l) {
             l.setting(true, CHECK_CHB_REPLACE, 1);
             l.setting(true, CHECK_GRAINS, 0);
             l.setting(true, CHECK_TABLE7, 0);
             l.setting(true, CHECK_SNAP, 1);
             // This box switched off and the table slider below have no option used for them here,
             // so they come out by index, as --check 14=0 and --track 9=3. The numbers before the
             // equals signs are the values of the CHECK_ and TRACK_ constants, so renumbering
             // those changes the expected command.
             l.setting(true, CHECK_CHB_ALONE, 0);
             l.setting(false, TRACK_MASK_COLOR2, 7);
             l.setting(false, TRACK_TABLE_NO, 3);
         },
         "pelskari teach in.y4m --chb --no-grain --no-table 7 --snap --check 14=0 --mask-color2 7 --track 9=3 "
         "--save TABLES.kari",
         true},
        {"a run of range messages is one rectangle",
         [](TeachLog& l) {
             // The first argument tells one drag from the next. Both messages with 1 belong
             // together and the later one wins, which leaves 1,10,0,50,40; the message with 2
             // starts a second rectangle.
             l.rect(1, 0, 0, 50, 40);
             l.rect(1, 10, 0, 50, 40);
             l.rect(2, 5, 5, 6, 6);
         },
         "pelskari teach in.y4m --rect 1,10,0,50,40 --rect 2,5,5,6,6 --save TABLES.kari", true},
        {"undo takes back the newest stamp",
         [](TeachLog& l) {
             // The undo drops the stamp at 2,2 and keeps the earlier stamp and the pick. The name
             // given by corrections_saved replaces the default CORRECTIONS.csv, while TABLES.kari
             // stays, since no table save was reported.
             l.stamp(1, 1, 0, false);
             l.click(3, 3, 0, false);
             l.stamp(2, 2, 1, true);
             l.undo();
             l.corrections_saved("c.csv");
         },
         "pelskari teach in.y4m --stamp 1,1,0 --click 3,3,0 --save TABLES.kari --save-corrections c.csv", true},
        {"a loaded table file replaces what was taught and the settings it carries",
         [](TeachLog& l) {
             // The load drops the pick, the rectangle and the mask type, since the file brings its
             // own tables and its own value for that setting. The pen and the stamp are not in a
             // table file and stay. The name with a space is quoted for the shell, and --tables
             // comes before the settings, so that the load cannot overwrite them on a replay.
             l.setting(false, TRACK_PEN, 3);
             l.setting(false, TRACK_MASK_TYPE, 3);
             l.click(1, 1, 0, false);
             l.rect(1, 0, 0, 9, 9);
             l.stamp(4, 4, 0, false);
             l.tables_loaded("my tables.kari");
             l.tables_saved("out.kari");
         },
         "pelskari teach in.y4m --tables 'my tables.kari' --pen 3 --stamp 4,4,0 --save out.kari "
         "--save-corrections CORRECTIONS.csv",
         true},
        {"a clear after a load cannot be repeated",
         [](TeachLog& l) {
             // The pick made after the load goes with the clear, but --tables t.kari stays in the
             // command, so a replay would end with the file's tables where the session ended with
             // none.
             l.tables_loaded("t.kari");
             l.click(1, 1, 0, false);
             l.tables_cleared();
         },
         "pelskari teach in.y4m --tables t.kari --save TABLES.kari", false},
        {"nor can an undo of a loaded correction",
         [](TeachLog& l) {
             // The undone correction came from the file, and --corrections brings back the whole
             // file. The command therefore keeps the load and is marked as inexact.
             l.corrections_loaded("c.csv");
             l.undo();
         },
         "pelskari teach in.y4m --corrections c.csv --save TABLES.kari --save-corrections CORRECTIONS.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeachLog log("in.y4m");
        c.session(log);
        std::string command = log.command();
        // The log breaks long commands with a space, a backslash, a line end and two spaces. Those
        // five characters become one space, so that the expected commands can be written on one
        // line.
        for (size_t at; (at = command.find(" \\\n  ")) != std::string::npos;) command.replace(at, 5, " ");
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(log.inexact().empty(), c.exact) << log.inexact();
    }
}

// Whatever the log writes for a setting, teach's own parser reads back as
// that setting and nothing more: the log's options are the command line's.
TEST(StudioTeachLog, EverySettingIsReadBackByTeachAsItWasSet) {
    for (int r = 0; r < SETTING_ROW_COUNT; ++r) {
        const setting_row& row = setting_rows[r];
        bool is_check = row.kind == SETTING_CHECK;
        if (is_check && (row.index == CHECK_PICK_MODE || row.index == CHECK_RECORD_MODE || row.index == CHECK_RANGE_MODE))
            continue;  // teach chooses the mode of each step itself
        // The start value is tried as well: the log has to write a setting even when it was put to
        // the value it begins with, or the count of steps below would be short.
        for (int value : {row.low, row.high, row.initial}) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(setting_row_number(r)) + " = " + std::to_string(value));
            studio::TeachLog log("in.y4m");
            log.setting(is_check, row.index, value);
            std::vector<std::string> words;
            // Splitting at white space stands in for the shell. It works because in.y4m and
            // TABLES.kari need no quotes, and the backslashes of the broken lines are dropped as
            // words of their own.
            std::istringstream command(log.command());
            for (std::string w; command >> w;)
                if (w != "\\") words.push_back(w);
            std::vector<char*> argv;
            // The pointers lead into the strings of words, so words must be complete before this
            // loop and stay unchanged until the parser is done.
            for (std::string& w : words) argv.push_back(&w[0]);
            cli::CommandLine cl = cli::parse_command_line((int)argv.size(), argv.data());
            // One step for the setting and one for the --save the log puts at the end. A third
            // would mean that the option chosen sets something else too, as --grain does beside
            // the grain size.
            ASSERT_EQ(cl.steps.size(), 2u) << log.command();
            EXPECT_EQ(cl.steps[0].kind, cli::StepKind::setting);
            EXPECT_EQ(cl.steps[0].is_check, is_check);
            EXPECT_EQ(cl.steps[0].index, row.index);
            EXPECT_EQ(cl.steps[0].value, value);
            EXPECT_EQ(cl.steps[1].kind, cli::StepKind::save_tables);
        }
    }
}

// Clip gives frames by number while a reader goes from front to back, and both must agree. The
// three inputs need different ways to reach a frame: a stream with frames of equal length, a
// stream where they differ, and numbered picture files.
TEST_F(CliStudio, ClipFramesComeInAnyOrderAsReadThrough) {
    std::vector<host::Frame> frames;
    for (int f = 0; f < 5; ++f) {
        host::Frame frame(6, 4);
        // Frames lie 100 apart in luma, for example 423 at x 3, y 2 of frame 4 against 323 in
        // frame 3. That is well above the step of about 19 that 8-bit samples leave, so a wrong
        // frame cannot pass for the right one.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) frame.at(x, y) = PIXEL_YC{(short)(100 * f + 10 * y + x), (short)(5 * x), (short)(-7 * y)};
        frames.push_back(frame);
    }
    std::string plain = y4m_stream(y4m_format(6, 4, frontend::Chroma::c444), frames);
    std::string with_frame_fields = plain;  // a field on one frame line: no fixed stride
    // The inner find stops at the first frame line, the outer one at the second, and + 5 is the
    // place behind the word FRAME. The line becomes "FRAME Ip", three bytes longer, and all later
    // frames shift by three.
    with_frame_fields.insert(with_frame_fields.find("FRAME\n", with_frame_fields.find("FRAME\n") + 1) + 5, " Ip");
    write_file(path("plain.y4m"), plain);
    write_file(path("fields.y4m"), with_frame_fields);
    for (int f = 0; f < 5; ++f) {
        // The files count from 1 and the frames from 0, so frame 0 of the clip is pic1.png.
        FILE* out = fopen(path("pic" + std::to_string(f + 1) + ".png").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        frontend::write_png(out, "picture", frontend::frame_to_rgb(frames[f]));
        fclose(out);
    }
    for (const char* name : {"plain.y4m", "fields.y4m", "pic%d.png"}) {
        SCOPED_TRACE(name);
        std::vector<host::Frame> expected(1);  // as a reader reads them through
        // Each successful read adds an empty slot for the next one. The read that finds the end
        // leaves its slot unfilled, and the pop_back below removes it. The comparison is with what
        // a reader gives and not with frames, because writing the files rounds the values.
        for (auto reader = frontend::open_reader(path(name)); reader->read(expected.back());) expected.emplace_back();
        expected.pop_back();
        ASSERT_EQ(expected.size(), 5u);
        // With five frames in the clip and room for two, the order asked for below makes the clip
        // give up frames it has read and fetch them again.
        studio::Clip clip(path(name), 2 * 6 * 4 * sizeof(PIXEL_YC));  // room for two frames only
        ASSERT_EQ(clip.frame_count(), 5);
        // Goes back from the last frame to the first, asks for 2 twice in a row and returns to 4
        // after four other frames, by which time it no longer fits in the room given.
        for (int n : {4, 0, 2, 2, 3, 1, 4}) {
            const host::Frame* f = clip.frame(n);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->same_image(expected[n])) << "frame " << n;
        }
        EXPECT_EQ(clip.frame(5), nullptr);
    }
}

TEST_F(CliStudio, AFrameThatCannotBeReadIsNoFrameAndSaysWhy) {
    host::Frame frame(6, 4);
    for (int f = 1; f <= 3; ++f) {
        FILE* out = fopen(path("pic" + std::to_string(f) + ".png").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        frontend::write_png(out, "picture", frontend::frame_to_rgb(frame));
        fclose(out);
    }
    studio::Clip clip(path("pic%d.png"));
    // Spoilt after the clip was opened, so the failure falls on reading the frame and not on
    // opening the clip.
    write_file(path("pic2.png"), "not a picture");
    EXPECT_EQ(clip.frame(1), nullptr);
    EXPECT_NE(clip.take_error().find("pic2.png"), std::string::npos);
    EXPECT_NE(clip.frame(2), nullptr);
    EXPECT_NE(clip.frame(0), nullptr);
    // The error was handed out by the first call and is gone with it, and the good frames read
    // since have left none of their own.
    EXPECT_EQ(clip.take_error(), "");
}

#ifdef PELSKARI_STUDIO_BUILT
// The studio's server as the page meets it: the program started on a clip,
// requests sent over plain loopback sockets.

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The head keeps the status line and its header lines, each with its CR LF, without the empty line
// that ends them.
struct Reply {
    int status = 0;  // 0: no answer in time
    std::string head, body;
};

// A socket to the studio; every read gives up after `wait_seconds`.
int connect_to(int port, int wait_seconds = 15) {
    // Close-on-exec keeps these sockets out of a studio that a later fork and exec starts.
    // Otherwise the child would hold a copy, and closing the socket here would not end the
    // connection.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv = {wait_seconds, 0};
    // With this limit a recv on a silent connection returns -1 with EAGAIN, and a test fails where
    // it would otherwise hang.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Keeps letters, digits and the four marks that a query may carry as they are, and writes each
// other byte as a percent sign and two hex digits: a quote, 0x22, becomes %22.
std::string url_encoded(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // As a signed char, a byte from 0x80 up would be negative, which isalnum does not allow and
    // which would index hex out of its range.
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += (char)c;
        else out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// `pelskari studio` on clip.y4m of dir, stopped when the object goes.
class RunningStudio {
public:
    // Starts the program in a child and reads its output until the address is there, then says
    // hello for the page id. If the program ends early or prints no address, port_ stays 0 and
    // serving() is false, so a test has to assert serving() before it sends anything. env is one
    // NAME=value setting for the child alone.
    RunningStudio(const std::string& dir, const std::vector<std::string>& args, const std::string& env = "") {
        int out[2];
        if (pipe(out) != 0) return;
        err_path_ = dir + "/.studio-stderr";
        pid_ = fork();
        if (pid_ == 0) {
            // The clip and the saves are named relative to the test's folder. The error file is
            // opened after this step, so dir has to be an absolute path.
            if (chdir(dir.c_str()) != 0) _exit(127);
            int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out[1], 1);
            dup2(err, 2);
            close(out[0]);
            // putenv keeps the pointer and does not copy the text. That is enough here, as the
            // child's copy of env lives until execv.
            if (!env.empty()) putenv(const_cast<char*>(env.c_str()));
            std::vector<char*> argv{const_cast<char*>(PELSKARI_CLI), const_cast<char*>("studio")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(PELSKARI_CLI, argv.data());
            // Reached when execv fails. _exit leaves out the exit handlers and the buffered output
            // that the child copied from the test program.
            _exit(127);
        }
        // The parent has to give up its own writing end, or the read below would see no end of
        // file when the child dies, and the constructor would wait for good.
        close(out[1]);
        std::string printed;
        char buffer[512];
        ssize_t n;
        // The output may come in pieces, so it is collected until the Ctrl-C line, which stands
        // after the address. At that point the whole line with port and token has arrived.
        while (printed.find("\nCtrl-C") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
            printed.append(buffer, n);
        close(out[0]);
        size_t at = printed.find("http://127.0.0.1:");
        if (at == std::string::npos) return;
        // The address up to its port is 17 characters, and atoi stops at the first character that
        // is no digit. The token runs from behind "token=" to the end of its line.
        port_ = atoi(printed.c_str() + at + 17);
        size_t token = printed.find("token=", at);
        token_ = printed.substr(token + 6, printed.find('\n', token) - token - 6);
        Reply hello = request("POST", "/api/hello?token=" + token_);
        page_ = json::parse(hello.body, nullptr, false).value("page", "");
    }
    ~RunningStudio() {
        // A child that ended_within has already collected must not be signalled, as its number may
        // belong to another process by now. The waitpid after the kill keeps it from staying as a
        // zombie.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The second half matters as well: the port may be known while the hello brought no page id,
    // and query() would then be incomplete.
    bool serving() const { return port_ > 0 && !page_.empty(); }
    int port() const { return port_; }
    std::string query() const { return "token=" + token_ + "&page=" + page_; }
    // The studio taken over as by a reload of the page.
    void reload() {
        Reply hello = request("POST", "/api/hello?token=" + token_);
        page_ = json::parse(hello.body, nullptr, false).value("page", "");
    }

    // One request on a connection of its own, as the page sends them.
    // `headers`: more lines of the head, each ending in CR LF.
    Reply request(const std::string& method, const std::string& target, int wait_seconds = 15,
                  const std::string& headers = "") const {
        Reply r;
        int s = connect_to(port_, wait_seconds);
        if (s < 0) return r;
        // Connection: close makes the server end the connection after its reply, which is how the
        // loop below learns that the reply is whole. The data travels in the target, so the body
        // has length 0.
        std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nConnection: close\r\n" + headers + "Content-Length: 0\r\n\r\n";
        // MSG_NOSIGNAL turns a connection the server has closed into an error return; without it
        // SIGPIPE would end the whole test program.
        send(s, head.data(), head.size(), MSG_NOSIGNAL);
        std::string got;
        char buffer[65536];
        ssize_t n;
        while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) got.append(buffer, n);
        close(s);
        size_t body = got.find("\r\n\r\n");
        // A reply that is cut off before the end of its head keeps status 0, the same as none at
        // all. "HTTP/1.1 " is 9 characters, which is also where the status number starts.
        if (got.compare(0, 9, "HTTP/1.1 ") != 0 || body == std::string::npos) return r;
        r.status = atoi(got.c_str() + 9);
        r.head = got.substr(0, body + 2);
        r.body = got.substr(body + 4);
        return r;
    }
    // An action of the page with its data as the page sends it; `raw` is the JSON text.
    Reply post(const std::string& action, const std::string& raw, int wait_seconds = 15) const {
        return request("POST", "/api/" + action + "?" + query() + "&q=" + url_encoded(raw), wait_seconds);
    }
    json post_json(const std::string& action, const json& q) const {
        // The false turns off exceptions: text that is not JSON gives a discarded value, for which
        // contains() is false, so the caller's assertion reports it.
        return json::parse(post(action, q.dump()).body, nullptr, false);
    }
    json state() const {
        json reply = json::parse(request("GET", "/api/state?" + query()).body, nullptr, false);
        return reply.is_object() ? reply.value("state", json::object()) : json::object();
    }
    // Presses a file button and answers its dialog with path; the reply to the answer.
    json file_button(int id, const std::string& path) const {
        // If the button did not ask for a file, its own reply is returned and no answer is sent. A
        // save onto an existing file replies with a second question, which is left to the caller.
        json q = post_json("button", {{"id", id}});
        if (!q.contains("question") || q["question"].value("kind", "") != "file") return q;
        return post_json("answer", {{"path", path}});
    }
    // Waits for the program to end by itself; its exit code and standard error.
    bool ended_within(std::chrono::seconds limit, int* code, std::string* err) {
        for (auto end = Clock::now() + limit; Clock::now() < end;) {
            int status;
            // With WNOHANG waitpid returns 0 while the program runs, and its number once it has
            // ended. That call also collects the child, hence ended_ for the destructor. An end by
            // signal is reported as 128 plus the signal, as shells do.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                *err = read_file(err_path_);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    // err_path_ names the file that takes the child's standard error. It is a file and not a
    // second pipe, so the child cannot block on it when nobody reads.
    std::string token_, page_, err_path_;
    bool ended_ = false;
};

// Every message of the replies' states since the last look, in English.
std::string messages_of(const json& reply) {
    std::string all;
    // Accepts a whole reply as well as a bare state. The test for the key comes first because a
    // const json must not be indexed with a key it lacks.
    const json& s = reply.contains("state") ? reply["state"] : reply;
    if (s.contains("messages"))
        for (const json& m : s["messages"]) all += m.value("en", "") + "\n";
    return all;
}

// Gives each server test a clip of one frame, 8 by 4 pixels. Many cases count on that size: x runs
// from 0 to 7 and y from 0 to 3, so 8 and 4 are the first positions off the frame.
class StudioServer : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        host::Frame frame(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) frame.at(x, y) = PIXEL_YC{(short)(200 * x), (short)(50 * y), (short)-300};
        write_file(path("clip.y4m"), y4m_stream(y4m_format(W, H, frontend::Chroma::c444), {frame}));
    }
    static const int W = 8, H = 4;
};

}  // namespace

// A save has to compare files and not names: the clip is offered under its own name, by its full
// path, through a hard link and through a symbolic link. After each refusal the command must still
// show the default names, and at the end the three files must be byte for byte what they were.
TEST_F(StudioServer, ASaveNeverLandsOnTheClipNorOnTheOtherKindsFile) {
    ASSERT_EQ(run({"teach", "clip.y4m", "--click", "1,1", "--stamp", "2,2", "--save", "t.kari", "--save-corrections",
                   "c.csv"}).exit_code, 0);
    ASSERT_EQ(link(path("clip.y4m").c_str(), path("hard.y4m").c_str()), 0);
    ASSERT_EQ(symlink("clip.y4m", path("soft.y4m").c_str()), 0);
    ASSERT_EQ(symlink("t.kari", path("t-link.kari").c_str()), 0);
    RunningStudio studio(dir, {"clip.y4m", "--tables", "t.kari", "--corrections", "c.csv"});
    ASSERT_TRUE(studio.serving());
    const std::string clip = read_file(path("clip.y4m")), tables = read_file(path("t.kari")),
                      corrections = read_file(path("c.csv"));
    // The answer is a std::string because some names hold a NUL. Their length is given outright, 9
    // for nul, the NUL and .kari, since a string built from the bare literal would stop at the NUL
    // and test a plain name.
    struct Case {
        const char* what;
        int button;
        std::string answer;
        const char* message;
    } cases[] = {
        {"the table save onto the clip", BUTTON_TABLE_SAVE, "clip.y4m", "clip.y4m is the input itself"},
        {"through a hard link", BUTTON_TABLE_SAVE, "hard.y4m", "is the input itself"},
        {"through a symbolic link", BUTTON_TABLE_SAVE, "soft.y4m", "is the input itself"},
        {"the correction save onto the clip", BUTTON_CSV_SAVE, path("clip.y4m"), "is the input itself"},
        {"the corrections onto the loaded table file", BUTTON_CSV_SAVE, "t-link.kari", "the loaded table file itself"},
        {"the tables onto the loaded correction file", BUTTON_TABLE_SAVE, "c.csv", "the loaded correction file itself"},
        {"a NUL in the name", BUTTON_TABLE_SAVE, std::string("nul\0.kari", 9), "nul\\x00.kari holds a control byte"},
        {"a line end in the name", BUTTON_CSV_SAVE, "two\nlines.csv", "two\\nlines.csv holds a control byte"},
        {"a NUL in a load", BUTTON_TABLE_LOAD, std::string("t.kari\0x", 8), "holds a control byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json reply = studio.file_button(c.button, c.answer);
        ASSERT_TRUE(reply.contains("state")) << reply.dump();
        EXPECT_NE(messages_of(reply).find(c.message), std::string::npos) << messages_of(reply);
        const std::string command = reply["state"]["teach"]["command"];
        EXPECT_NE(command.find("--save TABLES.kari"), std::string::npos) << "no save is recorded";
        EXPECT_NE(command.find("--save-corrections CORRECTIONS.csv"), std::string::npos) << "no save is recorded";
    }
    EXPECT_EQ(read_file(path("clip.y4m")), clip);
    EXPECT_EQ(read_file(path("t.kari")), tables);
    EXPECT_EQ(read_file(path("c.csv")), corrections);
    // A name cut short at its control byte would have made a file called nul or two.
    EXPECT_FALSE(exists(path("nul")));
    EXPECT_FALSE(exists(path("two")));
    // The same kind's own file may be saved over, as the filter's buttons allow, once the user says so.
    json asked = studio.file_button(BUTTON_TABLE_SAVE, "t.kari");
    ASSERT_EQ(asked["question"].value("kind", ""), "question") << asked.dump();
    EXPECT_NE(asked["question"]["message"]["en"].get<std::string>().find("t.kari exists already"), std::string::npos);
    json done = studio.post_json("answer", {{"answer", "yes"}});
    EXPECT_NE(done["state"]["teach"]["command"].get<std::string>().find("--save t.kari"), std::string::npos);
}

// The order of the cases counts. The refused saves come first, while old.kari and old.csv still
// hold "old" and the command does not name them yet; the same files are then replaced with a yes.
TEST_F(StudioServer, ReplacingAFileWaitsForTheUsersYes) {
    write_file(path("old.kari"), "old");
    write_file(path("old.csv"), "old");
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    struct Case {
        const char* what;
        int button;
        const char* name;
        const char* answer;  // to the question whether to replace; null: none asked
        bool replaced;
    } cases[] = {
        {"a table file, no", BUTTON_TABLE_SAVE, "old.kari", "no", false},
        {"a correction file, no", BUTTON_CSV_SAVE, "old.csv", "no", false},
        {"a new file: no question", BUTTON_TABLE_SAVE, "new.kari", nullptr, true},
        {"a table file, yes", BUTTON_TABLE_SAVE, "old.kari", "yes", true},
        {"a correction file, yes", BUTTON_CSV_SAVE, "old.csv", "yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json reply = studio.file_button(c.button, c.name);
        if (c.answer) {
            ASSERT_EQ(reply["question"].value("kind", ""), "question") << reply.dump();
            reply = studio.post_json("answer", {{"answer", c.answer}});
        }
        ASSERT_TRUE(reply.contains("state")) << reply.dump();
        EXPECT_EQ(read_file(path(c.name)) != "old", c.replaced);
        // The space before the name ties the match to a whole argument. The name may appear in the
        // command just when the file was written, so a declined save leaves no trace in the log
        // either.
        EXPECT_EQ(reply["state"]["teach"]["command"].get<std::string>().find(std::string(" ") + c.name) != std::string::npos,
                  c.replaced);
    }
}

// Opening a FIFO for reading waits until somebody writes to it, and /dev/zero has no end, so a
// studio that simply opened what it was told to would hang. After each refusal a plain state
// request checks that the server still answers.
TEST_F(StudioServer, LoadsOfWhatIsNoRegularFileAreRefusedAndTheStudioGoesOn) {
    ASSERT_EQ(mkfifo(path("f.csv").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(path("f.kari").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(path("folder.kari").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", path("zero.csv").c_str()), 0);
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    struct Case {
        int button;
        const char* answer;
        const char* message;
    } cases[] = {
        {BUTTON_CSV_LOAD, "/dev/zero", "cannot load the correction file /dev/zero: it is no regular file"},
        {BUTTON_CSV_LOAD, "f.csv", "cannot load the correction file f.csv: it is no regular file"},
        {BUTTON_CSV_LOAD, "zero.csv", "zero.csv: it is no regular file"},
        {BUTTON_TABLE_LOAD, "f.kari", "cannot load the table file f.kari: it is no regular file"},
        {BUTTON_TABLE_LOAD, "/dev/zero", "it is no regular file"},
        {BUTTON_TABLE_LOAD, "folder.kari", "folder.kari: it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        json q = studio.post_json("button", {{"id", c.button}});
        ASSERT_TRUE(q.contains("question")) << q.dump();
        // If the load blocked, the reply would be missing after 10 seconds and the status would be
        // 0.
        Reply r = studio.post("answer", json{{"path", c.answer}}.dump(), 10);
        ASSERT_EQ(r.status, 200) << "the answer was answered";
        EXPECT_NE(messages_of(json::parse(r.body, nullptr, false)).find(c.message), std::string::npos) << r.body;
        Reply later = studio.request("GET", "/api/state?" + studio.query(), 5);
        EXPECT_EQ(later.status, 200) << "later requests are served";
    }
}

TEST_F(StudioServer, PositionsOffTheFrameAreIgnored) {
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    // In pick mode a press on the frame is logged as --click, so the absence of that word shows
    // that the press was dropped.
    studio.post_json("setting", {{"check", true}, {"index", CHECK_PICK_MODE}, {"value", 1}});
    // 4294967297 is 2^32 + 1 and would become 1, a pixel of the frame, if it were cut to 32 bits.
    // -0.5 would become 0 if its fraction were dropped before the range check.
    const char* off_frame[] = {
        R"({"type":"down","x":-5,"y":-5,"flags":1})",    R"({"type":"down","x":5000,"y":1,"flags":1})",
        R"({"type":"down","x":-40000,"y":1,"flags":1})", R"({"type":"down","x":8,"y":0,"flags":1})",
        R"({"type":"down","x":0,"y":4,"flags":1})",      R"({"type":"down","x":4294967297,"y":1,"flags":1})",
        R"({"type":"down","x":1,"y":-0.5,"flags":1})",
    };
    for (const char* q : off_frame) {
        SCOPED_TRACE(q);
        Reply r = studio.post("mouse", q);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(studio.state()["teach"]["command"].get<std::string>().find("--click"), std::string::npos);
    }
    // 7.5 lies within pixel 7 and is taken as 7. Rounding it would give 8, which is off the frame.
    studio.post("mouse", R"({"type":"down","x":7.5,"y":3,"flags":1})");
    EXPECT_NE(studio.state()["teach"]["command"].get<std::string>().find("--click 7,3,0"), std::string::npos)
        << "the last pixel of the frame is on it";
    EXPECT_EQ(studio.post("mouse", R"({"type":"down","x":"1","y":1,"flags":1})").status, 400) << "no number";
}

TEST_F(StudioServer, TheProbeAndThePlaneTakeOnlyPixelsAndTablesThereAre) {
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    // Unlike a press off the frame, which is ignored with 200, a probe without a usable pixel gets
    // 400. The list has the first values past each edge, text, an empty value, a fraction, a
    // number that would wrap to 1, and no x at all.
    const char* refused[] = {"x=-1&y=0", "x=8&y=0", "x=0&y=4", "x=a&y=1", "x=1&y=", "x=1.5&y=1", "x=4294967297&y=1", "y=1"};
    for (const char* q : refused) {
        SCOPED_TRACE(q);
        Reply r = studio.request("GET", "/api/probe?" + studio.query() + "&" + q);
        EXPECT_EQ(r.status, 400);
        EXPECT_NE(r.body.find("pixel of the frame"), std::string::npos);
    }
    json q = json::parse(studio.request("GET", "/api/probe?" + studio.query() + "&x=7&y=3").body, nullptr, false);
    ASSERT_TRUE(q.is_object());
    // The clip's YC, as far as its 8-bit samples hold it (a step of the editor's scale is 4096 / 219).
    const int written[3] = {200 * 7, 50 * 3, -300};
    // The step of 4096 / 219 is about 18.7, hence the tolerance of 19 around 1400, 150 and -300.
    for (int i = 0; i < 3; ++i) EXPECT_LE(abs(q["yc"][i].get<int>() - written[i]), 19) << "the clip's own YC " << q["yc"];
    EXPECT_EQ(q["tables"], json::array()) << "nothing taught yet";
    // Tables count from 0 to 7 here, so 8 is the first that does not exist, and 7 is accepted
    // below.
    for (const char* t : {"-1", "8", "x", ""}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(studio.request("GET", "/api/plane?" + studio.query() + "&table=" + t).status, 400);
    }
    Reply plane = studio.request("GET", "/api/plane?" + studio.query() + "&table=7");
    EXPECT_EQ(plane.status, 200);
    EXPECT_EQ(plane.body, std::string(16 * 128 * 128, '\0')) << "an empty table";
    // Nothing to undo or redo: the studio goes on as it was.
    EXPECT_EQ(studio.post("undo", "{}").status, 200);
    EXPECT_EQ(studio.post("redo", "{}").status, 200);
    // Empty texts mean that there is no step to take back or to repeat; after a pick the undo text
    // would name it, as in "a pick at 2,1".
    EXPECT_EQ(studio.state()["history"], json({{"undo", ""}, {"redo", ""}}));
}

TEST_F(StudioServer, AnUndoWaitsWhileAFileTheStudioStartedWithIsGone) {
    {
        // The inner block ends this studio before the next one starts; what stays is the file it
        // saved.
        RunningStudio first(dir, {"clip.y4m"});
        ASSERT_TRUE(first.serving());
        first.file_button(BUTTON_TABLE_SAVE, "start.kari");
    }
    ASSERT_EQ(access(path("start.kari").c_str(), R_OK), 0);
    RunningStudio studio(dir, {"clip.y4m", "--tables", "start.kari"});
    ASSERT_TRUE(studio.serving());
    studio.post_json("setting", {{"check", true}, {"index", CHECK_PICK_MODE}, {"value", 1}});
    studio.post("mouse", R"({"type":"down","x":2,"y":1,"flags":1})");
    ASSERT_NE(studio.state()["teach"]["command"].get<std::string>().find("--click 2,1,0"), std::string::npos);
    // Removed after the studio has loaded it. The undo needs the file once more, so it must refuse
    // as a whole and leave both the pick and its entry in the history.
    remove(path("start.kari").c_str());
    json reply = studio.post_json("undo", json::object());
    EXPECT_NE(messages_of(reply).find("Nothing was undone: start.kari, loaded when the studio started, can no longer be read"),
              std::string::npos) << reply.dump();
    json s = studio.state();
    EXPECT_NE(s["teach"]["command"].get<std::string>().find("--click 2,1,0"), std::string::npos) << "the pick stays";
    EXPECT_EQ(s["history"]["undo"], "a pick at 2,1");
}

TEST_F(StudioServer, TypedValuesAreKeptWithinTheirRangeWithoutWrapping) {
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    json start = studio.state();
    // A reference into start, which is why start is a copy of its own that outlives the loop.
    const json& grain = start["tracks"][TRACK_GRAIN_SIZE];
    const int least = grain["min"], most = grain["max"];
    // The big values would wrap if they were cut: 4294967296 to 0 and -4294967295 to 1 in 32 bits,
    // 18446744073709551616 to 0 in 64 bits. 9223372036854775808 is one more than a signed 64-bit
    // number holds. Fractions go to the nearest whole number, so 2.7 gives 3 and 2.2 gives 2. The
    // value 30 comes just before the text "12", so that a text taken as a number would show.
    struct Case {
        const char* value;  // as the request's JSON has it
        int expected;       // -1: left as it was
    } cases[] = {
        {"4294967296", most}, {"9223372036854775808", most}, {"18446744073709551616", most},
        {"-4294967295", least}, {"-1e300", least}, {"0", least}, {"2.7", 3}, {"2.2", 2},
        {"30", 30}, {"\"12\"", -1}, {"null", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int before = studio.state()["tracks"][TRACK_GRAIN_SIZE]["value"];
        // The request is put together as text, so that each number reaches the server exactly as
        // the case spells it and not as a json value would write it.
        studio.post("setting", std::string(R"({"check":false,"index":)") + std::to_string(TRACK_GRAIN_SIZE) +
                                   R"(,"value":)" + c.value + "}");
        EXPECT_EQ(studio.state()["tracks"][TRACK_GRAIN_SIZE]["value"].get<int>(), c.expected < 0 ? before : c.expected);
    }
    // Cut to 32 bits this is 0, which would switch the box off; as a number other than 0 it has to
    // switch it on.
    studio.post("setting", std::string(R"({"check":true,"index":)") + std::to_string(CHECK_GRAINS) + R"(,"value":4294967296})");
    EXPECT_EQ(studio.state()["checks"][CHECK_GRAINS]["value"].get<int>(), 1) << "a check box is on or off";
    studio.post("frame", R"({"frame":4294967296})");
    EXPECT_EQ(studio.state()["frame"].get<int>(), 0) << "the last frame, of one";
    // The id is 2^32 above that of the table load button. Cut to 32 bits it would be that button
    // and open its file dialog.
    json pressed = json::parse(studio.post("button", std::string(R"({"id":)") +
                                                         std::to_string(4294967296LL + BUTTON_TABLE_LOAD) + "}").body,
                               nullptr, false);
    EXPECT_FALSE(pressed.contains("question")) << "no button of a number that wrapped";
}

// The page finds every setting by its row's name (a table check box by name
// and number) and shows the label the filter registered; the values of its
// ways of showing the keyed area come with the state too.
TEST_F(StudioServer, TheStateNamesEverySettingByItsRow) {
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    json s = studio.state();
    ASSERT_EQ(s["tracks"].size(), (size_t)TRACK_COUNT);
    ASSERT_EQ(s["checks"].size(), (size_t)CHECK_COUNT);
    for (int r = 0; r < SETTING_ROW_COUNT; ++r) {
        const setting_row& row = setting_rows[r];
        bool is_check = row.kind == SETTING_CHECK;
        const json& shown = s[is_check ? "checks" : "tracks"][row.index];
        SCOPED_TRACE(shown.dump());
        EXPECT_EQ(shown["name"].get<std::string>(), row.name);
        // A row whose state has no number counts as 0, so the page's lookup and the row table must
        // agree on rows without one as well.
        EXPECT_EQ(shown.value("number", 0), setting_row_number(r));
        // Compares addresses: name and number together must lead back to this very row, which also
        // shows that no earlier row answers to the same pair.
        EXPECT_EQ(find_setting_row(row.kind, shown["name"].get<std::string>().c_str(), shown.value("number", 0)), &row);
        // The row labels are kept in Windows code page 932, while JSON text has to be UTF-8.
        EXPECT_EQ(shown["label"].get<std::string>(), frontend::windows932_to_utf8(row.label));
    }
    EXPECT_EQ(s["checks"][CHECK_TABLE1 + 2]["number"].get<int>(), 3) << "the table check boxes by their tables";
    EXPECT_EQ(s["mask_types"],
              json({{"tint", MASK_TYPE_TINT}, {"keyed", MASK_TYPE_KEYED}, {"kept", MASK_TYPE_KEPT}, {"both", MASK_TYPE_BOTH}}));
    EXPECT_EQ(s["matte"], json({{"mask_type", frontend::MATTE_MASK_TYPE},
                                {"keyed_color", frontend::MATTE_KEYED_COLOR},
                                {"kept_color", frontend::MATTE_KEPT_COLOR}}));
}

TEST_F(StudioServer, TellsThePageWhatIsUnsaved) {
    RunningStudio studio(dir, {"clip.y4m", "--grain", "30"});
    ASSERT_TRUE(studio.serving());
    // Returns the pair of tables and corrections. A missing field counts as unsaved, so it cannot
    // pass for the false that most checks here expect.
    auto unsaved = [&] {
        json u = studio.state()["unsaved"];
        return std::make_pair(u.value("tables", true), u.value("corrections", true));
    };
    using Both = std::pair<bool, bool>;
    EXPECT_EQ(unsaved(), Both(false, false)) << "what the command line set up is no work of the page";
    studio.post_json("setting", {{"check", true}, {"index", CHECK_PICK_MODE}, {"value", 1}});
    studio.post_json("setting", {{"check", false}, {"index", TRACK_PEN}, {"value", 3}});
    EXPECT_EQ(unsaved(), Both(false, false)) << "neither file keeps these";
    studio.post_json("mouse", {{"type", "down"}, {"x", 1}, {"y", 1}, {"flags", 1}});
    EXPECT_EQ(unsaved(), Both(true, false));
    studio.file_button(BUTTON_TABLE_SAVE, "t.kari");
    EXPECT_EQ(unsaved(), Both(false, false));
    studio.post_json("setting", {{"check", false}, {"index", TRACK_GRAIN_SIZE}, {"value", 40}});
    EXPECT_EQ(unsaved(), Both(true, false)) << "the table file keeps the grain size";
    // With record mode on, a press makes a correction instead of a pick, so from here on the
    // second flag is the one that changes.
    studio.post_json("setting", {{"check", true}, {"index", CHECK_RECORD_MODE}, {"value", 1}});
    studio.post_json("mouse", {{"type", "down"}, {"x", 2}, {"y", 2}, {"flags", 1}});
    EXPECT_EQ(unsaved(), Both(true, true));
    studio.file_button(BUTTON_CSV_SAVE, "c.csv");
    EXPECT_EQ(unsaved(), Both(true, false));
    // The load puts back the tables and the settings of the file, so the grain size of 40 that was
    // still unsaved is gone and nothing is left to save.
    studio.file_button(BUTTON_TABLE_LOAD, "t.kari");
    EXPECT_EQ(unsaved(), Both(false, false));
}

TEST_F(StudioServer, SaysSoWhenThePageFellSilent) {
    // The variable shortens the wait to one second. After the hello in the constructor the test
    // sends nothing, which is the silence it needs.
    RunningStudio studio(dir, {"clip.y4m"}, "PELSKARI_STUDIO_SILENT_SECONDS=1");
    ASSERT_TRUE(studio.serving());
    int code = -1;
    std::string err;
    ASSERT_TRUE(studio.ended_within(std::chrono::seconds(10), &code, &err)) << "the studio ends after a silent second";
    EXPECT_EQ(code, 0);
    EXPECT_NE(err.find("pelskari studio: the page fell silent for 1 second"), std::string::npos) << err;
}

// Connections that send their request slowly or not at all are held only so
// long and only so many at once; the page's requests are answered meanwhile.
TEST_F(StudioServer, SlowConnectionsDoNotHoldThePagesRequests) {
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    // The 40 silent connections send nothing at all. The 16 slow ones send a request line and then
    // a header line each second, so they are never idle for long and a limit on the pause between
    // reads would not catch them; what is needed is a limit on the whole request.
    std::vector<int> silent, slow;
    for (int i = 0; i < 40; ++i) silent.push_back(connect_to(studio.port()));
    for (int i = 0; i < 16; ++i) slow.push_back(connect_to(studio.port()));
    const std::string line = "X-Slow: 1\r\n";
    for (int s : slow) {
        std::string start = "GET /api/state?" + studio.query() + " HTTP/1.1\r\n";
        send(s, start.data(), start.size(), MSG_NOSIGNAL);
    }
    auto started = Clock::now();
    for (int second = 0; second < 4; ++second) {
        auto asked = Clock::now();
        Reply r = studio.request("GET", "/api/state?" + studio.query(), 5);
        double took = std::chrono::duration<double>(Clock::now() - asked).count();
        EXPECT_EQ(r.status, 200) << "second " << second;
        EXPECT_LT(took, 3.0) << "second " << second;
        for (int s : slow) send(s, line.data(), line.size(), MSG_NOSIGNAL);
        // Waits for a point counted from the start and not for a fixed time, so the time the
        // request took does not stretch the pace of one line a second.
        std::this_thread::sleep_until(started + std::chrono::seconds(second + 1));
    }
    // By now every one of them has been cut: none brought its request in time.
    for (int s : slow) send(s, line.data(), line.size(), MSG_NOSIGNAL);
    // Leaves the server time to react to the last lines, so that the cut connections show their
    // end or a reset below.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int cut = 0;
    for (int s : silent) {
        char c;
        timeval tv = {5, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // An end of file or a reset counts as cut. EAGAIN means that five seconds passed with the
        // connection still open, and a byte received means that the server answered; neither
        // counts.
        if (recv(s, &c, 1, 0) <= 0 && errno != EAGAIN) ++cut;
        close(s);
    }
    for (int s : slow) {
        char c;
        if (recv(s, &c, 1, 0) <= 0 && errno != EAGAIN) ++cut;
        close(s);
    }
    // All 40 silent and 16 slow connections.
    EXPECT_EQ(cut, 56);
}
// On the loopback a reply goes out as it is: compressing it would take far
// longer than sending it, whatever encodings the browser says it takes.
TEST_F(StudioServer, RepliesAreNeverCompressed) {
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    // Header names may come in any case, with or without a space after the colon, among other
    // headers and more than once, so each form is offered.
    const char* offers[] = {"Accept-Encoding: gzip, deflate, br, zstd\r\n", "accept-encoding: br\r\n",
                            "X-First: 1\r\nACCEPT-ENCODING:gzip\r\nX-Last: 2\r\n",
                            "Accept-Encoding: gzip\r\nAccept-Encoding: br\r\n"};
    const std::string query = studio.query();
    // The start page is opened with the token alone, before there is a page id, so the page part
    // of the query is cut off for it.
    const std::string token = query.substr(0, query.find('&'));
    const struct {
        const char* method;
        std::string target;
    } requests[] = {
        {"GET", "/api/state?" + query},
        {"GET", "/api/probe?x=1&y=1&" + query},
        {"POST", "/api/mouse?" + query + "&q=" + url_encoded(R"({"type":"move","x":1,"y":1})")},
        {"GET", "/?" + token},
    };
    for (const char* offer : offers)
        for (const auto& r : requests) {
            SCOPED_TRACE(std::string(offer) + r.target);
            Reply reply = studio.request(r.method, r.target, 15, offer);
            EXPECT_EQ(reply.status, 200);
            std::string head = reply.head;
            std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return (char)tolower(c); });
            EXPECT_EQ(head.find("content-encoding"), std::string::npos) << reply.head;
            // The second character of the target tells the start page, "/?", from the "/api/"
            // requests. Reading the body as HTML or JSON catches a compressed reply even if its
            // header did not say so.
            bool readable = r.target[1] == '?' ? reply.body.find("<html") != std::string::npos
                                               : json::parse(reply.body, nullptr, false).is_object();
            EXPECT_TRUE(readable) << reply.body.substr(0, 80);
        }
}
// Each of the page's requests comes on a connection of its own, so the
// server may get them in any order; those the page numbered reach the filter
// in its order, a number that never comes holds the rest only a while, and a
// reloaded page numbers from 1 again.
TEST_F(StudioServer, NumberedRequestsReachTheFilterInTheirOrder) {
    RunningStudio studio(dir, {"clip.y4m"});
    ASSERT_TRUE(studio.serving());
    studio.post_json("setting", {{"check", true}, {"index", CHECK_PICK_MODE}, {"value", 1}});
    // n is the page's number for the request. x only marks the press, so that the log shows which
    // one arrived when.
    auto click = [&](int n, int x) {
        return "/api/mouse?" + studio.query() + "&n=" + std::to_string(n) + "&q=" +
               url_encoded(json({{"type", "down"}, {"x", x}, {"y", 1}, {"flags", 1}}).dump());
    };
    auto clicks_in_log = [&] {
        std::string command = studio.state()["teach"]["command"].get<std::string>(), order;
        // "--click " is 8 characters, and the one behind it is the first digit of x. One digit is
        // enough as long as the frame is less than 10 pixels wide.
        for (size_t at = command.find("--click "); at != std::string::npos; at = command.find("--click ", at + 1))
            order += command[at + 8];
        return order;
    };
    // Request 2 first, on a connection left to wait for its reply.
    auto early = [&](int n, int x) {
        // Sends by hand and returns the open socket, because request() would wait for the reply,
        // and that cannot come until the request before it has arrived.
        int s = connect_to(studio.port());
        std::string head = "POST " + click(n, x) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(studio.port()) +
                           "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        send(s, head.data(), head.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it is in, and would go first
        return s;
    };
    auto answered = [](int s) {
        char buffer[4096];
        std::string got;
        ssize_t n;
        while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) got.append(buffer, n);
        close(s);
        return got.compare(0, 12, "HTTP/1.1 200") == 0;
    };
    // Number 2 is sent first and its connection stays open; number 1 follows and lets it go. The
    // log must read 12 and not 21.
    int second = early(2, 2);
    EXPECT_EQ(studio.request("POST", click(1, 1)).status, 200);
    EXPECT_TRUE(answered(second));
    EXPECT_EQ(clicks_in_log(), "12");
    // 3 never comes: 4 waits for it a while, then goes; 3 late goes at once.
    EXPECT_EQ(studio.request("POST", click(4, 4)).status, 200);
    EXPECT_EQ(studio.request("POST", click(3, 3)).status, 200);
    EXPECT_EQ(clicks_in_log(), "1243");
    // After the reload the numbers 1 and 2 are used again, for x 5 and 6. If the old count went
    // on, number 2 would be late, as 3 was above, and would go at once, and the log would end in
    // 65.
    studio.reload();
    second = early(2, 6);
    EXPECT_EQ(studio.request("POST", click(1, 5)).status, 200);
    EXPECT_TRUE(answered(second));
    EXPECT_EQ(clicks_in_log(), "124356");
}
// What the timing log tells, with PELSKARI_STUDIO_TIMING set: a line for
// each request with its parts; without it, nothing.
TEST_F(StudioServer, TimesEachRequestOnlyWhenAsked) {
    // The value 0 counts as off, the same as leaving the variable unset, which the third case does
    // by setting a different one.
    const struct {
        const char* env;
        bool logged;
    } cases[] = {{"PELSKARI_STUDIO_TIMING=1", true}, {"PELSKARI_STUDIO_TIMING=0", false}, {"PELSKARI_STUDIO_NONE=1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        RunningStudio studio(dir, {"clip.y4m"}, c.env);
        ASSERT_TRUE(studio.serving());
        studio.post_json("setting", {{"check", true}, {"index", CHECK_PICK_MODE}, {"value", 1}});
        EXPECT_EQ(studio.request("POST", "/api/mouse?" + studio.query() + "&have=1&q=" +
                                             url_encoded(R"({"type":"down","x":1,"y":1,"flags":1})")).status,
                  200);
        // The line is written once the reply has gone: looked for a while.
        std::string err, press;
        // The file is read anew on each turn until the line of the press turns up, or for 5
        // seconds at most. The hello and the setting leave lines too, so the line is picked by its
        // request.
        for (auto end = Clock::now() + std::chrono::seconds(5); press.empty() && Clock::now() < end;) {
            err = read_file(path(".studio-stderr"));
            for (size_t at = err.find("studio timing:"); at != std::string::npos; at = err.find("studio timing:", at + 1)) {
                std::string line = err.substr(at, err.find('\n', at) - at);
                if (line.find("POST /api/mouse,") != std::string::npos) press = line;
            }
            // Where nothing may be logged there is no line to wait for, and one look has to do.
            if (!c.logged) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(err.find("studio timing:") != std::string::npos, c.logged) << err;
        if (!c.logged) continue;
        // The spaces around each name keep it from matching inside another word of the line.
        for (const char* part : {" head ", " filter ", " rgba ", " state ", " encode ", " bytes,", " send ", " total "})
            EXPECT_NE(press.find(part), std::string::npos) << part << " in " << press;
    }
}
#endif
