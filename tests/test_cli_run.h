// Running the pelskari program from the tests: its exit code, standard output
// and standard error, in a scratch directory of its own.
#ifndef PELSKARI_TESTS_TEST_CLI_RUN_H
#define PELSKARI_TESTS_TEST_CLI_RUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/y4m.h"
#include "host/sim_host.h"
#include "tests/support.h"

namespace cli_test {

struct Outcome {
    int exit_code = -1;
    std::string out, err;
};

// Runs pelskari with args in dir; `input` is fed to its standard input.
Outcome run_pelskari(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "");
// The same, ended by SIGALRM (exit 142) should it still run after `seconds`:
// a guard against a hang, not a measure of speed.
Outcome run_pelskari_guarded(unsigned seconds, const std::string& dir, const std::vector<std::string>& args);
// The same as an unprivileged user (nobody, kUnprivileged), whatever user
// the tests run as.
const unsigned kUnprivileged = 65534;
Outcome run_pelskari_unprivileged(const std::string& dir, const std::vector<std::string>& args);
// In a forked child: becomes the unprivileged user; false when it cannot.
bool become_unprivileged();

using testing_support::read_file;
using testing_support::write_file;
bool exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);

// A YUV4MPEG2 stream of frames made by the host's conversion of RGB pictures.
std::string y4m_stream(const frontend::Y4mFormat& format, const std::vector<host::Frame>& frames);
std::vector<host::Frame> y4m_frames(const std::string& stream, frontend::Y4mFormat* format = nullptr);
frontend::Y4mFormat y4m_format(int w, int h, frontend::Chroma chroma, const std::string& extra = "F25:1 Ip A1:1");

// A tiny 8 x 4 4:4:4 clip of three flat frames (60, 80, 100), and its first
// frame alone: enough input for the tests of what is written where.
extern const std::string kTinyClip;
extern const std::string kTinyOneFrame;

// A scratch directory per test.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        return run_pelskari(dir, args, input);
    }
    std::string dir;
};

}  // namespace cli_test

#endif
