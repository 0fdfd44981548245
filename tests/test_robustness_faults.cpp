// Faults from outside: a file system that is full or read-only under a save,
// a "file" that cannot be read like one under a load, and working memory that
// cannot be committed. Each keeps what the user had and never crashes.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/buffers.h"
#include "corrections/corrections.h"
#include "tables/tables.h"
#include "tests/test_robustness_support.h"
#include "ui/ui.h"

namespace {

using robustness::read_file;
using robustness::RobustnessTest;
using robustness::ScratchFolder;
using robustness::write_file;
using testing_support::rgb;
using testing_support::sjis;

const size_t kTableFileBytes = 16777408;

// A small file system of the test's own (tmpfs), which needs the right to mount.
class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes) {
        std::string options = "size=" + std::to_string(bytes);
        mounted_ = mount("tmpfs", scratch_.dir().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(scratch_.dir().c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string path(const std::string& name) const { return scratch_.path(name); }
    // Takes up the room that is left.
    void fill() {
        FILE* f = fopen(path("filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        static const char block[4096] = {};
        while (fwrite(block, 1, sizeof block, f) == sizeof block) {
        }
        fclose(f);
    }
    void make_read_only() {
        ASSERT_EQ(mount(nullptr, scratch_.dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(scratch_.dir().c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    ScratchFolder scratch_;
    bool mounted_ = false;
};

std::vector<unsigned char> bytes_of(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

class FileFaults : public RobustnessTest {
protected:
    void SetUp() override {
        RobustnessTest::SetUp();
        h().add_frame(testing_support::frame_of(40, 30, [](int x, int y) { return rgb(6 * x, 8 * y, 90); }));
        // Something worth keeping: a colour picked, two corrections recorded.
        h().set_check(CHECK_PICK_MODE, 1);
        h().process();
        h().mouse_down(5, 5);
        h().set_check(CHECK_PICK_MODE, 0);
        h().set_check(CHECK_RECORD_MODE, 1);
        h().mouse_down(3, 3);
        h().mouse_down(9, 9);
        h().set_check(CHECK_RECORD_MODE, 0);
        headless::clear_message_boxes();
    }
    void press(int button, const std::string& file) {
        h().answer_dialog(file);
        h().command(button);
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& m : headless::message_boxes()) {
            EXPECT_EQ(m.caption, sjis("ペルスカリフィルタ"));
            EXPECT_EQ(m.owner, h().filter_window);
            out.push_back(m.text);
        }
        headless::clear_message_boxes();
        return out;
    }
    std::vector<unsigned char> live_tables() const {
        std::vector<unsigned char> out(kTableFileBytes);
        memcpy(out.data(), &tables_state.table_header, 128);
        memcpy(out.data() + 128, tables_state.table_settings, 64);
        memcpy(out.data() + 192, color_table, COLOR_TABLE_BYTES);
        return out;
    }
};

#define NEED_MOUNT(fs)                                                                 \
    if (!(fs).mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root)"

// A save onto a full file system fails part way: the old files stay as they
// were, nothing is left beside them, and the user is told which file.
TEST_F(FileFaults, SavesOntoAFullFileSystemKeepTheOldFilesAndSaySo) {
    SmallFileSystem fs(1 << 20);
    NEED_MOUNT(fs);
    write_file(fs.path("take1.kari"), bytes_of("the old tables"));
    write_file(fs.path("take1.csv"), bytes_of("1, 0, 3, 4, 4\n"));
    fs.fill();

    press(BUTTON_TABLE_SAVE, fs.path("take1.kari"));
    EXPECT_EQ(messages(), std::vector<std::string>{sjis("色抜きテーブルデータ(kari)ファイルに書き込めません[") +
                                                   fs.path("take1.kari") + "]"});
    press(BUTTON_CSV_SAVE, fs.path("take1.csv"));
    EXPECT_EQ(messages(),
              std::vector<std::string>{sjis("手動修正データ(CSV)ファイルに書き込めません[") + fs.path("take1.csv") + "]"});

    EXPECT_EQ(read_file(fs.path("take1.kari")), bytes_of("the old tables"));
    EXPECT_EQ(read_file(fs.path("take1.csv")), bytes_of("1, 0, 3, 4, 4\n"));
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"filler", "take1.csv", "take1.kari"}));
    EXPECT_EQ(corrections_state.correction_count, 2);  // and the module still holds what it had

    unlink(fs.path("filler").c_str());  // room again: the same save goes through
    press(BUTTON_CSV_SAVE, fs.path("take1.csv"));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(read_file(fs.path("take1.csv")), bytes_of("     0,     0,   5,    3,    3\n     0,     0,   5,    9,    9\n"));
}

// With room for one table file but not for two, the new file cannot be
// completed beside the old one, which stays whole.
TEST_F(FileFaults, ATableSaveThatFitsOnlyInPlaceOfTheOldFileKeepsIt) {
    SmallFileSystem fs(kTableFileBytes + (1 << 20));
    NEED_MOUNT(fs);
    press(BUTTON_TABLE_SAVE, fs.path("take1.kari"));
    ASSERT_TRUE(messages().empty());
    std::vector<unsigned char> saved = read_file(fs.path("take1.kari"));
    ASSERT_EQ(saved.size(), kTableFileBytes);
    EXPECT_TRUE(saved == live_tables());

    h().set_check(CHECK_PICK_MODE, 1);
    h().mouse_down(30, 20);  // the tables change
    h().set_check(CHECK_PICK_MODE, 0);
    press(BUTTON_TABLE_SAVE, fs.path("take1.kari"));
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(read_file(fs.path("take1.kari")) == saved);
    EXPECT_EQ(fs.names(), std::vector<std::string>{"take1.kari"});
}

// A folder the user may not write to: root may write anywhere, but not onto a
// read-only file system. The save cannot even start; loading from there works.
TEST_F(FileFaults, SavesIntoAReadOnlyFolderKeepTheOldFilesAndSaySo) {
    SmallFileSystem fs(kTableFileBytes + (1 << 20));
    NEED_MOUNT(fs);
    press(BUTTON_TABLE_SAVE, fs.path("take1.kari"));
    press(BUTTON_CSV_SAVE, fs.path("take1.csv"));
    ASSERT_TRUE(messages().empty());
    std::vector<unsigned char> tables = read_file(fs.path("take1.kari")), csv = read_file(fs.path("take1.csv"));
    fs.make_read_only();

    h().set_check(CHECK_RECORD_MODE, 1);
    h().mouse_down(20, 20);
    press(BUTTON_TABLE_SAVE, fs.path("take1.kari"));
    press(BUTTON_CSV_SAVE, fs.path("take1.csv"));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  sjis("色抜きテーブルデータ(kari)ファイルファイルが開けません[") + fs.path("take1.kari") + "]",
                  sjis("手動修正データ(CSV)ファイルが開けません[") + fs.path("take1.csv") + "]"}));
    EXPECT_TRUE(read_file(fs.path("take1.kari")) == tables);
    EXPECT_TRUE(read_file(fs.path("take1.csv")) == csv);
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"take1.csv", "take1.kari"}));

    EXPECT_EQ(corrections_state.correction_count, 3);
    press(BUTTON_CSV_LOAD, fs.path("take1.csv"));
    press(BUTTON_TABLE_LOAD, fs.path("take1.kari"));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(corrections_state.correction_count, 2);
}

