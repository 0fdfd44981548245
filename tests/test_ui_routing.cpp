// How the handler routes the host's messages: the guards of the mouse path,
// the order of the modes, the U key, the buttons and the title.
#include "core/buffers.h"
#include "corrections/corrections.h"
#include "pipeline/pipeline.h"
#include "tables/tables.h"
#include "tests/test_ui_support.h"
#include "ui/ui.h"

namespace {

// A return of 1 from the handler asks for a redraw and 0 asks for none. The cursor and title
// counts add up over a test, so later checks use either a saved count or the running total.
class UiRouting : public ui_testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        h().start();
        // The pointer goes to screen column 105 + 10 * 1.0 = 115, so a mouse message at frame
        // column 10 is measured as zoom 1 and has a cursor to set.
        point_at(10, 1.0);
    }
    // Shows the clip's frame, so that picks and stamps have pixels to work on.
    void show_frame() { h().process(0); }
    // Sums the mask over the current frame, which works as a count because a keyed pixel holds 1
    // and a kept one 0. A fully keyed clip frame gives 64 * 48 = 3072.
    static int keyed_count() {
        int n = 0;
        for (int y = 0; y < core_state.frame_h; ++y)
            for (int x = 0; x < core_state.frame_w; ++x) n += key_mask[MASK_AT(x, y)];
        return n;
    }
    bool title_written() { return h().filter_window->set_text_calls > 0; }
};

// One host state and whether a mouse message gets through it. The fields are plain ints so that
// values other than 0 and 1 can be tried: editing passes on anything but 0.
struct GuardCase {
    int editing, saving, filter_active;
    bool passes;
};

// Saving must be exactly 1 to refuse and the filter switch exactly 1 to go on.
const GuardCase kGuards[] = {
    {1, 0, 1, true},  {0, 0, 1, false}, {2, 0, 1, true},  {-1, 0, 1, true},  {1, 1, 1, false},
    {1, 2, 1, true},  {1, -1, 1, true}, {1, 0, 0, false}, {1, 0, 2, false}, {1, 0, -1, false},
};

// No button flag is sent, so even a passing message returns 0 and picks nothing. The cursor count
// is what tells a passed guard from a refused one.
TEST_F(UiRouting, MouseGuardsDecideBeforeTheCursorIsSet) {
    h().set_check(CHECK_PICK_MODE, 1);
    for (const GuardCase& g : kGuards) {
        for (UINT message : {(UINT)WM_FILTER_MAIN_MOUSE_DOWN, (UINT)WM_FILTER_MAIN_MOUSE_MOVE}) {
            SCOPED_TRACE(testing::Message() << "editing " << g.editing << " saving " << g.saving << " active "
                                            << g.filter_active << " message " << message);
            h().editing = g.editing;
            h().saving = g.saving;
            h().filter_active = g.filter_active;
            // Saved anew for each message, since earlier passing rows have already raised the
            // count.
            int sets = headless::set_cursor_calls();
            EXPECT_EQ(h().send(message, 0, host::SimHost::pack_position(10, 10)), 0);
            EXPECT_EQ(headless::set_cursor_calls(), sets + (g.passes ? 1 : 0));
        }
    }
}

// The same guard rows with the button held: a row that passes must pick on both the press and the
// drag, and a refused one on neither.
TEST_F(UiRouting, MouseGuardsDecideWhetherAPickRuns) {
    show_frame();
    h().set_check(CHECK_PICK_MODE, 1);
    for (const GuardCase& g : kGuards) {
        SCOPED_TRACE(testing::Message() << "editing " << g.editing << " saving " << g.saving << " active "
                                        << g.filter_active);
        h().editing = g.editing;
        h().saving = g.saving;
        h().filter_active = g.filter_active;
        EXPECT_EQ(h().mouse_down(10, 10), g.passes ? 1 : 0);
        EXPECT_EQ(h().mouse_move(12, 10), g.passes ? 1 : 0);
    }
}

TEST_F(UiRouting, PickingKeysThePixelsUnderThePen) {
    show_frame();
    h().set_check(CHECK_PICK_MODE, 1);
    EXPECT_EQ(h().mouse_move(10, 10, 0), 0);  // no button: only the cursor
    EXPECT_EQ(keyed_count(), 0);
    EXPECT_EQ(h().mouse_down(10, 10), 1);  // the clip is one colour: everything keys
    EXPECT_EQ(keyed_count(), 64 * 48);
    EXPECT_EQ(corrections_state.correction_count, 0);
    EXPECT_FALSE(title_written());
}

