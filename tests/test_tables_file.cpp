// The table file: save and load of the three blocks, the checks and tracks a
// load sets, the dialog texts and default names, every refusal, the clear
// command, and saves that fail without costing the old file.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/file_dialog.h"
#include "tests/tables_support.h"
#include "ui/ui.h"

using namespace tables_testing;
using testing_support::rgb;
using testing_support::sjis;

namespace {

// 128 bytes of header, 64 of settings words and 256 * 256 * 256 = 16777216 colour entries add up
// to 16777408. It is written out as a number so that a change in the module's block sizes shows up
// as a failure here.
const size_t FILE_BYTES = 16777408;

// The bytes are read unformatted, so zeros and line ends survive. A file that cannot be opened
// gives an empty string, not an error, so callers compare the contents or the size.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Replaces whatever the file held. Nothing reports a failed write, so it must not run while a
// FileSizeLimit is in force.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// A table file's bytes: the magic, rectangles, settings words and a colour
// table with a recognisable pattern.
struct TableImage {
    // Starts as all zeros, so bytes 14 and 15, the rectangles and the settings words stay zero
    // until a test sets them.
    std::string bytes = std::string(FILE_BYTES, '\0');
    // The same seed gives the same bytes each time, so a test can build TableImage() again to
    // compare instead of keeping the first one.
    TableImage(unsigned seed = 1) {
        memcpy(&bytes[0], "PelsKari FV1.0", 14);
        std::mt19937 random(seed);
        // 192 = 128 + 64 is where the colour table begins; the random bytes leave the header and
        // settings alone.
        for (size_t i = 192; i < FILE_BYTES; ++i) bytes[i] = (char)(random() & 0xff);
    }
    // Writes the rectangle of table t, 1 to 7, in the order top, bottom, left, right. Table 3's,
    // for example, lies at bytes 48 to 63. Slot 0 is taken by the magic, so t = 0 would overwrite
    // it.
    void rect(int t, int32_t top, int32_t bottom, int32_t left, int32_t right) {
        int32_t v[4] = {top, bottom, left, right};
        memcpy(&bytes[16 * t], v, 16);
    }
    // Sets settings word k, 0 to 15; word 9, for example, is at byte 128 + 36 = 164. A larger k
    // would run into the colour table.
    void word(int k, int32_t v) { memcpy(&bytes[128 + 4 * k], &v, 4); }
};

// The module's three blocks as one file image.
std::string live_blocks() {
    // The blocks are joined in the order the file stores them, so the result can be compared
    // directly with read_file or with TableImage::bytes.
    std::string out((const char*)&tables_state.table_header, 128);
    out.append((const char*)tables_state.table_settings, 64);
    out.append((const char*)color_table, COLOR_TABLE_BYTES);
    return out;
}

// Each test gets its own temporary folder and a 32 x 24 frame on show. Files can be loaded and
// saved in two ways: load and save call the module directly and give its result, while the press
// methods go through the host's command and its redraw.
class TableFileTest : public TablesTest {
protected:
    std::string dir;
    void SetUp() override {
        TablesTest::SetUp();
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char templ[] = "/tmp/pelskari-tables-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        dir = templ;
        show(testing_support::frame_of(32, 24, [](int x, int y) { return rgb(8 * x, 10 * y, 128); }));
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        TablesTest::TearDown();
    }
    std::string path(const std::string& name) { return dir + "/" + name; }
    // The answer has to be queued before the call, because the dialog opens inside it. No command
    // passes through the host here, so use this where a test needs the return value or the state
    // before a redraw.
    int load(const std::string& file) {
        h().answer_dialog(file);
        return load_tables(&h().fp, &h());
    }
    int save(const std::string& file) {
        h().answer_dialog(file);
        return save_tables(&h().fp, &h());
    }
    // The buttons, as the user presses them; the host redraws after each.
    void press_load(const std::string& file) {
        // Expects the command to answer 1, which asks for a redraw. That says nothing of whether
        // the load worked; tests learn that from the blocks and the messages.
        h().answer_dialog(file);
        EXPECT_EQ(1, h().command(BUTTON_TABLE_LOAD));
    }
    void press_save(const std::string& file) {
        h().answer_dialog(file);
        EXPECT_EQ(1, h().command(BUTTON_TABLE_SAVE));
    }
    void press_clear() { EXPECT_EQ(1, h().command(BUTTON_TABLE_CLEAR)); }
    // Returns the texts shown since the last call and empties the record, so each call covers only
    // what happened in between. Some tests call it just to drop messages. The caption and owner of
    // each box are checked on the way, so a test need only compare texts.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& m : headless::message_boxes()) {
            EXPECT_EQ(sjis("ペルスカリフィルタ"), m.caption);
            EXPECT_EQ(h().filter_window, m.owner);
            out.push_back(m.text);
        }
        headless::clear_message_boxes();
        return out;
    }
    // Everything a load may change, to show that a refused one changed nothing.
    struct Snapshot {
        std::string blocks;
        std::vector<int> tracks, checks;
    };
    Snapshot snapshot() {
        Snapshot s{live_blocks(), {}, {}};
        for (int i = 0; i < TRACK_COUNT; ++i) s.tracks.push_back(h().track(i));
        for (int i = 0; i < CHECK_COUNT; ++i) s.checks.push_back(h().check(i));
        return s;
    }
    // The blocks are compared inside EXPECT_TRUE because EXPECT_EQ would print both 16 MB strings
    // on a failure. Tracks and checks are short enough to be printed.
    void expect_unchanged(const Snapshot& before) {
        Snapshot now = snapshot();
        EXPECT_TRUE(before.blocks == now.blocks);
        EXPECT_EQ(before.tracks, now.tracks);
        EXPECT_EQ(before.checks, now.checks);
    }
    // Some colours in tables 0 and 2, rectangles, and settings to save.
    void make_some_tables() {
        h().set_check(CHECK_PICK_MODE, 1);
        drag_rect(2, 3, 4, 20, 18);
        drag_rect(6, 0, 0, 31, 23);
        EXPECT_EQ(1, pick_colors(&h().fp, &h(), MOUSE_FLAG_LBUTTON, at(2, 2)));
        EXPECT_EQ(1, pick_colors(&h().fp, &h(), MOUSE_FLAG_LBUTTON, at(10, 10)));
        // Table t's check is CHECK_TABLE1 + t - 1, so this switches table 6 off. The save and load
        // test relies on it to see a table that has a rectangle but is not enabled.
        h().set_check(CHECK_TABLE1 + 5, 0);
        h().set_track(TRACK_GRAIN_SIZE, 123);
        h().set_track(TRACK_MASK_TYPE, 3);
        h().set_track(TRACK_MASK_COLOR1, 5);
        h().set_track(TRACK_MASK_COLOR2, 6);
        h().set_check(CHECK_GRAINS, 1);
        h().set_check(CHECK_ROUNDING, 0);
        // The settings block must hold the values set above before a test copies it, so a frame is
        // processed last.
        h().process();
    }
};

