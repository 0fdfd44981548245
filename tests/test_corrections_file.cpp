// The correction file: saving the log as text and loading it back.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/file_dialog.h"
#include "plugin/plugin.h"
#include "tests/test_corrections_support.h"

using namespace testing_support;

namespace {

class CorrectionFile : public CorrectionsTest {
protected:
    // Expects exactly one box since the last clearing, so a test that provokes several refusals
    // must clear the boxes between them. The text is compared byte for byte, which is why callers
    // pass Japanese text through sjis.
    void expect_message(const std::string& text) {
        const auto& boxes = headless::message_boxes();
        // Has to be an ASSERT, because the lines below index the first box. It leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, sjis("ペルスカリフィルタ"));
        EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
        EXPECT_EQ(boxes[0].owner, h().filter_window);
    }
};

// Copies the log into plain records that can be compared as a vector, with the fields in the order
// of the file's columns.
std::vector<csv_record> as_csv(const std::vector<correction_record>& log) {
    std::vector<csv_record> out;
    for (const auto& r : log) out.push_back({r.frame, r.duration, r.pen, r.x, r.y});
    return out;
}

TEST_F(CorrectionFile, SavedLogHasOneAlignedLinePerRecordAndLoadsBack) {
    record_at(10, 20);
    h().current_frame = 123456;
    h().set_track(TRACK_HOLD_FRAMES, 999);
    h().set_track(TRACK_PEN, 3);
    // Ctrl adds 100 to the stored pen, so pen 3 comes out as 103 in the file.
    record_at(2047, 1, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL);
    h().current_frame = 1234567;
    h().set_track(TRACK_HOLD_FRAMES, 7);
    h().set_track(TRACK_PEN, 1);
    record_at(0, 0);
    auto saved = as_csv(records());

    std::string file = path("take1_HandWork.csv");
    ASSERT_EQ(save_file(file), 1);
    // The columns are padded to 6, 6, 4, 5 and 5 characters. These are minimum widths: the seven
    // digits of frame 1234567 push the line wider and are not cut.
    EXPECT_EQ(read_file(file),
              "     0,     0,   5,   10,   20\n"
              "123456,   999, 103, 2047,    1\n"
              "1234567,     7,   1,    0,    0\n");
    EXPECT_TRUE(headless::message_boxes().empty());

    // Swaps the last record for another one, so the log has the right length but the wrong
    // contents. Only a load that replaces the log makes it equal to `saved` again.
    undo();
    record_at(5, 5);
    ASSERT_EQ(load_file(file), 1);
    EXPECT_EQ(as_csv(records()), saved);
    EXPECT_EQ(h().filter_window_title(), step_title(3));
    h().answer_dialog(file);
    EXPECT_EQ(load_corrections(&h().fp, &h()), 1);
    h().answer_dialog(file);
    EXPECT_EQ(save_corrections(&h().fp, &h()), 1);
    // The saved file is the only one in the folder, so saving leaves no temporary file behind.
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{"take1_HandWork.csv"});
}

TEST_F(CorrectionFile, NegativeNumbersAreWrittenSignedAndReadBackAsAbsolute) {
    h().current_frame = 2;
    record_at(-5, -300);
    std::string file = path("negative.csv");
    ASSERT_EQ(save_file(file), 1);
    // The reader treats a minus sign as a separator, like any other character that is no digit.
    // Saving and loading therefore turns (-5, -300) into (5, 300).
    EXPECT_EQ(read_file(file), "     2,     0,   5,   -5, -300\n");
    ASSERT_EQ(load_file(file), 1);
    EXPECT_EQ(as_csv(records()), (std::vector<csv_record>{{2, 0, 5, 5, 300}}));
}