// The title is rewritten after each recording attempt that reaches the log, whether the stamp was
// added, was a repeat or found the log full. The return value differs: a repeat still gives 1, a
// full log 0.
TEST_F(UiRouting, ARecordingThatAddsNothingStillRewritesTheTitle) {
    show_frame();
    h().set_check(CHECK_RECORD_MODE, 1);
    EXPECT_EQ(h().mouse_down(10, 10), 1);
    EXPECT_EQ(h().mouse_move(10, 10), 1);  // the same stamp again is not added
    EXPECT_EQ(corrections_state.correction_count, 1);
    EXPECT_EQ(h().filter_window->set_text_calls, 2);
    EXPECT_EQ(h().filter_window_title(), step_title(1));

    // Only the count is raised; the log itself still holds one real record.
    corrections_state.correction_count = CORRECTION_LOG_LIMIT;  // a full log refuses the record
    EXPECT_EQ(h().mouse_down(20, 20), 0);
    EXPECT_EQ(corrections_state.correction_count, CORRECTION_LOG_LIMIT);
    EXPECT_EQ(h().filter_window->set_text_calls, 3);
    EXPECT_EQ(h().filter_window_title(), step_title(CORRECTION_LOG_LIMIT));
    // Back to 0, so that nothing later takes the entries that were never written for records.
    corrections_state.correction_count = 0;
}

// The log works as a stack: of the stamps at x 10, 20 and 30 the key drops 30 and the button 20,
// leaving 10 in entry 0. Recording mode and editing are both off by then, as undo needs neither.
TEST_F(UiRouting, UndoByKeyAndButtonDropsTheNewestRecord) {
    show_frame();
    h().set_check(CHECK_RECORD_MODE, 1);
    for (int x : {10, 20, 30}) h().mouse_down(x, 10);
    ASSERT_EQ(corrections_state.correction_count, 3);
    h().set_check(CHECK_RECORD_MODE, 0);
    h().editing = 0;
    EXPECT_EQ(h().key_down('U'), 1);
    EXPECT_EQ(h().filter_window_title(), step_title(2));
    EXPECT_EQ(h().command(BUTTON_CSV_UNDO), 1);
    EXPECT_EQ(h().filter_window_title(), step_title(1));
    EXPECT_EQ(correction_log[0].x, 10);
}

// No answer is set for the dialogs, so each one is cancelled. The command must still return 1, and
// the name it offers is the clip's name plus the suffix for that kind of file.
TEST_F(UiRouting, FileButtonsOpenTheirDialogsAndAlwaysRedraw) {
    show_frame();
    struct {
        int id;
        bool saving;
        const char* suffix;
    } const kFileButtons[] = {
        {BUTTON_TABLE_LOAD, false, "_ColorTable.kari"},
        {BUTTON_TABLE_SAVE, true, "_ColorTable.kari"},
        {BUTTON_CSV_LOAD, false, "_HandWork.csv"},
        {BUTTON_CSV_SAVE, true, "_HandWork.csv"},
    };
    for (const auto& b : kFileButtons) {
        SCOPED_TRACE(b.id);
        size_t calls = h().dialog_calls.size();
        EXPECT_EQ(h().command(b.id), 1);  // cancelled, redrawn all the same
        ASSERT_EQ(h().dialog_calls.size(), calls + 1);
        EXPECT_EQ(h().dialog_calls.back().saving, b.saving);
        EXPECT_EQ(h().dialog_calls.back().default_name, std::string("take1") + b.suffix);
    }
    // Four commands ran but the title was written once, so a cancelled correction load rewrites it
    // while the saves and the table load do not.
    EXPECT_EQ(h().filter_window_title(), step_title(0));  // from the correction load alone
    EXPECT_EQ(h().filter_window->set_text_calls, 1);
}

TEST_F(UiRouting, ClearButtonAsksAndRedrawsWhateverTheAnswer) {
    show_frame();
    h().set_check(CHECK_PICK_MODE, 1);
    h().mouse_down(10, 10);
    ASSERT_GT(keyed_count(), 0);
    // No has to come first: Yes empties the table, and after that there would be no keyed pixels
    // left to show that No keeps them.
    for (int answer : {IDNO, IDYES}) {
        headless::set_message_box_handler([answer](const headless::MessageBoxCall&) { return answer; });
        headless::clear_message_boxes();
        EXPECT_EQ(h().command(BUTTON_TABLE_CLEAR), 1);
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, testing_support::sjis("色抜きテーブルのデータを初期化するの。(座標は据置き)"));
        EXPECT_EQ(keyed_count() > 0, answer == IDNO);
    }
}

