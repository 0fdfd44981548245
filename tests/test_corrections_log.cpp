// Recording stamps into the correction log and undoing them.
#include "plugin/plugin.h"
#include "ui/ui.h"
#include "tests/test_corrections_support.h"

using namespace testing_support;

namespace {

class CorrectionLog : public CorrectionsTest {};

bool same(const correction_record& r, int frame, int duration, int pen, int x, int y) {
    return r.frame == frame && r.duration == duration && r.pen == pen && r.x == x && r.y == y;
}

TEST_F(CorrectionLog, RecordHoldsFrameDurationPenAndPosition) {
    h().current_frame = 7;
    h().set_track(TRACK_HOLD_FRAMES, 12);
    h().set_track(TRACK_PEN, 4);
    EXPECT_EQ(record_at(300, 200), 1);
    EXPECT_EQ(record_at(-5, -7), 1);  // a pointer left of or above the frame is stored as it is
    auto log = records();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(same(log[0], 7, 12, 4, 300, 200));
    EXPECT_TRUE(same(log[1], 7, 12, 4, -5, -7));
}

// The stored code is the low three bits of the pen, plus 100 when Ctrl is held. Pen 13 is 8 + 5,
// so with Ctrl it becomes 105, and pen 8 has none of those bits and becomes 0. Shift changes
// nothing.
TEST_F(CorrectionLog, CtrlAddsHundredAndPenKeepsItsLowThreeBits) {
    struct Case {
        int pen, flags, code;
    } cases[] = {
        {3, MOUSE_FLAG_LBUTTON, 3},
        {3, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL, 103},
        {1, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL, 101},
        {8, MOUSE_FLAG_LBUTTON, 0},  // beyond the track's range, as a host may hand it over
        {13, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL, 105},
        {5, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT, 5},
    };
    int x = 0;
    for (const Case& c : cases) {
        // The value goes straight into the track array, as 8 and 13 lie beyond the track's range.
        h().fp.track[TRACK_PEN] = c.pen;
        // Each case gets its own x, so a wrong code cannot make the stamp pass for a repeat of the
        // one before.
        ASSERT_EQ(record_at(x++, 0, c.flags), 1);
        EXPECT_EQ(records().back().pen, c.code) << "pen " << c.pen << " flags " << c.flags;
    }
}

// Only the newest record is compared. The second (4, 4) leaves the count at 1, while (5, 4) and
// then (4, 4) again raise it to 3.
TEST_F(CorrectionLog, RepeatOfTheNewestStampIsKeptOnce) {
    record_at(4, 4);
    record_at(4, 4);
    EXPECT_EQ(corrections_state.correction_count, 1);
    EXPECT_EQ(h().filter_window_title(), step_title(1));
    record_at(5, 4);
    record_at(4, 4);  // away and back: a new stamp
    EXPECT_EQ(corrections_state.correction_count, 3);
    // A repeat is written over the free slot, and the call still reports it.
    EXPECT_EQ(record_at(4, 4), 1);
    EXPECT_EQ(corrections_state.correction_count, 3);
}

TEST_F(CorrectionLog, AnyChangedFieldMakesANewRecord) {
    // Each row changes one thing between two presses at (2, 2), so a count of 2 shows that this
    // field alone tells the records apart.
    struct Change {
        const char* what;
        void (*apply)(host::SimHost&);
        int flags;
    } changes[] = {
        {"frame", [](host::SimHost& s) { s.current_frame = 3; }, MOUSE_FLAG_LBUTTON},
        {"duration", [](host::SimHost& s) { s.set_track(TRACK_HOLD_FRAMES, 9); }, MOUSE_FLAG_LBUTTON},
        {"pen", [](host::SimHost& s) { s.set_track(TRACK_PEN, 2); }, MOUSE_FLAG_LBUTTON},
        {"ctrl", [](host::SimHost&) {}, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Every row starts from an empty log and the same settings, because the row before has
        // altered one of them.
        corrections_state.correction_count = 0;
        h().current_frame = 0;
        h().set_track(TRACK_HOLD_FRAMES, 0);
        h().set_track(TRACK_PEN, 5);
        record_at(2, 2);
        c.apply(h());
        record_at(2, 2, c.flags);
        EXPECT_EQ(corrections_state.correction_count, 2);
    }
}

// The message handler tests the host's state first; the operation refuses on its own too.
TEST_F(CorrectionLog, RecordingIsRefusedWhereTheHostForbidsIt) {
    struct Case {
        const char* what;
        // The last column is both the result expected from the call and the amount by which the
        // count must grow.
        int editing, saving, active, record_mode, accepted;
    } cases[] = {
        {"normal", 1, 0, 1, 1, 1},
        {"no video", 0, 0, 1, 1, 0},
        {"host writing its output", 1, 1, 1, 1, 0},
        {"saving reports 2", 1, 2, 1, 1, 1},  // only exactly 1 stops recording
        {"filter off", 1, 0, 0, 1, 0},
        {"filter active reports 2", 1, 0, 2, 1, 0},
        {"recording mode off", 1, 0, 1, 0, 0},
    };
    int x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h().editing = c.editing;
        h().saving = c.saving;
        h().filter_active = c.active;
        h().set_check(CHECK_RECORD_MODE, c.record_mode);
        int before = corrections_state.correction_count;
        // The new x for each row matters: with a fixed position, "saving reports 2" would repeat
        // the record kept by "normal", and the count would not grow though the call returns 1.
        EXPECT_EQ(record_correction(&h().fp, &h(), MOUSE_FLAG_LBUTTON, host::SimHost::pack_position(x++, 1)),
                  c.accepted);
        EXPECT_EQ(corrections_state.correction_count, before + c.accepted);
    }
}

// A million messages would take the test a long while; the count is set directly.
TEST_F(CorrectionLog, RecordingStopsAtOneMillionRecords) {
    // With 999999 records counted, one free slot is left before the limit.
    corrections_state.correction_count = CORRECTION_LOG_LIMIT - 1;
    EXPECT_EQ(record_at(1, 1), 1);
    EXPECT_EQ(corrections_state.correction_count, 1000000);
    // The position differs from the last one, so the refusal comes from the limit and not from the
    // repeat rule. A full log returns 0, whereas a repeat returns 1 with the count unchanged.
    EXPECT_EQ(record_at(2, 1), 0);
    EXPECT_EQ(corrections_state.correction_count, 1000000);

    // Undo gives one slot back, so the next stamp is accepted and becomes the last record again.
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(corrections_state.correction_count, 999999);
    EXPECT_EQ(record_at(3, 1), 1);
    EXPECT_EQ(corrections_state.correction_count, 1000000);
    EXPECT_EQ(records().back().x, 3);
}

TEST_F(CorrectionLog, UndoDropsTheNewestAndTheNextStampTakesItsSlot) {
    // Undo on an empty log returns 0 and leaves the count at zero instead of taking it below.
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(corrections_state.correction_count, 0);
    EXPECT_EQ(h().filter_window_title(), step_title(0));

    record_at(1, 1);
    record_at(2, 2);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(corrections_state.correction_count, 1);
    // The count is 1 after the undo, so this stamp lands at index 1, where (2, 2) stood.
    record_at(3, 3);
    auto log = records();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].x, 3);

    EXPECT_EQ(h().filter_window_title(), step_title(2));
    // The key and the button work on the same log: the key takes the count from 2 to 1, the button
    // from 1 to 0, and a second press of the button finds nothing and returns 0.
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(h().command(BUTTON_CSV_UNDO), 1);
    EXPECT_EQ(h().command(BUTTON_CSV_UNDO), 0);
    EXPECT_EQ(corrections_state.correction_count, 0);
    EXPECT_EQ(h().filter_window_title(), step_title(0));
}

TEST_F(CorrectionLog, UndoneStampRecordedAgainIsAdded) {
    record_at(1, 1);
    record_at(2, 2);
    undo();
    record_at(2, 2);  // compared with the newest kept record, not the undone one
    EXPECT_EQ(corrections_state.correction_count, 2);
}

TEST_F(CorrectionLog, LogEndsWithTheModule) {
    record_at(1, 1);
    // Stopping leaves a null log pointer and a zero count together, and an undo sent afterwards
    // must cope with both.
    h().stop();
    EXPECT_EQ(correction_log, nullptr);
    EXPECT_EQ(corrections_state.correction_count, 0);
    EXPECT_EQ(undo(), 0);
}

}  // namespace