TEST_F(CorrectionFile, LinesAreReadAsRunsOfDigits) {
    // Lengths chosen around pieces of 511 characters. "1, 2, 3, 4, 5" has 13, and 498 spaces fill
    // the piece, so the 6 starts the next one and gives a second record. After 510 spaces only the
    // 1 of "12" still fits; that piece has too few numbers for a record, and the next one begins
    // with 2.
    const std::string spaces498(498, ' '), spaces510(510, ' ');
    struct Case {
        const char* what;
        std::string text;
        std::vector<csv_record> expected;
    } cases[] = {
        {"a point separates", "1.5, 2, 3, 4, 5\n", {{1, 5, 2, 3, 4}}},
        {"seven numbers", "1, 2, 3, 4, 5, 6, 7\n", {{1, 2, 3, 4, 5}}},
        {"four numbers, an empty line, text", "1, 2, 3, 4\n\nhello, world\n", {}},
        {"signs and other separators", "-3,-4,+5;6\t x7\r\n", {{3, 4, 5, 6, 7}}},
        {"fields cut to their bits", "0, 70000, 300, 40000, 32768\n", {{0, 4464, 44, 7232, 0}}},
        {"frame wraps at 32 bits", "4294967306, 0, 1, 2, 3\n99999999999, 0, 1, 2, 3\n",
         {{10, 0, 1, 2, 3}, {1215752191, 0, 1, 2, 3}}},
        {"frame may come out negative", "4294967295, 0, 1, 2, 3\n", {{-1, 0, 1, 2, 3}}},
        {"last line without line end", "1, 2, 3, 4, 5\n6, 7, 8, 9, 10", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
        {"a long line is read in pieces", "1, 2, 3, 4, 5" + spaces498 + "6, 7, 8, 9, 10\n",
         {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
        {"a number across a piece's end splits", spaces510 + "12, 3, 4, 5, 6\n", {{2, 3, 4, 5, 6}}},
        {"an empty file", "", {}},
    };
    // A record needs five numbers from one piece, and further ones are dropped. Large values keep
    // their low bits: 70000 - 65536 = 4464 for the duration, 300 - 256 = 44 for the pen, 40000 -
    // 32768 = 7232 for x. A text without a record still loads successfully and leaves an empty
    // log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record_at(1, 1);  // whatever was in the log goes
        ASSERT_EQ(load_text(c.text), 1);
        EXPECT_EQ(as_csv(records()), c.expected);
        EXPECT_EQ(h().filter_window_title(), step_title((int)c.expected.size()));
    }
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(CorrectionFile, EmptyLogSavesAnEmptyFileOverTheOldOne) {
    std::string file = path("empty.csv");
    write_file(file, "1, 2, 3, 4, 5\n");
    ASSERT_EQ(save_file(file), 1);
    EXPECT_EQ(read_file(file), "");
}

TEST_F(CorrectionFile, CancelledDialogKeepsTheLogAndTheFile) {
    record_at(1, 1);
    std::string file = path("kept.csv");
    write_file(file, "old\n");
    // Both answers count as cancelling: the commands return 0, touch neither log nor file, and
    // show no message.
    for (int answer : {0, 2}) {
        SCOPED_TRACE(answer);
        h().answer_dialog(path("other.csv"), answer);
        EXPECT_EQ(load_corrections(&h().fp, &h()), 0);
        h().answer_dialog(file, answer);
        EXPECT_EQ(save_corrections(&h().fp, &h()), 0);
    }
    EXPECT_EQ(load_corrections(&h().fp, &h()), 0);  // no answer queued: the user closes the dialog
    EXPECT_EQ(corrections_state.correction_count, 1);
    EXPECT_EQ(read_file(file), "old\n");
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(CorrectionFile, DialogOffersCsvFilesBesideTheVideo) {
    // The second byte of 表 in Shift-JIS is 0x5C, the backslash. Code that looks for the last path
    // separator byte by byte would cut the name in the middle of this character.
    h().video_name = sjis("D:\\動画\\表.avi");
    h().answer_dialog(path("a.csv"));
    save_corrections(&h().fp, &h());
    // The one queued answer went to the save, so this dialog is closed without a choice. The call
    // is recorded all the same.
    load_corrections(&h().fp, &h());
    ASSERT_EQ(h().dialog_calls.size(), 2u);
    EXPECT_TRUE(h().dialog_calls[0].saving);
    EXPECT_FALSE(h().dialog_calls[1].saving);
    for (const auto& call : h().dialog_calls) {
        // The filter holds zero bytes between its parts, so the length of 23 is given; without it
        // the string would end after "CSVFile (*.csv)".
        EXPECT_EQ(call.filter, std::string("CSVFile (*.csv)\0*.csv\0\0", 23));
        EXPECT_EQ(call.default_name, sjis("D:\\動画\\表_HandWork.csv"));
    }
}

TEST_F(CorrectionFile, OverlongVideoNameGivesNoDefaultButTheDialogStillOpens) {
    h().video_name = "C:\\" + std::string(2000, 'v') + ".avi";
    h().answer_dialog(path("a.csv"));
    EXPECT_EQ(save_corrections(&h().fp, &h()), 1);
    ASSERT_EQ(h().dialog_calls.size(), 1u);
    EXPECT_LT(h().dialog_calls[0].default_name.size(), (size_t)FILE_NAME_BYTES);
}

TEST_F(CorrectionFile, CommandsStandBackWhenTheyCannotRun) {
    struct Case {
        const char* what;
        int editing, saving, busy, result;
    } cases[] = {
        {"another dialog open", 1, 0, 1, 1},
        {"no video", 0, 0, 0, 0},
        {"host writing its output", 1, 1, 0, 0},
        {"host saving reports 2", 1, 2, 0, 0},
    };
    record_at(1, 1);
    // An open dialog is the one case that returns 1; the others return 0. In none of them may a
    // dialog appear or the log change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h().editing = c.editing;
        h().saving = c.saving;
        core_state.dialog_busy = c.busy;  // only a dialog open inside the module sets it
        EXPECT_EQ(load_corrections(&h().fp, &h()), c.result);
        EXPECT_EQ(save_corrections(&h().fp, &h()), c.result);
        core_state.dialog_busy = 0;
    }
    EXPECT_TRUE(h().dialog_calls.empty());
    EXPECT_EQ(corrections_state.correction_count, 1);

    // Puts the host back into a state where the commands could run, so that the stopped filter is
    // the only reason left for the 0.
    h().editing = 1;
    h().saving = 0;
    h().stop();  // no log: nothing to load into or save
    EXPECT_EQ(load_corrections(&h().fp, &h()), 0);
    EXPECT_EQ(save_corrections(&h().fp, &h()), 0);
    EXPECT_TRUE(h().dialog_calls.empty());
}

TEST_F(CorrectionFile, FileThatCannotBeOpenedIsNamedAndTheLogKept) {
    record_at(1, 1);
    std::string missing = path("missing.csv");
    h().answer_dialog(missing);
    EXPECT_EQ(load_corrections(&h().fp, &h()), 0);
    expect_message(sjis("手動修正データ(CSV)ファイルが開けません[") + missing + "]");
    EXPECT_EQ(corrections_state.correction_count, 1);

    // The load above left its box, and expect_message accepts only one.
    headless::clear_message_boxes();
    std::string no_folder = path("no/such/folder.csv");
    h().answer_dialog(no_folder);
    EXPECT_EQ(save_corrections(&h().fp, &h()), 0);
    expect_message(sjis("手動修正データ(CSV)ファイルが開けません[") + no_folder + "]");
}

TEST_F(CorrectionFile, LongPathIsShownWholeInTheMessage) {
    // Builds the longest name that fits: two bytes at a time up to 7 or 6 short of the limit, then
    // 4 more for the extension, which leaves room for the closing zero. The message around it is
    // longer than FILE_NAME_BYTES, so a buffer of that size could not hold it.
    std::string missing = path("");
    while (missing.size() < FILE_NAME_BYTES - 7) missing += sjis("表");
    missing += ".csv";
    ASSERT_LT(missing.size(), (size_t)FILE_NAME_BYTES);
    h().answer_dialog(missing);
    EXPECT_EQ(load_corrections(&h().fp, &h()), 0);
    expect_message(sjis("手動修正データ(CSV)ファイルが開けません[") + missing + "]");
}

// What is not a regular file is refused before it is opened, with the open
// message: a pipe would block the open until a writer came, a device such as
// /dev/zero never ends, a folder holds no text. The old log stays.
TEST_F(CorrectionFile, WhatIsNotARegularFileIsRefusedUnopenedAndTheLogKept) {
    std::string folder = path("folder.csv"), fifo = path("f.csv");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Should the load open the pipe after all, a writer comes after a while
    // with a record, so the test fails instead of waiting for ever.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Opening a pipe for writing with O_NONBLOCK fails at once when nobody reads it, so this
        // thread cannot hang in the normal case, where the load never opened the pipe.
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ssize_t written = write(fd, "1, 2, 3, 4, 5\n", 14);
            (void)written;
            close(fd);
        }
    });
    record_at(1, 1);
    record_at(2, 2);
    for (const std::string& chosen : {std::string("/dev/zero"), fifo, folder}) {
        SCOPED_TRACE(chosen);
        headless::clear_message_boxes();
        h().answer_dialog(chosen);
        EXPECT_EQ(load_corrections(&h().fp, &h()), 0);
        expect_message(sjis("手動修正データ(CSV)ファイルが開けません[") + chosen + "]");
        EXPECT_EQ(corrections_state.correction_count, 2);
    }
    // Ends the writer's wait early instead of after its full 2 seconds. The test must reach the
    // join, since destroying a thread that was not joined terminates the program; the checks in
    // the loop therefore do not leave the test.
    done = true;
    writer.join();
}

