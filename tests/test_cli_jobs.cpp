// `pelskari render --jobs N` (frames on worker processes) and `--frames A:B`
// with `pelskari join`: the same bytes as one process rendering the whole
// clip, for every kind of setting that reaches across frames; and a worker
// that dies or a stop signal ends the render as before.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "frontend/media.h"
#include "tests/support.h"
#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

const int W = 64, H = 40, FRAMES = 14;

// Green with noise that changes every frame (so grain removal and rounding
// have work), a red square moving right and a blue bar never taught.
host::Frame clip_frame(int f) {
    std::vector<PIXEL> rgb;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int n = (x * 7 + y * 13 + f * 29) % 23 - 11;
            if (x >= 6 + 3 * f && x < 18 + 3 * f && y >= 8 && y < 22) rgb.push_back(testing_support::rgb(210, 40 + n, 40));
            else if (y >= 34) rgb.push_back(testing_support::rgb(20, 40, 200 + n));
            else rgb.push_back(testing_support::rgb(60 + n, 170 - n, 70 + n));
        }
    return host::frame_from_rgb(W, H, rgb);
}

class CliJobs : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        std::vector<host::Frame> frames;
        for (int f = 0; f < FRAMES; ++f) frames.push_back(clip_frame(f));
        write_file(path("clip.y4m"), y4m_stream(y4m_format(W, H, frontend::Chroma::c420), frames));
        Outcome taught = run({"teach", "clip.y4m", "--click", "1,1", "--click", "60,2,5", "--click", "30,30,9",
                              "--save", "t.kari"});
        ASSERT_EQ(taught.exit_code, 0) << taught.err;
        // stamps held over several frames, a fill among them
        Outcome stamped = run({"teach", "clip.y4m", "--tables", "t.kari", "--pen", "3", "--hold", "4", "--stamp",
                               "20,15,2", "--pen", "1", "--hold", "6", "--stamp", "40,5,5", "--pen", "4", "--stamp",
                               "10,30,11", "--save-corrections", "c.csv"});
        ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
    }

    std::string render(std::vector<std::string> args, const std::string& input = "") {
        Outcome r = run(args, input);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }
};

struct OptionSet {
    const char* what;
    std::vector<std::string> options;
};

const OptionSet kOptionSets[] = {
    {"key only", {}},
    {"grain and rounding", {"--grain", "4", "--round", "3"}},
    {"corrections with hold", {"--corrections", "c.csv", "--grain", "2"}},
    {"chB three frames on", {"--chb", "--chb-offset", "3", "--corrections", "c.csv"}},
    {"chB alone", {"--chb-only", "--chb-offset", "2"}},
    {"chB the frame itself", {"--chb", "--chb-offset", "0"}},
    {"alpha", {"--alpha", "--round", "2"}},
    {"alpha over chB", {"--alpha", "--chb", "--chb-offset", "1"}},
    {"matte, mono out", {"--matte", "--chroma", "mono", "--corrections", "c.csv"}},
};

}  // namespace

// Every option set gives the same bytes on workers as in one process, from a
// file and from a pipe, to standard output.
TEST_F(CliJobs, WorkersWriteWhatOneProcessWrites) {
    std::string clip = read_file(path("clip.y4m"));
    for (const OptionSet& set : kOptionSets) {
        SCOPED_TRACE(set.what);
        std::vector<std::string> base = {"render", "clip.y4m", "-", "--tables", "t.kari"};
        base.insert(base.end(), set.options.begin(), set.options.end());
        std::vector<std::string> one = base, three = base, piped = base;
        one.insert(one.end(), {"--jobs", "1"});
        three.insert(three.end(), {"--jobs", "3"});
        piped[1] = "-";
        piped.insert(piped.end(), {"--jobs", "4", "--threads", "1"});
        std::string expected = render(one);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(render(three) == expected);
        EXPECT_TRUE(render(piped, clip) == expected);
    }
}

