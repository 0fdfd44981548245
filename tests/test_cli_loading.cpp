// Table and correction files loaded through the filter's buttons from the
// command line: only regular files are opened, so a device or a pipe no one
// writes to never holds the command; a correction file of which the filter
// reads nothing is said to be so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

const std::string kClip = [] {
    std::string s = "YUV4MPEG2 W8 H4 C444\n";
    for (int k = 0; k < 2; ++k) s += "FRAME\n" + std::string(96, (char)(60 + 40 * k));
    return s;
}();

// Long enough for any of these commands; only a hang reaches it.
const unsigned kHangGuardSeconds = 60;

class CliLoading : public CliTest {};

}  // namespace

// What is no regular file is refused by its kind, before anything opens it,
// by teach and render alike; the command returns at once and writes nothing.
TEST_F(CliLoading, OnlyRegularFilesAreLoaded) {
    write_file(path("in.y4m"), kClip);
    ASSERT_EQ(mkfifo(path("fifo.csv").c_str(), 0644), 0);  // no one ever writes to it
    ASSERT_EQ(mkfifo(path("fifo.kari").c_str(), 0644), 0);
    mkdir(path("folder.kari").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"teach", "in.y4m", "--corrections", "/dev/zero", "--save", "t.kari"},
         "cannot read the correction file /dev/zero: it is no regular file (a character device)"},
        {{"teach", "in.y4m", "--corrections", "fifo.csv", "--save", "t.kari"},
         "cannot read the correction file fifo.csv: it is no regular file (a named pipe)"},
        {{"teach", "in.y4m", "--tables", "fifo.kari", "--save", "t.kari"},
         "cannot read the table file fifo.kari: it is no regular file (a named pipe)"},
        {{"render", "in.y4m", "out.y4m", "--tables", "/dev/zero"},
         "cannot read the table file /dev/zero: it is no regular file (a character device)"},
        {{"render", "in.y4m", "out.y4m", "--corrections", "fifo.csv"}, "it is no regular file (a named pipe)"},
        {{"render", "in.y4m", "out.y4m", "--tables", "folder.kari"}, "cannot read the table file folder.kari: it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> before = list_dir(dir);
        Outcome r = run_pelskari_guarded(kHangGuardSeconds, dir, c.args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(list_dir(dir), before);
    }
}

// A correction file larger than the filter reads is refused in the filter's
// words (and in English); one of which the filter reads no correction loads
// with a warning, since the wrong file was most likely named.
TEST_F(CliLoading, ACorrectionFileWithoutACorrectionIsSaidToBeSo) {
    write_file(path("in.y4m"), kClip);
    ASSERT_EQ(run({"teach", "in.y4m", "--click", "1,1", "--save", "t.kari"}).exit_code, 0);
    ASSERT_EQ(run({"teach", "in.y4m", "--stamp", "1,1", "--save-corrections", "c.csv"}).exit_code, 0);
    write_file(path("garbage.csv"), "garbage\n");
    write_file(path("empty.csv"), "");
    int big = open(path("big.csv").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(big, 0);
    ASSERT_EQ(ftruncate(big, 64000001), 0);  // one byte past what the filter reads; sparse, so cheap
    close(big);
    struct Case {
        const char* file;
        int exit_code;
        const char* warning;  // null: none
    } cases[] = {
        {"garbage.csv", 0, "pelskari: warning: the correction file garbage.csv (8 bytes) holds no correction the "
                           "filter could read; none was loaded\n"},
        {"t.kari", 0, "pelskari: warning: the correction file t.kari (16777408 bytes) holds no correction"},
        {"empty.csv", 0, nullptr},  // an empty log, as the filter saves one
        {"c.csv", 0, nullptr},
        {"big.csv", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Outcome r = run({"render", "in.y4m", "out.y4m", "--tables", "t.kari", "--corrections", c.file});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (c.warning) {
            EXPECT_EQ(r.err.compare(0, strlen(c.warning), c.warning), 0) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else if (c.exit_code == 0) {
            EXPECT_EQ(r.err, "") << r.err;
        } else {
            EXPECT_NE(r.err.find("the filter refused the correction file big.csv"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("at most 64000000 bytes can be read"), std::string::npos) << r.err;
        }
    }
}