// Reading stops at CORRECTION_FILE_LIMIT_BYTES: a file that size loads to its
// last byte, a larger one (here sparse, nothing but zeros) is refused at once
// with the limit named, and the old log stays.
TEST_F(CorrectionFile, FileLargerThanTheLimitIsRefusedAndTheLogKept) {
    // The number is written out in the expected message below, so a changed limit shows up here
    // first.
    ASSERT_EQ(CORRECTION_FILE_LIMIT_BYTES, 64000000LL);
    const std::string record = "\n7, 0, 2, 1, 1\n";  // its own line after the zeros
    // ftruncate sets the length without storing data, and the gap reads as zeros. The record then
    // goes into the very last bytes, so it is found only if the file is read to its end. The
    // checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
    auto sparse_file = [&](const std::string& name, long long length, bool record_at_end) {
        std::string file = path(name);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, (off_t)length), 0);
        if (record_at_end) {
            EXPECT_EQ(pwrite(fd, record.data(), record.size(), (off_t)(length - (long long)record.size())),
                      (ssize_t)record.size());
        }
        close(fd);
        return file;
    };
    const std::string too_large = sjis("手動修正データ(CSV)ファイルが大きすぎます。読み込めるのは64000000バイトまでです[");

    std::string at_limit = sparse_file("at-limit.csv", CORRECTION_FILE_LIMIT_BYTES, true);
    record_at(1, 1);
    ASSERT_EQ(load_file(at_limit), 1);
    EXPECT_EQ(as_csv(records()), (std::vector<csv_record>{{7, 0, 2, 1, 1}}));
    EXPECT_TRUE(headless::message_boxes().empty());

    // The load above left one record, so this makes the two that every refusal has to preserve.
    record_at(2, 2);
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"one byte past the limit", sparse_file("past-limit.csv", CORRECTION_FILE_LIMIT_BYTES + 1, true)},
        {"a huge file of zeros", sparse_file("huge.csv", 8LL << 30, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::clear_message_boxes();
        h().answer_dialog(c.file);
        EXPECT_EQ(load_corrections(&h().fp, &h()), 0);
        expect_message(too_large + c.file + "]");
        EXPECT_EQ(corrections_state.correction_count, 2);
        unlink(c.file.c_str());
    }
}