// PNG in and out: a numbered sequence read and written by workers.
TEST_F(CliJobs, PngSequencesThroughWorkers) {
    ASSERT_EQ(run({"render", "clip.y4m", "in%02d.png", "--jobs", "1"}).exit_code, 0);
    std::vector<std::string> args = {"render", "in%02d.png", "", "--tables", "t.kari", "--grain", "3", "--corrections",
                                     "c.csv"};
    args[2] = "one%03d.png";
    ASSERT_EQ(run(args).exit_code, 0);
    args[2] = "many%03d.png";
    args.insert(args.end(), {"--jobs", "3", "--alpha"});
    ASSERT_EQ(run(args).exit_code, 0);
    args[2] = "one_alpha%03d.png";
    args.resize(args.size() - 3);
    args.push_back("--alpha");
    ASSERT_EQ(run(args).exit_code, 0);
    for (int k = 1; k <= FRAMES; ++k) {
        char a[32], b[32];
        snprintf(a, sizeof a, "one_alpha%03d.png", k);
        snprintf(b, sizeof b, "many%03d.png", k);
        EXPECT_TRUE(read_file(path(a)) == read_file(path(b))) << b;
    }
}

namespace {

// A YUV4MPEG2 stream of bare frame lines cut into its header line and its
// frames, each with its line.
struct Y4mPieces {
    std::string header;
    std::vector<std::string> frames;
};

Y4mPieces y4m_pieces(const std::string& stream) {
    Y4mPieces p;
    size_t at = stream.find('\n') + 1;
    p.header = stream.substr(0, at);
    size_t frame_bytes = frontend::parse_y4m_header(p.header.substr(0, at - 1), "out").frame_bytes();
    for (; at + 6 + frame_bytes <= stream.size(); at += 6 + frame_bytes) p.frames.push_back(stream.substr(at, 6 + frame_bytes));
    EXPECT_EQ(at, stream.size()) << "a frame cut short";
    return p;
}

}  // namespace

// --frames A:B renders the frames of the whole render, read by seeking a
// file (a YUV4MPEG2 file of bare frame lines, a video file) and read
// through where it cannot seek (a pipe, frame lines with parameters); on
// one process and on workers, with chB reaching past the range and held
// corrections starting before it.
TEST_F(CliJobs, ARangeIsTheWholeRendersFrames) {
    std::string clip = read_file(path("clip.y4m"));
    Y4mPieces in = y4m_pieces(clip);
    std::string with_parameters = in.header;
    for (const std::string& f : in.frames) with_parameters += "FRAME Ip" + f.substr(5);
    write_file(path("parameters.y4m"), with_parameters);
    struct Input {
        const char* what;
        std::string name, fed;
    };
    std::vector<Input> inputs = {{"a file", "clip.y4m", ""}, {"a pipe", "-", clip}, {"frame lines with parameters",
                                                                                      "parameters.y4m", ""}};
#ifdef PELSKARI_AV_BUILT
    std::string make = "cd '" + dir + "' && ffmpeg -nostdin -v error -y -i clip.y4m -c:v libx264 -g 4 -crf 20 clip.mp4";
    if (system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0 && system(make.c_str()) == 0)
        inputs.push_back({"a video file", "clip.mp4", ""});
#endif
    const struct {
        int first, last;  // -1: to the end
    } ranges[] = {{4, 9}, {11, -1}, {13, 13}, {0, 2}};
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.what);
        std::vector<std::string> settings = {"--tables", "t.kari", "--corrections", "c.csv", "--chb", "--chb-offset",
                                             "2", "--round", "2"};
        auto args = [&](std::vector<std::string> a) {
            a.insert(a.begin(), {"render", input.name, "-"});
            a.insert(a.end(), settings.begin(), settings.end());
            return a;
        };
        Y4mPieces whole = y4m_pieces(render(args({"--jobs", "1"}), input.fed));
        ASSERT_EQ(whole.frames.size(), (size_t)FRAMES);
        for (const auto& range : ranges)
            for (const char* jobs : {"1", "3"}) {
                std::string frames = std::to_string(range.first) + ":" + (range.last >= 0 ? std::to_string(range.last) : "");
                SCOPED_TRACE(frames + " on " + jobs);
                Y4mPieces part = y4m_pieces(render(args({"--frames", frames, "--jobs", jobs}), input.fed));
                int last = range.last >= 0 ? range.last : FRAMES - 1;
                EXPECT_EQ(part.header, whole.header);
                ASSERT_EQ(part.frames.size(), (size_t)(last - range.first + 1));
                for (int n = range.first; n <= last; ++n)
                    EXPECT_TRUE(part.frames[(size_t)(n - range.first)] == whole.frames[(size_t)n]) << "frame " << n;
            }
        Outcome past = run(args({"--frames", "20:30"}), input.fed);
        EXPECT_EQ(past.exit_code, 1);
        EXPECT_NE(past.err.find("holds frames 0 to 13 only"), std::string::npos) << past.err;
    }
}