TEST_F(TableFileTest, SaveThenLoadRestoresAllThreeBlocksAndTheSettings) {
    make_some_tables();
    // Taken before the save, so the comparison below also shows that the file holds the blocks as
    // they were when the button was pressed.
    std::string saved = live_blocks();
    press_save(path("a.kari"));
    EXPECT_TRUE(read_file(path("a.kari")) == saved);
    EXPECT_EQ(FILE_BYTES, saved.size());

    // Change everything a load replaces, and the rounding strength, which it keeps.
    memset(color_table, 0x55, COLOR_TABLE_BYTES);
    drag_rect(2, 1, 1, 5, 5);
    // Inverting each check makes sure that every one of them differs from its saved value, so a
    // check the load forgot cannot pass by chance.
    for (int c = CHECK_TABLE1; c <= CHECK_ROUNDING; ++c) h().set_check(c, !h().check(c));
    for (int t : {TRACK_GRAIN_SIZE, TRACK_MASK_TYPE, TRACK_MASK_COLOR1, TRACK_MASK_COLOR2, TRACK_ROUNDING})
        h().set_track(t, 1);
    h().process();
    // Counted after the frame above, so that the load alone accounts for the one update expected
    // below.
    int updates = h().window_updates;

    press_load(path("a.kari"));  // and the frame is processed again with what was loaded
    EXPECT_TRUE(live_blocks() == saved);
    EXPECT_EQ(updates + 1, h().window_updates);
    EXPECT_TRUE(messages().empty());
    int expected_checks[7] = {0, 1, 0, 0, 0, 0, 0};  // table 2 on, 6 was switched off before saving
    for (int t = 1; t <= 7; ++t) EXPECT_EQ(expected_checks[t - 1], h().check(CHECK_TABLE1 + t - 1)) << t;
    EXPECT_EQ(123, h().track(TRACK_GRAIN_SIZE));
    EXPECT_EQ(3, h().track(TRACK_MASK_TYPE));
    EXPECT_EQ(5, h().track(TRACK_MASK_COLOR1));
    EXPECT_EQ(6, h().track(TRACK_MASK_COLOR2));
    EXPECT_EQ(1, h().check(CHECK_GRAINS));
    EXPECT_EQ(0, h().check(CHECK_ROUNDING));
    // Still the 1 set above: the rounding strength is not among the words a load puts back, unlike
    // the rounding check just before it.
    EXPECT_EQ(1, h().track(TRACK_ROUNDING));

    // The result of the operation itself.
    memset(color_table, 0, COLOR_TABLE_BYTES);
    // press_load sees only the host command's answer, so the load's own return value is checked by
    // a direct call. The table was zeroed first to show that it is really filled again.
    EXPECT_EQ(1, load(path("a.kari")));
    EXPECT_TRUE(live_blocks() == saved);
}