// The file system refuses more than a few bytes, so the write fails part way.
TEST_F(CorrectionFile, FailedSaveKeepsTheOldFile) {
    // A saved line takes 31 bytes here, so 1000 records need 31000, far beyond the 4096 allowed
    // below.
    for (int i = 0; i < 1000; ++i) record_at(i, 1);
    std::string file = path("old.csv");
    write_file(file, "1, 2, 3, 4, 5\n");

    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 4096;
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // fail with an error that the save can report.
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    h().answer_dialog(file);
    int result = save_corrections(&h().fp, &h());
    // The limit holds for the whole process, so it is lifted before any check can write output of
    // its own.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(file), "1, 2, 3, 4, 5\n");
    // The part that was written before the failure must not stay behind under another name.
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{"old.csv"});
    expect_message(sjis("手動修正データ(CSV)ファイルに書き込めません[") + file + "]");
    EXPECT_EQ(corrections_state.correction_count, 1000);
}

TEST_F(CorrectionFile, FileNameWithDoubleByteCharacters) {
    record_at(3, 4);
    std::string file = path(sjis("表ソ.csv"));  // trail bytes 0x5C
    ASSERT_EQ(save_file(file), 1);
    ASSERT_EQ(load_file(file), 1);
    EXPECT_EQ(as_csv(records()), (std::vector<csv_record>{{0, 0, 5, 3, 4}}));
}

TEST_F(CorrectionFile, LoadStopsAtOneMillionRecordsAndSaysSo) {
    // At 14 bytes a line, a million records take 14 MB, well below the size limit, so it is the
    // record count that stops the load.
    std::string line = "0, 0, 2, 1, 1\n", file = path("many.csv");
    std::string text;
    text.reserve(line.size() * 1000001 + 64);
    for (int i = 0; i < 1000000; ++i) text += line;
    // The lines after the last record hold no complete record and so do not count as left over.
    write_file(file, text + "\nno record here\n1, 2, 3\n");
    ASSERT_EQ(load_file(file), 1);  // exactly as many as fit: no message
    EXPECT_EQ(corrections_state.correction_count, 1000000);
    EXPECT_TRUE(headless::message_boxes().empty());

    write_file(file, text + "7, 0, 2, 1, 1\n8, 0, 2, 1, 1\n");
    ASSERT_EQ(load_file(file), 1);
    EXPECT_EQ(corrections_state.correction_count, 1000000);
    // The first million stay in file order, and the records for frames 7 and 8 are dropped. The
    // load still returns 1, with a single message for both.
    EXPECT_EQ(correction_log[999999].frame, 0);
    expect_message(sjis("手動修正データが多すぎます。1000000件だけ読み込み、残りは読み込みませんでした[") + file + "]");

    // A full log refuses a new record and returns 0; undoing one step makes room for exactly one
    // more.
    EXPECT_EQ(record_at(4, 4), 0);  // the log is full
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(record_at(4, 4), 1);
}

}  // namespace
