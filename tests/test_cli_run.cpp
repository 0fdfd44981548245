/*
 * Runs the program under test as a child process and turns what it leaves behind into an Outcome.
 * The three public runners differ only in what they pass to run_in_child, which carries standard
 * input, output and error through dot files in the test's directory and reads them back once the
 * child has ended. Beside that, it builds and takes apart YUV4MPEG2 streams for the tests, and the
 * CliTest fixture gives each test a fresh directory and removes it afterwards.
 */
#include "tests/test_cli_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "frontend/files.h"

namespace cli_test {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Each frame holds 8 x 4 x 3 = 96 bytes, as 4:4:4 keeps three full-size planes.
const std::string kTinyClip = [] {
    std::string s = "YUV4MPEG2 W8 H4 C444\n";
    for (int k = 0; k < 3; ++k) s += "FRAME\n" + std::string(96, (char)(60 + 20 * k));
    return s;
}();

// Drops the last two records of 6 + 96 = 102 bytes each ("FRAME\n" and the planes). It must stay
// below kTinyClip, since constants in one file are initialised in order.
const std::string kTinyOneFrame = kTinyClip.substr(0, kTinyClip.size() - 2 * (6 + 96));

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

bool become_unprivileged() {
    if (getuid() != 0) return true;  // no one to give up
    // The user id goes last: once it is given up, the process may no longer change its groups.
    return setgroups(0, nullptr) == 0 && setgid(kUnprivileged) == 0 && setuid(kUnprivileged) == 0;
}

static Outcome run_in_child(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                            bool unprivileged, unsigned guard_seconds = 0);

Outcome run_pelskari(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
    return run_in_child(dir, args, input, false);
}

Outcome run_pelskari_guarded(unsigned seconds, const std::string& dir, const std::vector<std::string>& args) {
    return run_in_child(dir, args, "", false, seconds);
}

Outcome run_pelskari_unprivileged(const std::string& dir, const std::vector<std::string>& args) {
    return run_in_child(dir, args, "", true);
}

static Outcome run_in_child(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                            bool unprivileged, unsigned guard_seconds) {
    // dir must be absolute, because the child opens these paths after its chdir.
    std::string in_path = dir + "/.stdin", out_path = dir + "/.stdout", err_path = dir + "/.stderr";
    // Files rather than pipes: neither side can block on a full pipe, so the parent can simply
    // wait, however large the input or output.
    write_file(in_path, input);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Comes after the opens, so the capture files need not be accessible to the unprivileged
        // user; descriptors already open keep working.
        if (unprivileged && !become_unprivileged()) _exit(126);
        if (guard_seconds) alarm(guard_seconds);  // kept across exec
        std::vector<char*> argv{const_cast<char*>(PELSKARI_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PELSKARI_CLI, argv.data());
        // Reached only when execv fails; _exit keeps the child from running the test program's
        // exit handlers or flushing its copied buffers.
        _exit(127);
    }
    Outcome r;
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is reported as a shell does: SIGINT (2) gives 130.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    // Removed so that list_dir, which also returns dot files, does not show them to the test.
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return r;
}

frontend::Y4mFormat y4m_format(int w, int h, frontend::Chroma chroma, const std::string& extra) {
    std::string tags[] = {"C420jpeg", "C422", "C444", "Cmono"};
    // The enum's value indexes tags, so their order must follow frontend::Chroma.
    return frontend::parse_y4m_header("YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " " + extra + " " +
                                     tags[(int)chroma],
                                 "test");
}

std::string y4m_stream(const frontend::Y4mFormat& format, const std::vector<host::Frame>& frames) {
    std::string s = format.header_line();
    std::vector<unsigned char> planes(format.frame_bytes());
    for (const host::Frame& f : frames) {
        frontend::frame_to_planes(format, f, planes.data());
        s += "FRAME\n";
        s.append((const char*)planes.data(), planes.size());
    }
    return s;
}

std::vector<host::Frame> y4m_frames(const std::string& stream, frontend::Y4mFormat* format_out) {
    std::vector<host::Frame> frames;
    size_t eol = stream.find('\n');
    if (eol == std::string::npos) {
        ADD_FAILURE() << "no YUV4MPEG2 header";
        return frames;
    }
    frontend::Y4mFormat format = frontend::parse_y4m_header(stream.substr(0, eol), "output");
    if (format_out) *format_out = format;
    size_t pos = eol + 1;
    while (pos < stream.size()) {
        size_t line_end = stream.find('\n', pos);
        EXPECT_EQ(stream.compare(pos, 5, "FRAME"), 0);
        // A frame cut short ends the loop with a test failure, but the whole frames before it are
        // still returned.
        if (line_end == std::string::npos || line_end + 1 + format.frame_bytes() > stream.size()) {
            ADD_FAILURE() << "truncated frame in output";
            break;
        }
        host::Frame f(format.w, format.h);
        frontend::planes_to_frame(format, (const unsigned char*)stream.data() + line_end + 1, f);
        frames.push_back(f);
        pos = line_end + 1 + format.frame_bytes();
    }
    return frames;
}

void CliTest::SetUp() {
    char name[] = "/tmp/pelskari-cli-XXXXXX";
    // mkdtemp fills in name itself; on failure dir stays empty, which TearDown checks before
    // removing anything.
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
}

void CliTest::TearDown() {
    std::string command = "rm -rf '" + dir + "'";
    if (!dir.empty() && system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

}  // namespace cli_test