TEST_F(TableFileTest, DialogsGetTheFilterTextAndTheDefaultName) {
    // The default name is the video's path with its extension replaced. The dot in "v.d" belongs
    // to a folder and must not be taken for an extension. In Shift_JIS the second byte of 表 and of
    // ソ is 0x5C, the same as a backslash, so a search byte by byte would cut those names in the
    // middle. With 250 letters the name would be 3 + 250 + 16 = 269 bytes, so none is offered.
    struct Case {
        std::string video, default_name;
    } cases[] = {
        {"C:\\video\\take1.avi", "C:\\video\\take1_ColorTable.kari"},
        {"C:\\video\\take1", "C:\\video\\take1_ColorTable.kari"},
        {"C:\\v.d\\clip", "C:\\v.d\\clip_ColorTable.kari"},
        {sjis("C:\\表\\ソ.mp4"), sjis("C:\\表\\ソ_ColorTable.kari")},
        {"C:\\" + std::string(250, 'a') + ".avi", ""},  // would not fit the host's 260 bytes
        {"C:\\" + std::string(5000, 'a'), ""},
    };
    for (const Case& c : cases) {
        h().video_name = c.video;
        // The calls pile up over the cases; without this the count of two would hold only for the
        // first.
        h().dialog_calls.clear();
        h().command(BUTTON_TABLE_LOAD);  // both cancelled
        h().command(BUTTON_TABLE_SAVE);
        ASSERT_EQ(2u, h().dialog_calls.size());
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(k == 1, h().dialog_calls[k].saving);
            // The length is given because the text holds zero bytes, at which a plain C string
            // would end: 17 + 1 + 6 + 2 = 26.
            EXPECT_EQ(std::string("KariFile (*.kari)\0*.kari\0\0", 26), h().dialog_calls[k].filter);
            EXPECT_EQ(c.default_name, h().dialog_calls[k].default_name);
        }
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(TableFileTest, AFileWrittenBeforeAnyFrameHoldsZeroSettings) {
    // SetUp has already shown a frame, so the module is stopped, reset and started again to reach
    // a state in which none has been processed.
    h().stop();
    testing_support::reset_module_state();
    h().start();
    press_save(path("fresh.kari"));
    std::string bytes = read_file(path("fresh.kari"));
    ASSERT_EQ(FILE_BYTES, bytes.size());
    // The magic is 14 characters followed by two zero bytes, which fill the 16-byte slot ahead of
    // the rectangles.
    EXPECT_EQ(0, memcmp(bytes.data(), "PelsKari FV1.0\0\0", 16));
    // Seven rectangles of 16 bytes make 112, followed by the 64 bytes of settings words.
    EXPECT_EQ(std::string(112 + 64, '\0'), bytes.substr(16, 112 + 64));

    // Switched on first, so that the zeros expected after the load can only come from the file.
    for (int c = CHECK_TABLE1; c <= CHECK_ROUNDING; ++c) h().set_check(c, 1);
    press_load(path("fresh.kari"));
    for (int c = CHECK_TABLE1; c <= CHECK_ROUNDING; ++c) EXPECT_EQ(0, h().check(c)) << c;
    for (int t : {TRACK_GRAIN_SIZE, TRACK_MASK_TYPE, TRACK_MASK_COLOR1, TRACK_MASK_COLOR2}) EXPECT_EQ(0, h().track(t)) << t;
}

TEST_F(TableFileTest, LoadedWordsGoOnlyWhereTheyBelong) {
    TableImage image;
    // Each word gets its own value, so a word sent to the wrong control shows which one it was.
    // Words 0, 8 and 15 belong to no control checked below; they are only seen to arrive in the
    // settings block.
    for (int k = 0; k < 16; ++k) image.word(k, 1000 + k);
    image.bytes[15] = 'x';  // not examined
    write_file(path("words.kari"), image.bytes);
    // The controls that a load must leave alone, read beforehand since their values depend on the
    // host's defaults.
    int record_mode = h().check(CHECK_RECORD_MODE), rounding = h().track(TRACK_ROUNDING), table_no = h().track(TRACK_TABLE_NO);
    EXPECT_EQ(1, load(path("words.kari")));
    EXPECT_TRUE(live_blocks() == image.bytes);
    for (int t = 1; t <= 7; ++t) EXPECT_EQ(1000 + t, h().check(CHECK_TABLE1 + t - 1));
    EXPECT_EQ(1009, h().track(TRACK_GRAIN_SIZE));
    EXPECT_EQ(1010, h().track(TRACK_MASK_TYPE));
    EXPECT_EQ(1011, h().track(TRACK_MASK_COLOR1));
    EXPECT_EQ(1012, h().track(TRACK_MASK_COLOR2));
    EXPECT_EQ(1013, h().check(CHECK_GRAINS));
    EXPECT_EQ(1014, h().check(CHECK_ROUNDING));
    EXPECT_EQ(record_mode, h().check(CHECK_RECORD_MODE));
    EXPECT_EQ(rounding, h().track(TRACK_ROUNDING));
    EXPECT_EQ(table_no, h().track(TRACK_TABLE_NO));
    h().process();  // settings that the host would never offer still make a frame
}

TEST_F(TableFileTest, AWrongMagicIsRefusedWithTheFormatMessage) {
    make_some_tables();
    TableImage image;
    write_file(path("other.kari"), image.bytes);
    Snapshot before = snapshot();
    // The check covers 15 bytes: the 14 characters and the zero after them. Byte 15 is left out,
    // since the test above loads a file with an 'x' there.
    for (int k = 0; k < 15; ++k) {
        SCOPED_TRACE(testing::Message() << "byte " << k);
        // Opening for both input and output keeps the rest of the file; output alone would
        // truncate it, and the load would then be refused for its size instead of its magic.
        std::fstream f(path("other.kari"), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(k);
        // 'Q' does not occur in the magic, so it always differs. Byte 14 is zero in a good file
        // and gets a space.
        f.put(k == 14 ? ' ' : 'Q');
        // Closed before the load, since the changed byte may still sit in the stream's buffer.
        f.close();
        EXPECT_EQ(0, load(path("other.kari")));
        EXPECT_EQ(std::vector<std::string>{sjis("フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w")}, messages());
        expect_unchanged(before);
        // Restored every time, so that just one byte is wrong in each round and the file is good
        // again after the last.
        write_file(path("other.kari"), image.bytes);
    }
    EXPECT_EQ(1, load(path("other.kari")));  // and the untouched one loads
}

TEST_F(TableFileTest, AFileOfTheWrongSizeChangesNothing) {
    make_some_tables();
    TableImage image;
    write_file(path("good.kari"), image.bytes);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"only the magic", image.bytes.substr(0, 15)},
        {"only the header", image.bytes.substr(0, 128)},
        {"one byte short", image.bytes.substr(0, FILE_BYTES - 1)},
        {"one byte long", image.bytes + "x"},
    };
    for (int after_a_load = 0; after_a_load < 2; ++after_a_load) {
        // After a successful load the staging area holds a valid magic: a
        // short file must still not pass on those bytes.
        if (after_a_load) {
            ASSERT_EQ(1, load(path("good.kari")));
        }
        // Taken anew in each round, because the good load in the second one replaces the blocks
        // and settings.
        Snapshot before = snapshot();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (after_a_load ? " after a load" : ""));
            write_file(path("bad.kari"), c.bytes);
            EXPECT_EQ(0, load(path("bad.kari")));
            EXPECT_EQ(std::vector<std::string>{sjis("色抜きテーブルデータ(kari)ファイルの大きさが違います[") + path("bad.kari") + "]"},
                      messages());
            expect_unchanged(before);
        }
    }
}

