// `pelskari` stopped from outside: a signal ends it at once, whatever frame
// it is on, and a failed write ends it at the first failure; either way the
// old OUT survives and no temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

const int kW = 64, kH = 32;
const std::string kHeader = "YUV4MPEG2 W64 H32 C444\n";

std::string frames(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "FRAME\n" + std::string(3 * kW * kH, (char)(50 + 30 * (k % 5)));
    return s;
}

// A program started in dir with its standard input and output on pipes the
// test holds, so it can feed frames, read output and wait for it.
struct Running {
    pid_t pid = -1;
    int in = -1, out = -1;  // the test's ends
    int status = 0;
    bool ended = false;

    // Whether it has ended within about ms milliseconds.
    bool ended_within(int ms) {
        for (int i = 0; !ended && i <= ms / 10; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
            else usleep(10000);
        }
        return ended;
    }
    // Waits up to a minute (a guard against a hang, not a measure of speed).
    bool wait_exit() {
        if (ended_within(60000)) return true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
};

Running start(const std::string& dir, const std::vector<std::string>& args, const std::string& err_path,
              std::function<void()> in_child = nullptr) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    Running r;
    r.pid = fork();
    if (r.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(in[0], 0);
        dup2(out[1], 1);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
        if (in_child) in_child();
        std::vector<char*> argv{const_cast<char*>(PELSKARI_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PELSKARI_CLI, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    r.in = in[1];
    r.out = out[0];
    return r;
}

void feed(int fd, const std::string& bytes) {
    size_t put = 0;
    while (put < bytes.size()) {
        ssize_t k = write(fd, bytes.data() + put, bytes.size() - put);
        if (k <= 0) break;
        put += (size_t)k;
    }
}

class CliStopping : public CliTest {
protected:
    std::string err_path() const { return dir + "/../" + dir.substr(dir.rfind('/') + 1) + ".stderr"; }
    void TearDown() override {
        unlink(err_path().c_str());
        CliTest::TearDown();
    }
    bool temporary_file_exists() {
        for (const std::string& name : list_dir(dir))
            if (name[0] == '.') return true;
        return false;
    }
    void wait_for_temporary_file() {
        for (int i = 0; i < 6000 && !temporary_file_exists(); ++i) usleep(10000);
        ASSERT_TRUE(temporary_file_exists());
    }
};

}  // namespace

// Each stop signal ends a render at once: while it waits for input, and
// within the only (and so the last) frame of a file however long that frame
// takes. OUT stays as it was, no temporary file is left, the exit is 128 +
// the signal.
TEST_F(CliStopping, ASignalStopsAtOnceAndLeavesTheOldOutput) {
    // a large noisy frame with every clean-up step: long to work on
    std::string big = "YUV4MPEG2 W2048 H2048 C444\nFRAME\n";
    unsigned seed = 1;
    for (size_t i = 0; i < (size_t)3 * 2048 * 2048; ++i) {
        seed = seed * 1103515245u + 12345u;
        big.push_back((char)(seed >> 16));
    }
    write_file(path("big.y4m"), big);
    struct Case {
        const char* what;
        int sig;
        bool from_pipe;  // else the big frame from a file
    } cases[] = {
        {"SIGINT waiting for input", SIGINT, true},     {"SIGTERM waiting for input", SIGTERM, true},
        {"SIGHUP waiting for input", SIGHUP, true},     {"SIGINT within the last frame", SIGINT, false},
        {"SIGTERM within the last frame", SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path("out.y4m"), "old");
        std::vector<std::string> args = {"render", c.from_pipe ? "-" : "big.y4m", "out.y4m"};
        if (!c.from_pipe) args.insert(args.end(), {"--grain", "999", "--round", "20", "--mask-type", "3"});
        Running r = start(dir, args, err_path());
        if (c.from_pipe) feed(r.in, kHeader + frames(2));
        wait_for_temporary_file();
        // the signals are caught, not held back: a program it starts gets them as
        // usual (the C library holds every signal for a moment while it starts a
        // thread, as the render does for its reading and writing: look again then)
        std::string status, blocked_line;
        for (int look = 0; look < 50; ++look) {
            status = read_file("/proc/" + std::to_string(r.pid) + "/status");
            size_t at = status.find("SigBlk:");
            if (at == std::string::npos) break;
            unsigned long long blocked = strtoull(status.c_str() + at + 7, nullptr, 16);
            blocked_line = (blocked & (1ull << (c.sig - 1))) ? status.substr(at, 30) : "";
            if (blocked_line.empty()) break;
            usleep(1000);
        }
        EXPECT_EQ(blocked_line, "");
        kill(r.pid, c.sig);
        ASSERT_TRUE(r.wait_exit()) << "it did not stop";
        EXPECT_EQ(r.exit_code(), 128 + c.sig);
        EXPECT_EQ(read_file(path("out.y4m")), "old");
        EXPECT_FALSE(temporary_file_exists());
        EXPECT_NE(read_file(err_path()).find("interrupted"), std::string::npos);
        close(r.in);
        close(r.out);
    }
}

// A write that fails ends the render at once, with its input still open and
// more frames to come: a closed pipe quietly (as SIGPIPE would), a full
// device or a file that may grow no more with one line; the old OUT stays.
TEST_F(CliStopping, AFailedWriteStopsAtOnce) {
    signal(SIGPIPE, SIG_IGN);  // the feeding ends when the render does
    struct Case {
        const char* what;
        const char* out;
        bool close_reader;       // standard output's reader goes away after 1000 bytes
        long file_size_limit;    // 0: none
        int exit_code;
        const char* message;     // null: nothing on standard error
    } cases[] = {
        {"closed pipe", "-", true, 0, 128 + SIGPIPE, nullptr},
        {"full device", "/dev/full", false, 0, 1, "cannot write /dev/full: No space left on device"},
        {"file at its size limit", "out.y4m", false, 10000, 1, "cannot write out.y4m: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path("out.y4m"), "old");
        Running r = start(dir, {"render", "-", c.out}, err_path(), [&c] {
            if (!c.file_size_limit) return;
            signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the signal ending the program
            struct rlimit limit = {(rlim_t)c.file_size_limit, (rlim_t)c.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        // more than the output buffer holds, fed as the render reads it
        std::thread feeder([&r] { feed(r.in, kHeader + frames(400)); });
        if (c.close_reader) {
            char buffer[1000];
            size_t got = 0;
            for (ssize_t k; got < sizeof buffer && (k = read(r.out, buffer, sizeof buffer - got)) > 0;) got += k;
            close(r.out);
            r.out = -1;
        }
        // the input stays open: only the failed write can end the render
        bool stopped = r.wait_exit();
        feeder.join();
        ASSERT_TRUE(stopped) << "it did not stop";
        EXPECT_EQ(r.exit_code(), c.exit_code);
        std::string err = read_file(err_path());
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(read_file(path("out.y4m")), "old");
        EXPECT_FALSE(temporary_file_exists());
        close(r.in);
        if (r.out >= 0) close(r.out);
    }
}

// A signal that comes after teach's saves stops it too: what was saved
// stays, the rest (a preview into a pipe no one reads yet) is not done, and
// the exit is 128 + the signal with "interrupted", as anywhere else.
TEST_F(CliStopping, TeachStopsAfterItsSavesWhenAsked) {
    write_file(path("in.y4m"), kHeader + frames(3));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        unlink(path("t.kari").c_str());
        ASSERT_EQ(mkfifo(path("p.png").c_str(), 0644), 0);  // the preview waits there for a reader
        Running r = start(dir, {"teach", "in.y4m", "--click", "1,1,2", "--save", "t.kari", "--preview", "p.png"},
                          err_path());
        for (int i = 0; i < 6000 && !exists(path("t.kari")); ++i) usleep(10000);
        ASSERT_TRUE(exists(path("t.kari")));
        kill(r.pid, sig);
        // Time for the signal to take effect (a loaded machine may be slow to
        // run the thread that acts on it); then a reader for the preview, so
        // that a teach that went on regardless could finish it.
        r.ended_within(3000);
        int reader = open(path("p.png").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_TRUE(r.wait_exit()) << "it did not stop";
        close(reader);
        EXPECT_EQ(r.exit_code(), 128 + sig);
        std::string err = read_file(err_path());
        EXPECT_NE(err.find("pelskari: interrupted\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("no frame"), std::string::npos) << err;
        EXPECT_EQ(read_file(path("t.kari")).size(), 16777408u);  // the save stays whole
        close(r.in);
        close(r.out);
        unlink(path("p.png").c_str());
    }
}

// Stopped while the progress line shows, "interrupted" starts a line of its
// own after it.
TEST_F(CliStopping, InterruptedStartsItsOwnLineAfterTheProgress) {
    int terminal = -1;
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {  // standard error on the terminal, input from the test, output to a file
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        int out = open("out.y4m.test", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        close(out);
        execl(PELSKARI_CLI, PELSKARI_CLI, "render", "-", "out.y4m", (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    feed(in[1], kHeader + frames(2));
    // what the terminal shows, until the progress line has drawn
    std::string shown;
    auto read_terminal = [&](const char* until) {
        for (int i = 0; i < 600 && shown.find(until) == std::string::npos; ++i) {  // a minute at most
            struct pollfd ready = {terminal, POLLIN, 0};
            if (poll(&ready, 1, 100) == 0) continue;
            char buffer[256];
            ssize_t k = read(terminal, buffer, sizeof buffer);
            if (k <= 0) break;  // the program ended
            shown.append(buffer, (size_t)k);
        }
    };
    read_terminal("frame 1");  // drawn at once; the next ones a while later
    ASSERT_NE(shown.find("frame 1"), std::string::npos) << shown;
    kill(pid, SIGINT);
    read_terminal("interrupted\r\n");
    int status = 0;
    waitpid(pid, &status, 0);
    close(in[1]);
    close(terminal);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130);
    size_t at = shown.find("pelskari: interrupted");
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_EQ(shown[at - 1], '\n') << shown;  // the terminal's CR LF for the line end
    EXPECT_NE(shown.rfind("\rframe", at), std::string::npos) << shown;
}