// A pipe delivers a table file's bytes but cannot tell its length: the load
// is refused and the tables stay as they were.
TEST_F(FileFaults, ATableFileFromAPipeChangesNothing) {
    ScratchFolder folder;
    std::string good = folder.path("good.kari"), pipe = folder.path("pipe.kari");
    press(BUTTON_TABLE_SAVE, good);
    h().set_check(CHECK_PICK_MODE, 1);
    h().mouse_down(30, 20);
    h().set_check(CHECK_PICK_MODE, 0);
    std::vector<unsigned char> before = live_tables(), file = read_file(good);
    ASSERT_NE(before, file);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    sighandler_t old_handler = signal(SIGPIPE, SIG_IGN);  // the reader may stop early
    std::thread writer([&] {
        int fd = open(pipe.c_str(), O_WRONLY);
        for (size_t done = 0; fd >= 0 && done < file.size();) {
            ssize_t n = write(fd, file.data() + done, file.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        if (fd >= 0) close(fd);
    });
    press(BUTTON_TABLE_LOAD, pipe);
    writer.join();
    signal(SIGPIPE, old_handler);

    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(live_tables() == before);
}

// A folder chosen as the file: it opens for reading here, but reading fails.
// Neither the tables nor the log change, even right after a good load, whose
// bytes are still in the table header's staging area.
TEST_F(FileFaults, AFolderChosenAsTheFileChangesNothing) {
    ScratchFolder folder;
    press(BUTTON_TABLE_SAVE, folder.path("good.kari"));
    press(BUTTON_TABLE_LOAD, folder.path("good.kari"));
    ASSERT_TRUE(messages().empty());
    mkdir(folder.path("tables.kari").c_str(), 0700);
    mkdir(folder.path("corrections.csv").c_str(), 0700);
    std::vector<unsigned char> before = live_tables();

    press(BUTTON_TABLE_LOAD, folder.path("tables.kari"));
    press(BUTTON_CSV_LOAD, folder.path("corrections.csv"));
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_TRUE(live_tables() == before);
    EXPECT_EQ(corrections_state.correction_count, 2);
    EXPECT_EQ(h().filter_window_title(), sjis("ペルスカリ(手動修正Step数=2)"));
}

// ---- working memory that cannot be committed ----

// With any one of the six buffers missing at start the module holds none:
// every frame passes unchanged and every path of the message handler — each
// mode with every mouse flag, inside and outside the frame, the keys, every
// button with a file chosen, messages it does not handle — changes nothing,
// opens no dialog and shows no message.
class CommitFailure : public testing_support::HostTest, public ::testing::WithParamInterface<int> {};

TEST_P(CommitFailure, LeavesAModuleThatPassesEveryFrameAndRefusesEveryCommand) {
    ScratchFolder folder;
    std::string tables = folder.path("t.kari"), csv = folder.path("c.csv");
    {  // files a working module would load
        host::SimHost good;
        good.add_frame(testing_support::solid_frame(8, 8, rgb(1, 2, 3)));
        good.answer_dialog(tables);
        good.command(BUTTON_TABLE_SAVE);
        write_file(csv, bytes_of("0, 10, 5, 3, 3\n"));
        ASSERT_EQ(read_file(tables).size(), kTableFileBytes);
    }
    headless::reset();
    testing_support::reset_module_state();
    host_ = std::make_unique<host::SimHost>();
    headless::fail_commit_at(GetParam());
    host::Frame in = testing_support::frame_of(24, 16, [](int x, int y) { return rgb(10 * x, 15 * y, 40); });
    h().add_frame(in);
    h().add_frame(testing_support::solid_frame(24, 16, rgb(200, 0, 0)));
    h().start();
    ASSERT_EQ(h().init_result, TRUE);
    ASSERT_EQ(headless::live_commits(), 0);
    h().set_track(TRACK_MASK_TYPE, 3);  // would paint every pixel if keying ran
    std::string title = h().filter_window_title();

    const int modes[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (const auto& mode : modes) {
        h().set_check(CHECK_PICK_MODE, mode[0]);
        h().set_check(CHECK_RECORD_MODE, mode[1]);
        h().set_check(CHECK_RANGE_MODE, mode[2]);
        for (int t = 0; t < 7; ++t) h().set_check(CHECK_TABLE1 + t, 1);
        for (int flags = 0; flags < 16; ++flags)
            for (auto point : {std::pair<int, int>{3, 3}, {0, 0}, {23, 15}, {-1, -1}, {24, 16}, {-32768, 32767}}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode[0] << mode[1] << mode[2] << " flags " << flags);
                EXPECT_EQ(h().mouse_down(point.first, point.second, flags), 0);
                EXPECT_EQ(h().mouse_move(point.first, point.second, flags), 0);
            }
        EXPECT_EQ(h().key_down(UNDO_KEY), 0);
        EXPECT_EQ(h().key_down(UNDO_KEY | 0x80), 0);
        EXPECT_EQ(h().key_down('A'), 0);
        for (int id = BUTTON_TABLE_LOAD; id <= BUTTON_CSV_UNDO; ++id) {
            h().answer_dialog(id == BUTTON_TABLE_LOAD || id == BUTTON_TABLE_SAVE ? tables : csv);
            h().command(id);
            h().dialog_answers.clear();
        }
        EXPECT_EQ(h().command(BUTTON_CSV_UNDO), 0);
        EXPECT_EQ(h().command(40120), 0);
        EXPECT_EQ(h().send(0x400, 1, 2), 0);
        for (int chb = 0; chb < 4; ++chb) {
            h().set_check(CHECK_CHB_REPLACE, chb & 1);
            h().set_check(CHECK_CHB_ALONE, chb >> 1);
            EXPECT_TRUE(h().process(0).same_image(in));
        }
    }
    EXPECT_TRUE(h().dialog_calls.empty());
    EXPECT_TRUE(headless::message_boxes().empty());
    EXPECT_EQ(read_file(tables).size(), kTableFileBytes);  // the files are as they were
    EXPECT_EQ(read_file(csv), bytes_of("0, 10, 5, 3, 3\n"));
    EXPECT_EQ(headless::live_commits(), 0);
    // The one button that needs no buffer still sets the chB start.
    h().set_current_frame(1);
    EXPECT_EQ(h().command(BUTTON_CHB_FROM_FRAME), 1);
    EXPECT_EQ(h().track(TRACK_CHB_OFFSET), 1);
}

INSTANTIATE_TEST_SUITE_P(EachOfTheSixBuffers, CommitFailure, ::testing::Range(1, 7));

}  // namespace