TEST_F(TableFileTest, AFileThatCannotBeReadChangesNothing) {
    make_some_tables();
    Snapshot before = snapshot();
    EXPECT_EQ(0, load(path("missing.kari")));
    EXPECT_EQ(std::vector<std::string>{sjis("色抜きテーブルデータ(kari)ファイルが開けません[") + path("missing.kari") + "]"}, messages());
    expect_unchanged(before);

    // A folder exists but has no bytes to read as a file, so it fails at a different step from a
    // missing path. Only the number of messages is checked, not which one it is.
    mkdir(path("folder.kari").c_str(), 0755);
    EXPECT_EQ(0, load(path("folder.kari")));
    EXPECT_EQ(1u, messages().size());
    expect_unchanged(before);
}

TEST_F(TableFileTest, CancelledOrRefusedCommandsDoNothing) {
    make_some_tables();
    write_file(path("good.kari"), TableImage().bytes);
    Snapshot before = snapshot();
    // Only the answer 1 counts as a chosen file, so 2 is treated like a cancel. The last three
    // cases must be refused before any dialog opens, hence their 0 dialogs.
    struct Case {
        const char* what;
        int result;  // the dialog's answer
        void (*setup)(host::SimHost&);
        size_t dialogs;
    } cases[] = {
        {"dialog cancelled", 0, [](host::SimHost&) {}, 1},
        {"dialog answering 2", 2, [](host::SimHost&) {}, 1},
        {"no video open", 1, [](host::SimHost& s) { s.editing = 0; }, 0},
        {"host writing its output", 1, [](host::SimHost& s) { s.saving = 1; }, 0},
        {"host reporting saving as 2", 1, [](host::SimHost& s) { s.saving = 2; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags go back to normal before each setup, so one case's state does not leak into
        // the next.
        h().editing = 1;
        h().saving = 0;
        c.setup(h());
        for (int saving = 0; saving < 2; ++saving) {
            h().dialog_calls.clear();
            // Cases that open no dialog leave their answer in the queue, where the next command
            // would pick it up.
            h().dialog_answers.clear();
            h().answer_dialog(path(saving ? "new.kari" : "good.kari"), c.result);
            EXPECT_EQ(0, saving ? save_tables(&h().fp, &h()) : load_tables(&h().fp, &h()));
            EXPECT_EQ(c.dialogs, h().dialog_calls.size());
        }
        EXPECT_TRUE(messages().empty());
        EXPECT_FALSE(std::filesystem::exists(path("new.kari")));
        expect_unchanged(before);
    }
    EXPECT_EQ(0, load_tables(nullptr, &h()));
    EXPECT_EQ(0, save_tables(&h().fp, nullptr));
}

TEST_F(TableFileTest, WhileADialogIsOpenTheCommandsDoNothingAndReportDone) {
    Snapshot before = snapshot();
    core_state.dialog_busy = 1;  // as while the other file command's dialog is open
    h().answer_dialog(path("x.kari"));
    // The result here is 1, unlike the 0 of a cancelled or refused command, although no dialog
    // opens and nothing is loaded.
    EXPECT_EQ(1, load_tables(&h().fp, &h()));
    EXPECT_EQ(1, save_tables(&h().fp, &h()));
    core_state.dialog_busy = 0;
    EXPECT_TRUE(h().dialog_calls.empty());
    EXPECT_FALSE(std::filesystem::exists(path("x.kari")));
    expect_unchanged(before);
}

TEST_F(TableFileTest, WhileTheDialogIsOpenButtonsDoNothingAndFramesPass) {
    make_some_tables();
    write_file(path("good.kari"), TableImage().bytes);
    Snapshot before = snapshot();
    host::Frame passed;
    // Runs while the first dialog is still open: both commands must return without a second
    // dialog, and a frame must come out as the unprocessed original, even though keyed colours are
    // set.
    h().during_dialog = [&] {
        h().command(BUTTON_TABLE_SAVE);
        h().command(BUTTON_TABLE_LOAD);
        passed = h().process();
    };
    h().command(BUTTON_TABLE_LOAD);  // then cancelled
    EXPECT_EQ(1u, h().dialog_calls.size());
    EXPECT_TRUE(passed.same_image(h().timeline[0]));
    EXPECT_TRUE(messages().empty());
    expect_unchanged(before);

    // Afterwards the commands work again.
    press_load(path("good.kari"));
    EXPECT_EQ(2u, h().dialog_calls.size());
    // Compares from byte 192, the colour table alone; the header and settings are left out.
    EXPECT_TRUE(live_blocks().substr(192) == TableImage().bytes.substr(192));
}

TEST_F(TableFileTest, ClearAsksAndEmptiesOnlyTheColourTable) {
    make_some_tables();
    std::string before = live_blocks();
    // Answering No first shows that the question comes before anything is cleared.
    headless::set_message_box_handler([](const headless::MessageBoxCall&) { return IDNO; });
    press_clear();
    ASSERT_EQ(1u, headless::message_boxes().size());
    // The low four bits of the type hold the choice of buttons; the icon and other flags are
    // masked off.
    EXPECT_EQ((UINT)MB_YESNO, headless::message_boxes()[0].type & 0xf);
    EXPECT_EQ(std::vector<std::string>{sjis("色抜きテーブルのデータを初期化するの。(座標は据置き)")}, messages());
    EXPECT_TRUE(live_blocks() == before);

    headless::set_message_box_handler([](const headless::MessageBoxCall&) { return IDYES; });
    press_clear();
    EXPECT_EQ(1u, messages().size());
    EXPECT_EQ(0u, entries_with(0xff));
    EXPECT_EQ(0, memcmp(before.data(), &tables_state.table_header, 128));  // rectangles and settings kept
    EXPECT_EQ(0, memcmp(before.data() + 128, tables_state.table_settings, 64));
    // Range mode still shows the rectangles; no pixel is keyed any more.
    h().set_check(CHECK_RANGE_MODE, 1);
    EXPECT_FALSE(h().process().same_image(h().timeline[0]));
    h().set_check(CHECK_RANGE_MODE, 0);
    h().set_track(TRACK_MASK_TYPE, 1);  // paint keyed pixels only
    h().set_check(CHECK_GRAINS, 0);     // the few keyed pixels below would count as grains
    EXPECT_TRUE(h().process().same_image(h().timeline[0]));
    EXPECT_EQ(1, pick(10, 10));  // until colours are picked again
    EXPECT_FALSE(h().last_output.same_image(h().timeline[0]));

    // No condition on the host's state.
    memset(color_table, 1, 16);
    h().editing = 0;
    h().saving = 1;
    h().filter_active = 0;
    press_clear();
    EXPECT_EQ(0u, entries_with(0xff));
    // Drops the question just asked, so the check after the stop sees only what the last call
    // adds.
    messages();

    h().stop();
    // Once the filter is stopped, even the question is not asked.
    clear_color_table(&h().fp);
    EXPECT_TRUE(messages().empty());
}

// ---- saves that fail ----

// Limits the size of files this process writes, as a full disk would.
struct FileSizeLimit {
    rlimit old;
    explicit FileSizeLimit(rlim_t bytes) {
        // By default the signal for passing the limit ends the process. Ignored, it turns into a
        // write that fails with an error, which is what the save has to handle. It stays ignored
        // after the limit is lifted.
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        // Only the soft limit is lowered; the hard one stays, so the destructor can raise the soft
        // one again without privileges.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(TableFileTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
    make_some_tables();
    // From no byte at all up to one byte short of a whole file, where everything but the last byte
    // fits and the failure comes as late as it can.
    for (rlim_t limit : {(rlim_t)0, (rlim_t)100, (rlim_t)4096, (rlim_t)FILE_BYTES - 1}) {
        SCOPED_TRACE(testing::Message() << "files limited to " << limit << " bytes");
        // Written outside the limit's scope, as even these 14 bytes would not fit under a limit of
        // 0.
        write_file(path("keep.kari"), "the old tables");
        int result;
        {
            // The limit holds for the whole process, so it is confined to the save and lifted
            // before the test reads or writes files itself.
            FileSizeLimit full(limit);
            result = save(path("keep.kari"));
        }
        EXPECT_EQ(0, result);
        messages();
        {
            FileSizeLimit full(limit);
            press_save(path("keep.kari"));
        }
        EXPECT_EQ(std::vector<std::string>{sjis("色抜きテーブルデータ(kari)ファイルに書き込めません[") + path("keep.kari") + "]"},
                  messages());
        EXPECT_EQ("the old tables", read_file(path("keep.kari")));
        // Only keep.kari may remain; a partly written temporary file would raise the count to 2.
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir), {}));  // nothing left beside it
    }
    EXPECT_EQ(1, save(path("keep.kari")));  // room again
    EXPECT_TRUE(read_file(path("keep.kari")) == live_blocks());
}

