// Files written by `pelskari`: never one it reads, never one file for two
// outputs, pipes and devices written as they are, the mode of a replaced
// file kept, and every name that fits written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

const std::string& kClip = kTinyClip;
const std::string& kOneFrame = kTinyOneFrame;

class CliFiles : public CliTest {
protected:
    // in.y4m, and t.kari and c.csv taught from it
    void make_inputs() {
        write_file(path("in.y4m"), kClip);
        write_file(path("one.y4m"), kOneFrame);
        Outcome r = run({"teach", "in.y4m", "--click", "1,1", "--stamp", "2,2", "--save", "t.kari",
                         "--save-corrections", "c.csv"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    mode_t mode_of(const std::string& name) {
        struct stat st;
        EXPECT_EQ(stat(path(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    }
    // No hidden temporary file is left beside the outputs.
    void expect_no_temporary_files() {
        for (const std::string& name : list_dir(dir)) EXPECT_NE(name[0], '.') << name;
    }
};

}  // namespace

// OUT (or a save) reaching a file the command reads, by a link or by name,
// is refused before anything is written, and the file read stays as it was.
TEST_F(CliFiles, NoOutputReplacesAFileRead) {
    make_inputs();
    struct Case {
        const char* what;
        const char* link;    // made as a symbolic link to target, when set
        const char* target;
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {"OUT a link to the table file", "out.y4m", "t.kari", {"render", "in.y4m", "out.y4m", "--tables", "t.kari"}, 1,
         "out.y4m is the table file itself"},
        {"OUT a link to the correction file", "out.y4m", "c.csv",
         {"render", "in.y4m", "out.y4m", "--tables", "t.kari", "--corrections", "c.csv"}, 1,
         "out.y4m is the correction file itself"},
        {"OUT a link to IN, read for chB too", "out.y4m", "in.y4m", {"render", "in.y4m", "out.y4m", "--chb"}, 1,
         "out.y4m is the input itself"},
        {"OUT the table file by name", nullptr, nullptr, {"render", "in.y4m", "t.kari.y4m", "--tables", "t.kari.y4m"},
         1, "t.kari.y4m is the table file itself"},
        {"both saves one file", nullptr, nullptr,
         {"teach", "in.y4m", "--click", "1,1", "--save", "x.kari", "--save-corrections", "x.kari"}, 2,
         "--save and --save-corrections both name x.kari"},
        {"both saves one file through a link", "y.csv", "t.kari",
         {"teach", "in.y4m", "--click", "1,1", "--save", "t.kari", "--save-corrections", "y.csv"}, 2,
         "both name y.csv"},
        {"corrections saved over the table file", nullptr, nullptr,
         {"teach", "in.y4m", "--tables", "t.kari", "--stamp", "1,1", "--save-corrections", "t.kari"}, 1,
         "t.kari is the table file itself"},
        {"tables saved over the correction file", nullptr, nullptr,
         {"teach", "in.y4m", "--corrections", "c.csv", "--click", "1,1", "--save", "c.csv"}, 1,
         "c.csv is the correction file itself"},
        {"tables saved over IN through a link", "in.kari", "in.y4m",
         {"teach", "in.y4m", "--click", "1,1", "--save", "in.kari"}, 1, "in.kari is the input itself"},
    };
    write_file(path("t.kari.y4m"), read_file(path("t.kari")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.link) {
            ASSERT_EQ(symlink(c.target, path(c.link).c_str()), 0);
        }
        std::vector<std::string> before = list_dir(dir);
        std::string tables = read_file(path("t.kari")), corrections = read_file(path("c.csv"));
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(list_dir(dir), before);
        EXPECT_TRUE(read_file(path("t.kari")) == tables);
        EXPECT_EQ(read_file(path("c.csv")), corrections);
        EXPECT_TRUE(read_file(path("in.y4m")) == kClip);
        if (c.link) unlink(path(c.link).c_str());
    }
}

// A table or correction file taught further is saved over the file it was
// loaded from, as the filter's own buttons allow.
TEST_F(CliFiles, TeachingOnSavesOverTheFileLoaded) {
    make_inputs();
    std::string tables = read_file(path("t.kari")), corrections = read_file(path("c.csv"));
    Outcome r = run({"teach", "in.y4m", "--tables", "t.kari", "--corrections", "c.csv", "--click", "5,2,2",
                     "--stamp", "6,3", "--save", "t.kari", "--save-corrections", "c.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(read_file(path("t.kari")) == tables);
    EXPECT_EQ(read_file(path("c.csv")).compare(0, corrections.size(), corrections), 0);
    EXPECT_GT(read_file(path("c.csv")).size(), corrections.size());
    expect_no_temporary_files();
}

// A named pipe or a device as OUT is written into, not replaced.
TEST_F(CliFiles, PipesAndDevicesAreWrittenAsTheyAre) {
    write_file(path("in.y4m"), kClip);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] { got = read_file(path("pipe")); });
    Outcome r = run({"render", "in.y4m", "pipe", "--mask-type", "0"});
    reader.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(got == kClip);
    struct stat st;
    ASSERT_EQ(lstat(path("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    r = run({"render", "in.y4m", "/dev/null"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // the filter's saves replace a file: a device or a pipe is refused
    for (const char* save : {"--save", "--save-corrections"})
        for (const std::string& target : {std::string("/dev/null"), path("pipe")}) {
            r = run({"teach", "in.y4m", "--click", "1,1", save, target});
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find(" as " + target + ": it is no regular file"), std::string::npos) << r.err;
        }
    ASSERT_EQ(lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"in.y4m", "pipe"}));
}

// A file replaced keeps its mode; a new one gets the usual mode for new files.
TEST_F(CliFiles, ReplacedFilesKeepTheirMode) {
    make_inputs();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"out.y4m", {"render", "in.y4m", "out.y4m"}},
        {"out.png", {"render", "one.y4m", "out.png"}},
        {"t.kari", {"teach", "in.y4m", "--click", "2,2", "--save", "t.kari"}},
        {"c.csv", {"teach", "in.y4m", "--stamp", "2,2", "--save-corrections", "c.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(path(c.name).c_str());
        mode_t mask = umask(022);
        Outcome r = run(c.args);
        umask(mask);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(mode_of(c.name), 0644u);
        for (mode_t mode : {0600u, 0640u, 0444u}) {
            ASSERT_EQ(chmod(path(c.name).c_str(), mode), 0);
            r = run(c.args);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(mode_of(c.name), mode);
        }
    }
    expect_no_temporary_files();
}

// Names up to the longest a folder holds are written, by render and by the
// filter's saves alike: the temporary name beside them fits too.
TEST_F(CliFiles, EveryNameThatFitsIsWritten) {
    write_file(path("in.y4m"), kClip);
    write_file(path("one.y4m"), kOneFrame);
    long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GE(limit, 255);
    for (size_t length : {200, 240, 243, 250, 255}) {
        SCOPED_TRACE(length);
        struct Case {
            const char* extension;
            std::vector<std::string> args;  // the name is added at the end
        } cases[] = {
            {".y4m", {"render", "in.y4m"}},
            {".png", {"render", "one.y4m"}},
            {".kari", {"teach", "in.y4m", "--click", "1,1", "--save"}},
            {".csv", {"teach", "in.y4m", "--stamp", "1,1", "--save-corrections"}},
        };
        for (const Case& c : cases) {
            std::string name = std::string(length - strlen(c.extension), 'n') + c.extension;
            std::vector<std::string> args = c.args;
            if (args[0] == "render") {
                args.insert(args.begin() + 2, name);
            } else {
                args.push_back(name);
            }
            for (int twice = 0; twice < 2; ++twice) {  // a new file, then one replaced
                Outcome r = run(args);
                EXPECT_EQ(r.exit_code, 0) << c.extension << ": " << r.err;
                EXPECT_TRUE(exists(path(name))) << c.extension;
            }
            unlink(path(name).c_str());
        }
    }
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"in.y4m", "one.y4m"}));
}
