// Running the pelskari program from the tests: its exit code, standard output
// and standard error, in a scratch directory of its own.
#ifndef PELSKARI_TESTS_TEST_CLI_RUN_H
#define PELSKARI_TESTS_TEST_CLI_RUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim_host.h"
#include "tests/support.h"
#include "tools/pelskari/y4m.h"

namespace cli_test {

struct Outcome {
    int exit_code = -1;
    std::string out, err;
};

// Runs pelskari with args in dir; `input` is fed to its standard input.
Outcome run_pelskari(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "");

using testing_support::read_file;
using testing_support::write_file;
bool exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);

// A YUV4MPEG2 stream of frames made by the host's conversion of RGB pictures.
std::string y4m_stream(const cli::Y4mFormat& format, const std::vector<host::Frame>& frames);
std::vector<host::Frame> y4m_frames(const std::string& stream, cli::Y4mFormat* format = nullptr);
cli::Y4mFormat y4m_format(int w, int h, cli::Chroma chroma, const std::string& extra = "F25:1 Ip A1:1");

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