// Consecutive ranges, each its own OUT, joined: the whole render, also with
// chB reaching past a range's end and held corrections starting before it;
// PNG pieces land on the whole render's numbers.
TEST_F(CliJobs, JoinedRangesEqualTheWholeRender) {
    std::vector<std::string> settings = {"--tables", "t.kari", "--corrections", "c.csv", "--chb", "--chb-offset", "2",
                                         "--round", "2"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), settings.begin(), settings.end());
        return args;
    };
    std::string whole = render(with({"render", "clip.y4m", "-", "--jobs", "1"}));
    ASSERT_EQ(run(with({"render", "clip.y4m", "a.y4m", "--frames", "0:3"})).exit_code, 0);
    ASSERT_EQ(run(with({"render", "clip.y4m", "b.y4m", "--frames", "4:10", "--jobs", "3"})).exit_code, 0);
    ASSERT_EQ(run(with({"render", "-", "c.y4m", "--frames", "11:"}), read_file(path("clip.y4m"))).exit_code, 0);
    Outcome joined = run({"join", "-", "a.y4m", "b.y4m", "c.y4m", "--counts", "4,7,3"});
    ASSERT_EQ(joined.exit_code, 0) << joined.err;
    EXPECT_TRUE(joined.out == whole);

    ASSERT_EQ(run(with({"render", "clip.y4m", "whole%02d.png", "--jobs", "1"})).exit_code, 0);
    ASSERT_EQ(run(with({"render", "clip.y4m", "piece%02d.png", "--frames", "0:6"})).exit_code, 0);
    ASSERT_EQ(run(with({"render", "clip.y4m", "piece%02d.png", "--frames", "7:", "--jobs", "2"})).exit_code, 0);
    for (int k = 1; k <= FRAMES; ++k) {
        char a[32], b[32];
        snprintf(a, sizeof a, "whole%02d.png", k);
        snprintf(b, sizeof b, "piece%02d.png", k);
        ASSERT_TRUE(exists(path(b))) << b;
        EXPECT_TRUE(read_file(path(a)) == read_file(path(b))) << b;
    }
    EXPECT_FALSE(exists(path("piece15.png")));
}

// join refuses a missing piece, a truncated one, one of fewer frames than
// --counts says and one of another header, leaving OUT as it was; bad
// ranges are refused by render.
TEST_F(CliJobs, JoinAndRangesRefuseWhatIsNotWhole) {
    ASSERT_EQ(run({"render", "clip.y4m", "a.y4m", "--tables", "t.kari", "--frames", "0:5"}).exit_code, 0);
    ASSERT_EQ(run({"render", "clip.y4m", "b.y4m", "--tables", "t.kari", "--frames", "6:"}).exit_code, 0);
    ASSERT_EQ(run({"render", "clip.y4m", "mono.y4m", "--tables", "t.kari", "--frames", "6:", "--chroma", "mono"})
                  .exit_code,
              0);
    std::string b = read_file(path("b.y4m"));
    write_file(path("cut.y4m"), b.substr(0, b.size() - 10));
    write_file(path("out.y4m"), "old");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"join", "out.y4m", "a.y4m", "gone.y4m"}, "gone.y4m"},
        {{"join", "out.y4m", "a.y4m", "cut.y4m"}, "cut.y4m is short: frame 7 is truncated"},
        {{"join", "out.y4m", "a.y4m", "b.y4m", "--counts", "6,9"}, "b.y4m holds 8 frames, not 9"},
        {{"join", "out.y4m", "a.y4m", "mono.y4m"}, "mono.y4m has another header"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read_file(path("out.y4m")), "old");
    }
    Outcome past = run({"render", "clip.y4m", "x.y4m", "--frames", "20:30"});
    EXPECT_EQ(past.exit_code, 1);
    EXPECT_NE(past.err.find("holds frames 0 to 13 only"), std::string::npos) << past.err;
    EXPECT_FALSE(exists(path("x.y4m")));
    for (const char* bad : {"5:2", "a:b", ":3", "-1:2", "1:2:3"}) {
        Outcome r = run({"render", "clip.y4m", "x.y4m", "--frames", bad});
        EXPECT_EQ(r.exit_code, 2) << bad;
    }
}