TEST_F(TableFileTest, ATargetThatCannotBeReplacedIsKept) {
    // A folder in the target's place cannot be replaced by a file, so the save fails at its end
    // and not while writing, with room enough on the disk.
    mkdir(path("folder.kari").c_str(), 0755);
    write_file(path("folder.kari/inside"), "x");
    EXPECT_EQ(0, save(path("folder.kari")));
    EXPECT_EQ(std::vector<std::string>{sjis("色抜きテーブルデータ(kari)ファイルに書き込めません[") + path("folder.kari") + "]"},
              messages());
    EXPECT_EQ("x", read_file(path("folder.kari/inside")));
    // Counts the top level only, so the folder itself is the single entry and any temporary file
    // next to it would show.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST_F(TableFileTest, ASaveIntoAMissingFolderSaysItCannotOpen) {
    // No file can be created in a folder that is not there, so the message is the one for opening
    // and not the one for writing.
    EXPECT_EQ(0, save(path("no such folder/t.kari")));
    EXPECT_EQ(std::vector<std::string>{sjis("色抜きテーブルデータ(kari)ファイルファイルが開けません[") + path("no such folder/t.kari") + "]"},
              messages());
}

TEST_F(TableFileTest, ALongChosenPathFitsTheMessage) {
    std::string long_path = path("missing/" + std::string(300, 'd'));  // the host cuts it to 259 bytes
    EXPECT_EQ(0, save(long_path));
    std::vector<std::string> shown = messages();
    ASSERT_EQ(1u, shown.size());
    // The temporary folder and "/missing/" take 36 bytes, so 223 of the 300 letters are left in
    // the 259 shown. The message must hold them all as well as its own text and the closing
    // bracket.
    EXPECT_EQ(sjis("色抜きテーブルデータ(kari)ファイルファイルが開けません[") + long_path.substr(0, 259) + "]", shown[0]);
}