// The three modes decide in one order: range setting, then recording, then
// picking; a move without the button runs none of them.
enum class Runs { pick, record, range };
// The check states to set and the one mode expected to act. The name also becomes part of the
// test's name.
struct ModeCase {
    const char* name;
    int pick, record, range;
    Runs runs;
};
// The rows with several checks on settle the order: recording wins over picking, and range setting
// wins over both.
const ModeCase kModes[] = {
    {"picking alone", 1, 0, 0, Runs::pick},      {"recording alone", 0, 1, 0, Runs::record},
    {"recording and picking", 1, 1, 0, Runs::record}, {"range setting alone", 0, 0, 1, Runs::range},
    {"all three", 1, 1, 1, Runs::range},
};

// Each row of kModes runs as a test of its own with a newly started host, so no stamp or pick
// carries over between modes.
class UiModes : public UiRouting, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(UiModes, RangeThenRecordingThenPicking) {
    const ModeCase& c = GetParam();
    h().set_check(CHECK_TABLE1, c.range);  // a rectangle to drag
    show_frame();
    h().set_check(CHECK_PICK_MODE, c.pick);
    h().set_check(CHECK_RECORD_MODE, c.record);
    h().set_check(CHECK_RANGE_MODE, c.range);
    h().set_track(TRACK_PEN, 3);
    // Moving without the button returns 0 in each of the modes and leaves the title unwritten.
    EXPECT_EQ(h().mouse_move(10, 10, 0), 0);
    EXPECT_FALSE(title_written());
    switch (c.runs) {
    case Runs::range: {
        // Control with the button places the right and bottom edges at (30, 20); Shift with the
        // button places the left and top at (5, 6). The Shift move without the button in between
        // must change nothing.
        EXPECT_EQ(h().mouse_down(30, 20, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL), 1);
        EXPECT_EQ(h().mouse_move(5, 6, MOUSE_FLAG_SHIFT), 0);  // no button
        EXPECT_EQ(h().mouse_move(5, 6, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT), 1);
        const table_rect* r = table_rect_of(1);
        EXPECT_EQ(r->left, 5);
        EXPECT_EQ(r->top, 6);
        EXPECT_EQ(r->right, 30);
        EXPECT_EQ(r->bottom, 20);
        EXPECT_EQ(corrections_state.correction_count, 0);
        EXPECT_FALSE(title_written());
        // Also covers the first move without a button: range setting leaves the cursor alone from
        // the start.
        EXPECT_EQ(headless::set_cursor_calls(), 0);
        break;
    }
    case Runs::record: {
        EXPECT_EQ(h().mouse_down(10, 10), 1);
        EXPECT_EQ(corrections_state.correction_count, 1);
        // Pen 3 stamps a 3 x 3 block. Had picking run as well, the clip's single colour would have
        // keyed all 3072 pixels.
        EXPECT_EQ(keyed_count(), 9);  // the stamp alone
        EXPECT_EQ(h().filter_window_title(), step_title(1));
        EXPECT_EQ(h().filter_window->set_text_calls, 1);
        int writes = h().filter_window->set_text_calls;
        EXPECT_EQ(h().mouse_move(11, 10, 0), 0);  // no button: no recording attempt
        EXPECT_EQ(h().filter_window->set_text_calls, writes);
        EXPECT_EQ(h().key_down('U'), 1);
        // Undo takes back the stamp but not a pick, so an empty mask shows that picking stayed out
        // even with its check on.
        EXPECT_EQ(keyed_count(), 0);  // nothing was picked under the stamp
        EXPECT_EQ(h().filter_window_title(), step_title(0));
        break;
    }
    case Runs::pick:
        EXPECT_EQ(h().mouse_down(10, 10), 1);
        EXPECT_EQ(keyed_count(), 64 * 48);  // the clip's one colour
        EXPECT_EQ(corrections_state.correction_count, 0);
        EXPECT_FALSE(title_written());  // picking leaves the title alone
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(ModeOrder, UiModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "all three" becomes "all_three".
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// The missing owner stops the message before the cursor is set and before either mode runs. Unlike
// a full log, it leaves the title unwritten.
TEST_F(UiRouting, WithoutAnOwnerWindowNothingIsPickedOrRecorded) {
    show_frame();
    h().filter_window->owner = nullptr;
    h().set_check(CHECK_PICK_MODE, 1);
    EXPECT_EQ(h().mouse_down(10, 10), 0);
    h().set_check(CHECK_RECORD_MODE, 1);
    EXPECT_EQ(h().mouse_down(10, 10), 0);
    EXPECT_FALSE(title_written());
    EXPECT_EQ(headless::set_cursor_calls(), 0);
    EXPECT_EQ(corrections_state.correction_count, 0);
    EXPECT_EQ(keyed_count(), 0);
}

TEST_F(UiRouting, WithoutTheWorkingBuffersARecordingIsRefusedQuietly) {
    // SetUp has already started the module with its buffers, so it is stopped and cleared, and the
    // failure is armed before the second start. The null log confirms that the failure took
    // effect.
    h().stop();
    testing_support::reset_module_state();
    headless::fail_commit_at(1);
    h().start();
    ASSERT_EQ(correction_log, nullptr);
    h().set_check(CHECK_RECORD_MODE, 1);
    EXPECT_EQ(h().mouse_down(10, 10), 0);
    // A full log refuses too but rewrites the title; without a log there is no step count to show.
    EXPECT_FALSE(title_written());
    EXPECT_EQ(headless::set_cursor_calls(), 1);  // the cursor still follows the pointer
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(UiRouting, UndoKeyWorksWhateverTheHostIsDoing) {
    // Each of these three values alone would make the mouse path refuse.
    h().editing = 0;
    h().saving = 1;
    h().filter_active = 0;
    EXPECT_EQ(h().key_down('U'), 0);  // an empty log: nothing to redraw
    EXPECT_EQ(h().filter_window_title(), step_title(0));
    EXPECT_EQ(h().filter_window->set_text_calls, 1);
    // 'U' is 0x55, so this sends 0xD5, and masking with 0x7F gives 0x55 again. The second title
    // write shows that the key was recognised, since an empty log returns 0 either way.
    EXPECT_EQ(h().key_down('U' | 0x80), 0);  // only the low seven bits name the key
    EXPECT_EQ(h().filter_window->set_text_calls, 2);
    // 'u' is 0x75 and 0x15 is 'U' without bit 0x40: each differs from 0x55 in a single bit within
    // the low seven, so neither may count as the key.
    for (int other : {(int)'V', (int)'u', 0x15, 0}) EXPECT_EQ(h().key_down(other), 0);
    EXPECT_EQ(h().filter_window->set_text_calls, 2);
}

// The result and the title write are separate: undoing on an empty log writes the title yet
// returns 0.
struct ButtonCase {
    int id;
    int result;         // on an empty log, with every dialog cancelled
    bool writes_title;
};
// The ids are plain numbers, so renumbering a button shows up here. 40120 and 40128 lie just
// outside the run of buttons and must do nothing.
const ButtonCase kButtonResults[] = {
    {40121, 1, false}, {40122, 1, false}, {40123, 1, false}, {40124, 1, true},
    {40125, 1, false}, {40126, 0, true},  {40127, 1, false}, {40120, 0, false},
    {40128, 0, false}, {0, 0, false},     {0xffff, 0, false},
};

TEST_F(UiRouting, ButtonsActByIdWhateverTheNotificationAndTheModes) {
    // Answering No keeps the clear button from changing the table, and with the dialogs cancelled
    // the log stays empty, so the same results hold for every notification value.
    headless::set_message_box_handler([](const headless::MessageBoxCall&) { return IDNO; });
    h().editing = 0;  // no video open
    // 0x8000 and 0xffff set the top bit of a 16-bit notification, which must not disturb how the
    // id is matched.
    for (int notification : {0, 1, 0x8000, 0xffff}) {
        for (const ButtonCase& b : kButtonResults) {
            SCOPED_TRACE(testing::Message() << "id " << b.id << " notification " << notification);
            int writes = h().filter_window->set_text_calls;
            EXPECT_EQ(h().command(b.id, notification), b.result);
            EXPECT_EQ(h().filter_window->set_text_calls, writes + (b.writes_title ? 1 : 0));
            if (b.writes_title) {
                EXPECT_EQ(h().filter_window_title(), step_title(0));
            }
        }
    }
}

// The frame number goes into the track unclamped, so 12345 reads back as 12345, and each press
// updates the window exactly once.
TEST_F(UiRouting, ChbButtonStoresTheCurrentFrameEvenBeyondTheTrackRange) {
    for (int frame : {0, 37, 9999, 12345}) {
        h().current_frame = frame;
        int updates = h().window_updates;
        EXPECT_EQ(h().command(BUTTON_CHB_FROM_FRAME), 1);
        EXPECT_EQ(h().track(TRACK_CHB_OFFSET), frame);
        EXPECT_EQ(h().window_updates, updates + 1);
    }
}

// Pick mode, the button flag and a valid position are all in place, so a message mistaken for a
// mouse message would set the cursor and raise the count from 0.
TEST_F(UiRouting, OtherMessagesAskForNothing) {
    h().set_check(CHECK_PICK_MODE, 1);
    for (UINT message : {0x0030u, 0x0200u, 0x0479u, 0x047cu, 0x0466u})
        EXPECT_EQ(h().send(message, MOUSE_FLAG_LBUTTON, host::SimHost::pack_position(10, 10)), 0);
    EXPECT_EQ(headless::set_cursor_calls(), 0);
    EXPECT_FALSE(title_written());
}

}  // namespace