// What a worker's filter refuses reads as in one process: the same lines
// (the filter's words and their English) and exit code, said once.
TEST_F(CliJobs, ErrorsOnWorkersReadAsInOneProcess) {
    write_file(path("bad.kari"), "not a table");
    write_file(path("empty.y4m"), "YUV4MPEG2 W64 H40 C444\n");
    // a frame line broken among bare ones, which the file's size and first and last lines do not show
    std::string broken = read_file(path("clip.y4m"));
    size_t third = broken.find("FRAME\n", broken.find("FRAME\n", broken.find("FRAME\n") + 1) + 1);
    broken[third + 4] = 'X';
    write_file(path("broken.y4m"), broken);
    const std::vector<std::string> cases[] = {
        {"render", "clip.y4m", "out.y4m", "--tables", "bad.kari"},
        {"render", "clip.y4m", "out.y4m", "--tables", "t.kari", "--alpha", "--chb-only"},
        {"render", "clip.y4m", "out.y4m", "--track", "99=1"},
        {"render", "empty.y4m", "out.y4m", "--tables", "t.kari"},
        {"render", "clip.y4m", "clip.y4m", "--tables", "t.kari"},
        {"render", "broken.y4m", "out.y4m", "--tables", "t.kari"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[1] + " " + args[2] + " " + args[3] + " " + args[4]);
        std::vector<std::string> one = args, three = args;
        one.insert(one.end(), {"--jobs", "1"});
        three.insert(three.end(), {"--jobs", "3"});
        Outcome a = run(one), b = run(three);
        EXPECT_NE(a.exit_code, 0);
        EXPECT_EQ(b.exit_code, a.exit_code);
        EXPECT_EQ(b.err, a.err);
        EXPECT_FALSE(exists(path("out.y4m")));
    }
}

namespace {

// The worker processes of a running pelskari: its children.
std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> kids;
    for (long k; in >> k;) kids.push_back((pid_t)k);
    return kids;
}

