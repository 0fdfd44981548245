// Who may replace what: every file `pelskari` writes (render's OUT, teach's
// saves and previews) is refused where the user could not write it, and a
// replaced file keeps its owner and group; the filter's own save does the
// same. The name of OUT tells its kind, even for a named pipe; two previews
// never share a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "frontend/png_io.h"
#include "platform/headless/model.h"
#include "plugin/plugin.h"
#include "tests/test_cli_run.h"
#include "ui/ui.h"

using namespace cli_test;

namespace {

const std::string& kClip = kTinyClip;
const std::string& kOneFrame = kTinyOneFrame;

class CliOutputs : public CliTest {
protected:
    struct stat stat_of(const std::string& name) {
        struct stat st;
        EXPECT_EQ(stat(path(name).c_str(), &st), 0) << name;
        return st;
    }
    // The scratch folder open to the unprivileged user, as a shared folder is.
    void open_folder() { ASSERT_EQ(chmod(dir.c_str(), 01777), 0); }
    // Commands run as another user than the files' owner, which only root can arrange.
    bool can_run_as_another_user() { return getuid() == 0; }
};

}  // namespace

// A file the user could not write is not replaced, though the folder would
// let the program put a new file in its place: not by render, not by
// teach's saves or previews, not by the demo. A file in a folder the user
// may not write is refused before anything is done too.
TEST_F(CliOutputs, AFileTheUserCouldNotWriteIsRefused) {
    if (!can_run_as_another_user()) GTEST_SKIP() << "needs root to run as another user";
    open_folder();
    write_file(path("in.y4m"), kClip);
    write_file(path("one.y4m"), kOneFrame);
    mkdir(path("closed").c_str(), 0755);  // root's: no one else may write in it
    mkdir(path("demo").c_str(), 0777);
    chmod(path("demo").c_str(), 0777);
    struct Case {
        const char* what;
        const char* target;          // made by root, mode 0644, holding "old"
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"render's OUT", "ro.y4m", {"render", "in.y4m", "ro.y4m"}, "cannot write ro.y4m: Permission denied"},
        {"a PNG OUT", "ro.png", {"render", "one.y4m", "ro.png"}, "cannot write ro.png: Permission denied"},
        {"a picture of an output sequence", "f2.png", {"render", "in.y4m", "f%d.png"},
         "cannot write f2.png: Permission denied"},
        {"the table save", "ro.kari", {"teach", "in.y4m", "--click", "1,1", "--save", "ro.kari"},
         "cannot write ro.kari: Permission denied"},
        {"the correction save", "ro.csv", {"teach", "in.y4m", "--stamp", "1,1", "--save-corrections", "ro.csv"},
         "cannot write ro.csv: Permission denied"},
        {"a preview", "ro.png", {"teach", "in.y4m", "--click", "1,1", "--save", "t.kari", "--preview", "ro.png"},
         "cannot write ro.png: Permission denied"},
        {"the demo's clip", "demo/clip.y4m", {"demo", "demo"}, "cannot write demo/clip.y4m: Permission denied"},
        {"a new file in a closed folder", nullptr, {"render", "in.y4m", "closed/new.y4m"},
         "cannot create closed/new.y4m: Permission denied"},
        {"a save into a closed folder", nullptr, {"teach", "in.y4m", "--click", "1,1", "--save", "closed/t.kari"},
         "cannot create closed/t.kari: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target) write_file(path(c.target), "old");
        std::vector<std::string> before = list_dir(dir);
        Outcome r = run_pelskari_unprivileged(dir, c.args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (c.target) {
            EXPECT_EQ(read_file(path(c.target)), "old");
        }
        EXPECT_EQ(list_dir(dir), before);  // nothing else written
        EXPECT_EQ(list_dir(path("demo")).size(), std::string(c.what) == "the demo's clip" ? 1u : 0u);
        if (c.target) unlink(path(c.target).c_str());
    }
    // what the user may write is written as before
    write_file(path("mine.y4m"), "old");
    ASSERT_EQ(chown(path("mine.y4m").c_str(), kUnprivileged, kUnprivileged), 0);
    Outcome r = run_pelskari_unprivileged(dir, {"render", "in.y4m", "mine.y4m"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file(path("mine.y4m")) == kClip);
}

// A file replaced keeps its owner and group, where the program may give
// them (as root here); other names of the old file keep the old contents,
// since the file is replaced, not written through.
TEST_F(CliOutputs, AReplacedFileKeepsItsOwnerAndGroup) {
    if (!can_run_as_another_user()) GTEST_SKIP() << "only root may give a file to another user";
    write_file(path("in.y4m"), kClip);
    write_file(path("one.y4m"), kOneFrame);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"out.y4m", {"render", "in.y4m", "out.y4m"}},
        {"out.png", {"render", "one.y4m", "out.png"}},
        {"f1.png", {"render", "in.y4m", "f%d.png"}},
        {"t.kari", {"teach", "in.y4m", "--click", "1,1", "--save", "t.kari"}},
        {"c.csv", {"teach", "in.y4m", "--stamp", "1,1", "--save-corrections", "c.csv"}},
        {"p.png", {"teach", "in.y4m", "--click", "1,1", "--save", "u.kari", "--preview", "p.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path(c.name), "old");
        ASSERT_EQ(chown(path(c.name).c_str(), kUnprivileged, kUnprivileged + 1), 0);
        ASSERT_EQ(chmod(path(c.name).c_str(), 0640), 0);
        ASSERT_EQ(link(path(c.name).c_str(), path("other-name").c_str()), 0);
        Outcome r = run(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        struct stat st = stat_of(c.name);
        EXPECT_EQ(st.st_uid, kUnprivileged);
        EXPECT_EQ(st.st_gid, kUnprivileged + 1);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(read_file(path(c.name)), "old");
        EXPECT_EQ(read_file(path("other-name")), "old");
        unlink(path("other-name").c_str());
    }
}

// The filter's own save, as the editor's user presses it, refuses a file the
// user could not write and leaves it as it was; a file it may replace keeps
// its owner and group.
TEST_F(CliOutputs, TheFiltersOwnSaveRefusesAFileTheUserCouldNotWrite) {
    if (!can_run_as_another_user()) GTEST_SKIP() << "needs root to run as another user";
    open_folder();
    write_file(path("root.kari"), "old");  // root's, 0644
    write_file(path("mine.kari"), "old");
    ASSERT_EQ(chown(path("mine.kari").c_str(), kUnprivileged, kUnprivileged), 0);
    write_file(path("read-only.csv"), "old");
    ASSERT_EQ(chown(path("read-only.csv").c_str(), kUnprivileged, kUnprivileged), 0);
    ASSERT_EQ(chmod(path("read-only.csv").c_str(), 0444), 0);
    struct Case {
        const char* name;
        int button;
        bool saved;
    } cases[] = {
        {"root.kari", BUTTON_TABLE_SAVE, false},
        {"read-only.csv", BUTTON_CSV_SAVE, false},
        {"mine.kari", BUTTON_TABLE_SAVE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = fork();
        if (pid == 0) {
            if (!become_unprivileged()) _exit(126);
            host::SimHost h;
            h.add_frame(host::Frame(8, 4));
            h.start();
            headless::clear_message_boxes();
            h.answer_dialog(path(c.name));
            h.command(c.button);
            bool refused = !headless::message_boxes().empty();
            _exit(refused ? 10 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.saved ? 0 : 10) << "the filter's message shown (10) or not (0)";
        EXPECT_EQ(read_file(path(c.name)) == "old", !c.saved);
        struct stat st = stat_of(c.name);
        EXPECT_EQ(st.st_uid, std::string(c.name) == "root.kari" ? 0u : kUnprivileged);
        for (const std::string& name : list_dir(dir)) EXPECT_EQ(name.find("pelskari-new"), std::string::npos) << name;
    }
}

// OUT's name tells its kind for a named pipe as for a file: x.png takes a
// PNG picture, x.y4m and a pipe of no such name a YUV4MPEG2 stream.
TEST_F(CliOutputs, ThePipesNameTellsTheKindOfOutput) {
    write_file(path("in.y4m"), kClip);
    write_file(path("one.y4m"), kOneFrame);
    struct Case {
        const char* pipe;
        const char* in;
        const char* starts;
    } cases[] = {
        {"x.png", "one.y4m", "\x89PNG\r\n\x1a\n"},
        {"x.y4m", "in.y4m", "YUV4MPEG2 "},
        {"x", "in.y4m", "YUV4MPEG2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        ASSERT_EQ(mkfifo(path(c.pipe).c_str(), 0644), 0);
        std::string got;
        std::thread reader([&] { got = read_file(path(c.pipe)); });
        Outcome r = run({"render", c.in, c.pipe});
        reader.join();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(got.compare(0, strlen(c.starts), c.starts), 0) << got.substr(0, 16);
        if (std::string(c.pipe) == "x.png") {
            write_file(path("got.png"), got);
            EXPECT_EQ(frontend::read_png(path("got.png")).w, 8);
        }
        unlink(path(c.pipe).c_str());
    }
    // a clip of several frames is refused before anything goes into a pipe named as one picture
    ASSERT_EQ(mkfifo(path("x.png").c_str(), 0644), 0);
    Outcome r = run({"render", "in.y4m", "x.png"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("x.png is a single picture but the input has more than one frame"), std::string::npos)
        << r.err;
}

// Two previews never share a file, whatever the names: the one written
// first would be lost. A preview that could not be written is told before
// anything is saved.
TEST_F(CliOutputs, PreviewsAreCheckedBeforeAnythingIsSaved) {
    write_file(path("in.y4m"), kClip);
    mkdir(path("dir.png").c_str(), 0755);
    struct Case {
        const char* what;
        std::vector<std::string> previews;
        int exit_code;
        const char* message;
    } cases[] = {
        {"tint and matte on one file", {"--preview", "p.png", "--preview-matte", "p.png"}, 2,
         "--preview-matte and --preview both write p.png"},
        {"the same preview twice", {"--preview", "p.png", "--preview", "./p.png"}, 2,
         "--preview and --preview both write ./p.png"},
        {"a sequence over a single picture", {"--preview", "k%d.png", "--preview-matte", "k3.png"}, 2,
         "--preview-matte and --preview both write k3.png"},
        {"into a missing folder", {"--preview", "no/p.png"}, 1, "cannot create no/p.png: No such file or directory"},
        {"a folder", {"--preview", "dir.png"}, 1, "cannot create dir.png: it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"teach", "in.y4m", "--click", "1,1,2", "--save", "t.kari"};
        args.insert(args.end(), c.previews.begin(), c.previews.end());
        std::vector<std::string> before = list_dir(dir);
        Outcome r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(list_dir(dir), before);  // no table file saved
    }
}
