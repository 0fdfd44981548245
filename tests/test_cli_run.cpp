#include "tests/test_cli_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tools/pelskari/files.h"

namespace cli_test {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Outcome run_pelskari(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
    std::string in_path = dir + "/.stdin", out_path = dir + "/.stdout", err_path = dir + "/.stderr";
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
        std::vector<char*> argv{const_cast<char*>(PELSKARI_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PELSKARI_CLI, argv.data());
        _exit(127);
    }
    Outcome r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return r;
}

cli::Y4mFormat y4m_format(int w, int h, cli::Chroma chroma, const std::string& extra) {
    std::string tags[] = {"C420jpeg", "C422", "C444", "Cmono"};
    return cli::parse_y4m_header("YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " " + extra + " " +
                                     tags[(int)chroma],
                                 "test");
}

std::string y4m_stream(const cli::Y4mFormat& format, const std::vector<host::Frame>& frames) {
    std::string s = format.header_line();
    std::vector<unsigned char> planes(format.frame_bytes());
    for (const host::Frame& f : frames) {
        cli::frame_to_planes(format, f, planes.data());
        s += "FRAME\n";
        s.append((const char*)planes.data(), planes.size());
    }
    return s;
}

std::vector<host::Frame> y4m_frames(const std::string& stream, cli::Y4mFormat* format_out) {
    std::vector<host::Frame> frames;
    size_t eol = stream.find('\n');
    if (eol == std::string::npos) {
        ADD_FAILURE() << "no YUV4MPEG2 header";
        return frames;
    }
    cli::Y4mFormat format = cli::parse_y4m_header(stream.substr(0, eol), "output");
    if (format_out) *format_out = format;
    size_t pos = eol + 1;
    while (pos < stream.size()) {
        size_t line_end = stream.find('\n', pos);
        EXPECT_EQ(stream.compare(pos, 5, "FRAME"), 0);
        if (line_end == std::string::npos || line_end + 1 + format.frame_bytes() > stream.size()) {
            ADD_FAILURE() << "truncated frame in output";
            break;
        }
        host::Frame f(format.w, format.h);
        cli::planes_to_frame(format, (const unsigned char*)stream.data() + line_end + 1, f);
        frames.push_back(f);
        pos = line_end + 1 + format.frame_bytes();
    }
    return frames;
}

void CliTest::SetUp() {
    char name[] = "/tmp/pelskari-cli-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
}

void CliTest::TearDown() {
    std::string command = "rm -rf '" + dir + "'";
    if (!dir.empty() && system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

}  // namespace cli_test