bool gone(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// pelskari started on a pipe the test feeds, standard error into a file.
struct Started {
    pid_t pid = -1;
    int feed = -1;
    int status = 0;
    bool wait_exit() {
        for (int i = 0; i < 6000; ++i) {  // a guard against a hang, not a measure of speed
            if (waitpid(pid, &status, WNOHANG) == pid) return true;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
};

Started start(const std::string& dir, const std::vector<std::string>& args, const std::string& err) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    Started s;
    s.pid = fork();
    if (s.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(fds[0], 0);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(e, 2);
        close(e);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv{const_cast<char*>(PELSKARI_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PELSKARI_CLI, argv.data());
        _exit(127);
    }
    close(fds[0]);
    s.feed = fds[1];
    return s;
}

void feed(int fd, const std::string& bytes) {
    for (size_t put = 0; put < bytes.size();) {
        ssize_t k = write(fd, bytes.data() + put, bytes.size() - put);
        if (k <= 0) return;
        put += (size_t)k;
    }
}

// Whether OUT's temporary file is there: made once every worker has its
// filter set up.
bool staged_in(const std::string& dir) {
    for (const std::string& name : list_dir(dir))
        if (name[0] == '.') return true;
    return false;
}

void wait_until_staged(const std::string& dir) {
    for (int i = 0; i < 6000 && !staged_in(dir); ++i) usleep(10000);
}

std::vector<pid_t> wait_for_workers(pid_t pid, size_t count) {
    std::vector<pid_t> kids;
    for (int i = 0; i < 6000 && kids.size() < count; ++i) {
        kids = children_of(pid);
        if (kids.size() < count) usleep(10000);
    }
    return kids;
}

}  // namespace

// A worker killed mid-render stops it: exit 1, a line naming the frame, no
// OUT, no temporary file, no worker left running.
TEST_F(CliJobs, AWorkerThatDiesStopsTheRenderNamingTheFrame) {
    std::string clip = read_file(path("clip.y4m"));
    size_t header = clip.find('\n') + 1, frame = (clip.size() - header) / FRAMES;
    std::string err = dir + ".err";
    Started s = start(dir, {"render", "-", "out.y4m", "--tables", "t.kari", "--jobs", "2", "--threads", "1"}, err);
    feed(s.feed, clip.substr(0, header + frame));  // one frame, then the pipe stays open
    std::vector<pid_t> workers = wait_for_workers(s.pid, 2);
    ASSERT_EQ(workers.size(), 2u);
    wait_until_staged(dir);
    ASSERT_TRUE(staged_in(dir));
    // the second worker held, so that the frame it is dealt stays on it
    kill(workers[1], SIGSTOP);
    feed(s.feed, clip.substr(header + frame, 4 * frame));
    usleep(300000);
    kill(workers[1], SIGKILL);
    close(s.feed);
    ASSERT_TRUE(s.wait_exit());
    std::string said = read_file(err);
    unlink(err.c_str());
    EXPECT_EQ(s.exit_code(), 1) << said;
    EXPECT_NE(said.find("a worker process was killed by signal 9"), std::string::npos) << said;
    EXPECT_NE(said.find("while it processed frame "), std::string::npos) << said;
    for (const std::string& name : list_dir(dir)) EXPECT_NE(name[0], '.') << name;
    EXPECT_FALSE(exists(path("out.y4m")));
    for (pid_t w : workers) EXPECT_TRUE(gone(w)) << w;
}

// SIGINT and SIGTERM to a render on workers: today's exit codes, the old OUT
// kept, no temporary file left, and the workers end with it.
TEST_F(CliJobs, AStopSignalEndsTheRenderAndItsWorkers) {
    std::string clip = read_file(path("clip.y4m"));
    size_t header = clip.find('\n') + 1, frame = (clip.size() - header) / FRAMES;
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        write_file(path("out.y4m"), "old");
        std::string err = dir + ".err";
        Started s = start(dir, {"render", "-", "out.y4m", "--tables", "t.kari", "--jobs", "3"}, err);
        feed(s.feed, clip.substr(0, header + 2 * frame));
        std::vector<pid_t> workers = wait_for_workers(s.pid, 3);
        ASSERT_EQ(workers.size(), 3u);
        usleep(100000);
        kill(s.pid, sig);
        ASSERT_TRUE(s.wait_exit());
        close(s.feed);
        unlink(err.c_str());
        EXPECT_EQ(s.exit_code(), 128 + sig);
        EXPECT_EQ(read_file(path("out.y4m")), "old");
        for (const std::string& name : list_dir(dir)) EXPECT_NE(name[0], '.') << name;
        for (int i = 0; i < 500; ++i) {
            bool all = true;
            for (pid_t w : workers) all = all && gone(w);
            if (all) break;
            usleep(10000);
        }
        for (pid_t w : workers) EXPECT_TRUE(gone(w)) << w;
    }
}

#ifdef PELSKARI_AV_BUILT
// A video file in and out through FFmpeg's libraries: the same frames on
// workers (the container's own random identifiers aside, which differ from
// one render to the next in one process too).
TEST_F(CliJobs, VideoFilesThroughWorkers) {
    if (system("ffmpeg -hide_banner -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the ffmpeg program (tools/install-deps.sh test)";
    std::string make = "cd '" + dir + "' && ffmpeg -nostdin -v error -y -i clip.y4m -c:v libx264 -crf 20 clip.mp4";
    ASSERT_EQ(system(make.c_str()), 0);
    std::vector<std::string> base = {"render", "clip.mp4", "-", "--tables", "t.kari", "--corrections", "c.csv",
                                     "--chb", "--chb-offset", "2", "--grain", "3"};
    std::vector<std::string> one = base, three = base;
    one.insert(one.end(), {"--jobs", "1"});
    three.insert(three.end(), {"--jobs", "3"});
    std::string expected = render(one);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(render(three) == expected);
    one[2] = "one.mkv";
    three[2] = "three.mkv";
    ASSERT_EQ(run(one).exit_code, 0);
    ASSERT_EQ(run(three).exit_code, 0);
    auto frames_of = [&](const std::string& name) {
        std::string command = "cd '" + dir + "' && ffmpeg -nostdin -v error -i " + name + " -f framemd5 - > " + name + ".md5";
        EXPECT_EQ(system(command.c_str()), 0);
        return read_file(path(name + ".md5"));
    };
    EXPECT_EQ(frames_of("three.mkv"), frames_of("one.mkv"));
}
// Video files out through workers, which make the encoder's pictures
// themselves: FFV1 in Matroska and ProRes 4444 in MOV, plain, with alpha,
// with chB; the frames as one process encodes them.
TEST_F(CliJobs, VideoOutputsOfWorkersAreOneProcesssFrames) {
    if (system("ffmpeg -hide_banner -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the ffmpeg program (tools/install-deps.sh test)";
    std::string make = "cd '" + dir + "' && ffmpeg -nostdin -v error -y -i clip.y4m -c:v libx264 -crf 20 clip.mp4";
    ASSERT_EQ(system(make.c_str()), 0);
    auto frames_of = [&](const std::string& name) {
        std::string command = "cd '" + dir + "' && ffmpeg -nostdin -v error -i " + name + " -f framemd5 - > " + name + ".md5";
        EXPECT_EQ(system(command.c_str()), 0);
        return read_file(path(name + ".md5"));
    };
    const OptionSet sets[] = {
        {"grain and rounding", {"--grain", "3", "--round", "2"}},
        {"alpha", {"--alpha", "--corrections", "c.csv"}},
        {"alpha over chB", {"--alpha", "--chb", "--chb-offset", "2"}},
        {"chB alone", {"--chb-only", "--chb-offset", "3"}},
    };
    for (const char* in : {"clip.mp4", "clip.y4m"})
        for (const char* extension : {".mkv", ".mov"})
            for (const OptionSet& set : sets) {
                SCOPED_TRACE(std::string(in) + " to " + extension + ", " + set.what);
                std::vector<std::string> args = {"render", in, "", "--tables", "t.kari"};
                args.insert(args.end(), set.options.begin(), set.options.end());
                std::vector<std::string> one = args, three = args;
                one[2] = std::string("one") + extension;
                three[2] = std::string("three") + extension;
                one.insert(one.end(), {"--jobs", "1"});
                three.insert(three.end(), {"--jobs", "3"});
                Outcome a = run(one), b = run(three);
                ASSERT_EQ(a.exit_code, 0) << a.err;
                ASSERT_EQ(b.exit_code, 0) << b.err;
                std::string expected = frames_of(one[2]);
                EXPECT_NE(expected.find("0,"), std::string::npos);
                EXPECT_EQ(frames_of(three[2]), expected);
            }
}
#endif

// A worker held up while the others go on: the frames done after its own
// wait out of their workers' memory, its own is written from its memory
// once it goes on, and the others are dealt new frames meanwhile; the same
// bytes as one process.
TEST_F(CliJobs, AHeldUpWorkerHoldsUpTheWritingOnly) {
    std::string clip = read_file(path("clip.y4m"));
    size_t header = clip.find('\n') + 1;
    std::vector<std::string> settings = {"--tables", "t.kari", "--grain", "2", "--corrections", "c.csv"};
    std::vector<std::string> one = {"render", "clip.y4m", "-", "--jobs", "1"}, three = {"render", "-", "out.y4m",
                                                                                       "--jobs", "3", "--threads", "1"};
    one.insert(one.end(), settings.begin(), settings.end());
    three.insert(three.end(), settings.begin(), settings.end());
    std::string err = dir + ".err";
    Started s = start(dir, three, err);
    feed(s.feed, clip.substr(0, header));
    std::vector<pid_t> workers = wait_for_workers(s.pid, 3);
    ASSERT_EQ(workers.size(), 3u);
    wait_until_staged(dir);
    ASSERT_TRUE(staged_in(dir));
    kill(workers[0], SIGSTOP);  // the first frame is dealt to the first worker
    feed(s.feed, clip.substr(header));
    usleep(300000);
    kill(workers[0], SIGCONT);
    close(s.feed);
    ASSERT_TRUE(s.wait_exit());
    std::string said = read_file(err);
    unlink(err.c_str());
    ASSERT_EQ(s.exit_code(), 0) << said;
    EXPECT_TRUE(read_file(path("out.y4m")) == render(one));
}

// The raw frames a reader reads into the caller's memory (a worker's) are
// those read_raw gives: in place from a YUV4MPEG2 file, by a copy from a
// PNG sequence, with threads to convert on or without; after a frame read
// ahead for read(), from frame n on by seeking where the reader seeks, and
// on with read_raw; none past the end, none into too little room.
TEST_F(CliJobs, RawFramesReadIntoTheCallersMemory) {
    ASSERT_EQ(run({"render", "clip.y4m", "in%02d.png", "--jobs", "1"}).exit_code, 0);
    host::ThreadPool threads(3);
    for (const char* name : {"clip.y4m", "in%02d.png"}) {
        for (host::ThreadPool* pool : {(host::ThreadPool*)nullptr, &threads}) {
            SCOPED_TRACE(std::string(name) + (pool ? " on threads" : ""));
            std::unique_ptr<frontend::FrameReader> plain = frontend::open_reader(path(name)),
                                                   into = frontend::open_reader(path(name));
            if (pool) into->use_threads(pool);
            size_t room = into->raw_frame_bytes();
            std::vector<unsigned char> want, got(room + 1, 0xA5);
            host::Frame first;
            ASSERT_TRUE(plain->read_raw(want));
            ASSERT_TRUE(into->read(first));  // the next frame read ahead meanwhile
            for (int n = 1; n < FRAMES; ++n) {
                ASSERT_TRUE(plain->read_raw(want));
                ASSERT_EQ(into->read_raw_into(got.data(), room), want.size()) << n;
                EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << n;
            }
            EXPECT_EQ(got[room], 0xA5);
            EXPECT_EQ(into->read_raw_into(got.data(), room), 0u);
            EXPECT_EQ(into->read_raw_into(got.data(), room), 0u);

            std::unique_ptr<frontend::FrameReader> small = frontend::open_reader(path(name));
            std::vector<unsigned char> little(16, 0xA5);
            EXPECT_GT(small->read_raw_into(little.data(), little.size()), little.size());
            EXPECT_EQ(little, std::vector<unsigned char>(16, 0xA5));

            std::unique_ptr<frontend::FrameReader> seeking = frontend::open_reader(path(name)),
                                                   again = frontend::open_reader(path(name));
            if (pool) seeking->use_threads(pool);
            if (!seeking->seeks_frames()) continue;
            EXPECT_EQ(seeking->read_raw_at_into(FRAMES, got.data(), room), 0u);
            ASSERT_TRUE(again->read_raw_at(5, want));
            ASSERT_EQ(seeking->read_raw_at_into(5, got.data(), room), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            ASSERT_TRUE(again->read_raw(want));
            ASSERT_EQ(seeking->read_raw_into(got.data(), room), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            // and on with read_raw
            ASSERT_TRUE(again->read_raw(want));
            std::vector<unsigned char> next;
            ASSERT_TRUE(seeking->read_raw(next));
            EXPECT_TRUE(next == want);
        }
    }
}