// ---- loaded rectangles of any size ----

TEST_F(TableFileTest, AHugeLoadedRectangleMapsLikeOneCoveringTheFrame) {
    // Bounds are inclusive, so rows 0 to 23 and columns 0 to 31 are exactly the 32 x 24 frame. In
    // the first case bottom - top does not fit in 32 bits, so a size worked out in int would
    // overflow. All three must give the same picture and map.
    struct Case {
        int32_t top, bottom, left, right;
    } cases[] = {{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {0, 23, 0, 31}, {-5, 1000, -7, 99999}};
    h().set_check(CHECK_RANGE_MODE, 1);
    std::vector<host::Frame> shown;
    std::vector<std::vector<unsigned char>> maps;
    for (const Case& c : cases) {
        TableImage image;
        image.rect(3, c.top, c.bottom, c.left, c.right);
        // Its top lies below its bottom, so no row is inside, although the columns span
        // everything. Table 5 is enabled below, so it is the bounds that keep it out of the map.
        image.rect(5, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX);  // covers nothing
        image.rect(6, 10, 12, INT32_MIN, 4);
        image.word(3, 1);
        image.word(5, 1);
        image.word(6, 1);
        write_file(path("huge.kari"), image.bytes);
        ASSERT_EQ(1, load(path("huge.kari")));
        shown.push_back(h().process());
        // Copied, since the next round's frame writes over aux_map.
        maps.emplace_back(aux_map, aux_map + MASK_BYTES);
    }
    for (size_t k = 1; k < std::size(cases); ++k) {
        EXPECT_TRUE(shown[k].same_image(shown[0])) << k;
        EXPECT_TRUE(maps[k] == maps[0]) << k;
    }
    EXPECT_EQ(3, aux_map[MASK_AT(31, 23)]);
    // Column 4, row 11 lies in both rectangles 3 and 6, and the map holds 6. Column 5 is just past
    // rectangle 6's right edge, so 3 shows again.
    EXPECT_EQ(6, aux_map[MASK_AT(4, 11)]);
    EXPECT_EQ(3, aux_map[MASK_AT(5, 11)]);
}

TEST_F(TableFileTest, LoadedEnableWordsCountAtOnce) {
    TableImage image;
    image.word(4, 1);
    write_file(path("t4.kari"), image.bytes);
    // load is used and not press_load, whose redraw would process a frame and hide a load that
    // sets the enable words too late.
    ASSERT_EQ(1, load(path("t4.kari")));
    h().set_check(CHECK_RANGE_MODE, 1);
    h().set_track(TRACK_TABLE_NO, 4);
    EXPECT_EQ(1, range(5, 5, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL));  // no frame processed since the load
}

}  // namespace
