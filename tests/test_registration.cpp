// The registration record as the host reads it, and the module's lifecycle.
#include <string.h>

#include <set>
#include <string>
#include <utility>

#include "cleanup/cleanup.h"
#include "core/buffers.h"
#include "corrections/corrections.h"
#include "frontend/setting_options.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/support.h"
#include "ui/ui.h"

using namespace testing_support;

namespace {

// Holds the module's registration record against tables of expected labels and bounds, checks that
// setting rows and command line options agree on their names, and then runs the module through
// start, failure, stop and restart. The lifecycle tests drive it through the simulated host of
// HostTest and watch the global buffer pointers and the headless layer's commit counters. Host
// sizes and planned commit failures must be set before start(), because initialisation is where
// the buffers are committed. The last test loads the module as a shared library and checks only
// what comes back through the host.
struct TrackExpectation {
    const char* label;
    int initial, low, high;
};

// The position in this array is the track's index, so the order matters as much as the values.
// Labels are converted with sjis before the comparison, which is byte for byte.
const TrackExpectation kTracks[] = {
    {"色差幅%", 16, 0, 50},  {"差幅補助", 64, 0, 128}, {"ペン先", 5, 1, 5},     {"手持続F ", 0, 0, 999},
    {"大粒P数", 16, 1, 999}, {"丸め強度", 5, 1, 20},   {"ﾏｽｸType", 1, 0, 3},   {"ﾏｽｸ色1", 1, 0, 7},
    {"ﾏｽｸ色2", 2, 0, 7},     {"*Tbl№", 1, 1, 7},       {"chB先頭", 0, 0, 9999},
};

// As with the tracks, the position is the check box's index; moving a line here means expecting
// another number for that box.
const char* const kChecks[] = {
    "*マウス色指定記録",
    "*手動修正(ﾏｽｸ手書き)記録(ﾍﾟﾝ先１は塗潰し)",
    "*色抜きテーブル範囲指定＆確認",
    "*範囲指定時に画面の隅に吸着",
    "色抜きテーブル1有効",
    "色抜きテーブル2有効",
    "色抜きテーブル3有効",
    "色抜きテーブル4有効",
    "色抜きテーブル5有効",
    "色抜きテーブル6有効",
    "色抜きテーブル7有効",
    "大粒自動消去(大粒P数で指定)",
    "エッジ強丸め",
    "chBの画像に差替え",
    "*chBのフレーム確認(位置合せ用)",
};

}  // namespace

TEST(Registration, RecordHoldsNameFlagsAndCallbacks) {
    FILTER_DLL* r = GetFilterTable();
    ASSERT_NE(r, nullptr);
    // The pointer is compared, not the contents: a second call must give the same record, not an
    // equal copy.
    EXPECT_EQ(r, GetFilterTable()) << "one static record";
    EXPECT_EQ(r->flag, 0x40040000);
    EXPECT_EQ(std::string(r->name), sjis("ペルスカリ"));
    EXPECT_NE(r->func_proc, nullptr);
    EXPECT_NE(r->func_init, nullptr);
    EXPECT_NE(r->func_exit, nullptr);
    EXPECT_NE(r->func_WndProc, nullptr);
    ASSERT_NE(r->information, nullptr);
    EXPECT_GT(strlen(r->information), 0u);
    // no window size, update callback, project data or save callbacks
    EXPECT_EQ(r->x, 0);
    EXPECT_EQ(r->y, 0);
    EXPECT_EQ(r->func_update, nullptr);
    EXPECT_EQ(r->ex_data_ptr, nullptr);
    EXPECT_EQ(r->ex_data_size, 0);
    EXPECT_EQ(r->func_save_start, nullptr);
    EXPECT_EQ(r->func_save_end, nullptr);
    EXPECT_EQ(r->func_is_saveframe, nullptr);
    EXPECT_EQ(r->func_project_load, nullptr);
    EXPECT_EQ(r->func_project_save, nullptr);
    EXPECT_EQ(r->func_modify_title, nullptr);
    EXPECT_EQ(r->ex_data_def, nullptr);
    EXPECT_EQ(r->dll_path, nullptr);
    EXPECT_EQ(r->track, nullptr);
    EXPECT_EQ(r->check, nullptr);
}

TEST(Registration, ElevenTracksWithLabelsDefaultsAndBounds) {
    FILTER_DLL* r = GetFilterTable();
    // The count is asserted before the loop, which would otherwise index the record's arrays past
    // their end if there were fewer tracks.
    ASSERT_EQ(r->track_n, 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(r->track_name[i]), sjis(kTracks[i].label));
        EXPECT_EQ(r->track_default[i], kTracks[i].initial);
        EXPECT_EQ(r->track_s[i], kTracks[i].low);
        EXPECT_EQ(r->track_e[i], kTracks[i].high);
    }
    // the blank at the end of track 3's label and the half-width katakana are part of the bytes
    EXPECT_EQ(std::string(r->track_name[3]), std::string("\x8e\xe8\x8e\x9d\x91\xb1" "F "));
    // This literal can stay in one piece because T is not a hexadecimal digit. The one above is
    // split before its F, which would otherwise be read as part of the \xb1 escape.
    EXPECT_EQ(std::string(r->track_name[6]), std::string("\xcf\xbd\xb8Type"));
}

TEST(Registration, FifteenChecksAllOff) {
    FILTER_DLL* r = GetFilterTable();
    ASSERT_EQ(r->check_n, 15);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(r->check_name[i]), sjis(kChecks[i]));
        EXPECT_EQ(r->check_default[i], 0);
    }
    // full-width digit one and full-width ampersand
    EXPECT_NE(std::string(r->check_name[1]).find("\x82\x50"), std::string::npos);
    EXPECT_NE(std::string(r->check_name[2]).find("\x81\x95"), std::string::npos);
}

// Every row has a name that finds it back, the only name shared being the
// table check boxes', numbered by their tables; the command line's options
// are those names.
TEST(Registration, EverySettingRowIsFoundByItsName) {
    // Names need to be unique only within a kind, so the kind is part of the key.
    std::set<std::pair<int, std::string>> seen;
    for (int r = 0; r < SETTING_ROW_COUNT; ++r) {
        const setting_row& row = setting_rows[r];
        ASSERT_NE(row.name, nullptr) << r;
        SCOPED_TRACE(row.name);
        int number = setting_row_number(r);
        // The round trip must end at the very same row, so addresses are compared. A row with
        // equal contents elsewhere would not do.
        EXPECT_EQ(find_setting_row(row.kind, row.name, number), &row);
        bool is_table_box = row.kind == SETTING_CHECK && row.index >= CHECK_TABLE1 && row.index <= CHECK_TABLE7;
        // The number counts from 1 for the table boxes, so the row with index CHECK_TABLE1 + 4 has
        // number 5; every other row has 0.
        EXPECT_EQ(number, is_table_box ? row.index - CHECK_TABLE1 + 1 : 0);
        EXPECT_EQ(setting_name_is_shared(row.kind, row.name), is_table_box);
        // The table boxes share one name, so their second insertion would fail; they are told
        // apart by number instead.
        if (!is_table_box) {
            EXPECT_TRUE(seen.insert({row.kind, row.name}).second) << "a name of its own";
        }
    }
    // The loop above takes each name from the row itself and would accept any spelling. These
    // three tie a written-out name to a fixed index.
    struct Named {
        setting_kind kind;
        const char* name;
        int index;
    } rows_without_options[] = {
        {SETTING_TRACK, "table-no", TRACK_TABLE_NO},
        {SETTING_CHECK, "pick-mode", CHECK_PICK_MODE},
        {SETTING_CHECK, "record-mode", CHECK_RECORD_MODE},
    };
    for (const Named& n : rows_without_options) {
        const setting_row* row = find_setting_row(n.kind, n.name, 0);
        ASSERT_NE(row, nullptr) << n.name;
        EXPECT_EQ(row->index, n.index) << n.name;
    }
    EXPECT_EQ(find_setting_row(SETTING_CHECK, "table", 0), nullptr) << "a shared name needs its number";
    // Table numbers end one below TABLE_COUNT, so the count itself finds nothing.
    EXPECT_EQ(find_setting_row(SETTING_CHECK, "table", TABLE_COUNT), nullptr);
    EXPECT_EQ(find_setting_row(SETTING_TRACK, "table", 1), nullptr) << "names are per kind";

    for (size_t k = 0; k < frontend::setting_option_count; ++k) {
        const frontend::SettingOption& o = frontend::setting_options[k];
        SCOPED_TRACE(o.name);
        std::string name;
        // Each expected option is rebuilt from its row's name, with "--no-" for the forms that
        // switch a box off. Only the matte option has no row to take its name from. A kind without
        // a case here leaves the name empty, and the comparison fails.
        switch (o.kind) {
        case frontend::SettingKind::track:
        case frontend::SettingKind::track_switch:
        case frontend::SettingKind::color: name = std::string("--") + track_row(o.index).name; break;
        case frontend::SettingKind::check_on:
        case frontend::SettingKind::table_on: name = std::string("--") + check_row(o.check).name; break;
        case frontend::SettingKind::check_off:
        case frontend::SettingKind::table_off: name = std::string("--no-") + check_row(o.check).name; break;
        case frontend::SettingKind::matte: name = "--matte"; break;
        }
        EXPECT_EQ(o.name, name);
    }
}

class Lifecycle : public HostTest {};

TEST_F(Lifecycle, InitCommitsAllBuffersAndLoadsCursors) {
    // Initialisation is called directly, not through start(), so that its return value can be
    // checked.
    EXPECT_EQ(h().fp.func_init(&h().fp), TRUE);
    EXPECT_NE(rgb_frame, nullptr);
    EXPECT_NE(key_mask, nullptr);
    EXPECT_NE(aux_map, nullptr);
    EXPECT_NE(color_table, nullptr);
    EXPECT_NE(pixel_list, nullptr);
    EXPECT_NE(correction_log, nullptr);
    // At 2048 x 2048 this is 8192 x 2048 for the colour rows, 2048 x 2048 x 2 for the two byte
    // maps, 16777216 for the colour table, 2048 x 2048 x 4 for the pixel list and 12582912 for the
    // correction log.
    EXPECT_EQ(headless::committed_bytes(), 71303168u);
    // The numbers run in pairs, ten apart: cursor i has 50011 + 10 * (i / 2) + i % 2, so cursor 5
    // has 50032.
    const int ids[] = {50011, 50012, 50021, 50022, 50031, 50032, 50041, 50042, 50051, 50052};
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(ui_state.pen_cursors[i], nullptr);
        EXPECT_EQ(ui_state.pen_cursors[i]->resource_id, ids[i]);
    }
    // a repeated commit changes nothing
    alloc_buffers(BASE_FRAME_SIDE, BASE_FRAME_SIDE);
    // Six live commits, not twelve: the second call neither adds buffers nor replaces them with
    // leaked ones.
    EXPECT_EQ(headless::live_commits(), 6);
}

TEST_F(Lifecycle, MagicIsInPlaceBeforeAnyFile) {
    h().start();
    // The magic is 14 characters and two zeros, so all 16 bytes are compared with memcmp; a string
    // comparison would stop at the first zero.
    EXPECT_EQ(memcmp(tables_state.table_header.magic, "PelsKari FV1.0\0\0", 16), 0);
    for (int t = 1; t <= 7; ++t) {
        const table_rect* r = table_rect_of(t);
        // The four values joined by OR are zero only when each of them is, negative ones included.
        EXPECT_EQ(r->top | r->bottom | r->left | r->right, 0);
    }
}

TEST_F(Lifecycle, ExitReleasesEverythingAndCanRepeat) {
    h().start();
    // The count is set by hand so that its return to 0 below is the work of the exit and not
    // merely its starting value.
    corrections_state.correction_count = 5;
    EXPECT_EQ(h().fp.func_exit(&h().fp), TRUE);
    EXPECT_EQ(rgb_frame, nullptr);
    EXPECT_EQ(key_mask, nullptr);
    EXPECT_EQ(aux_map, nullptr);
    EXPECT_EQ(color_table, nullptr);
    EXPECT_EQ(pixel_list, nullptr);
    EXPECT_EQ(correction_log, nullptr);
    EXPECT_EQ(corrections_state.correction_count, 0);
    EXPECT_EQ(headless::live_commits(), 0);
    // The second exit finds the pointers already null and must still report success without
    // releasing anything twice.
    EXPECT_EQ(h().fp.func_exit(&h().fp), TRUE);
    EXPECT_EQ(headless::live_commits(), 0);
}

// Ended and started again, the module holds nothing of before: no rectangle,
// no colour, no settings words, no correction, and it converts its first frame anew.
TEST_F(Lifecycle, AModuleStartedAgainIsAsAtStart) {
    h().add_frame(solid_frame(16, 12, rgb(10, 200, 30)));
    h().set_check(CHECK_TABLE1, 1);
    // A frame is processed before the clicks, which act on the last frame the module has seen.
    h().process();
    h().set_check(CHECK_RANGE_MODE, 1);
    EXPECT_EQ(h().mouse_down(5, 4, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL), 1);
    h().set_check(CHECK_RANGE_MODE, 0);
    h().set_check(CHECK_PICK_MODE, 1);
    EXPECT_EQ(h().mouse_down(8, 8), 1);
    h().set_check(CHECK_RECORD_MODE, 1);
    EXPECT_EQ(h().mouse_down(3, 3), 1);

    h().stop();
    h().start();
    // Counted after the restart, so the increase checked at the end can only come from the frame
    // processed then. A result kept from the first run would leave the number unchanged.
    const int conversions = h().yc2rgb_calls;
    std::string file = ::testing::TempDir() + "restarted.kari";
    // The answer has to be in place before the command, which asks for the file name while it
    // runs.
    h().answer_dialog(file);
    EXPECT_EQ(h().command(40122), 1);  // save the tables before any frame
    std::string saved = read_file(file);
    remove(file.c_str());
    // The file is 128 bytes of magic and seven rectangles (8 x 16), 64 bytes of settings (16 words
    // of 4) and one byte for each of the 2^24 colours, 16777408 in all.
    ASSERT_EQ(saved.size(), 128u + 64u + (1u << 24));
    EXPECT_EQ(saved.compare(0, 16, std::string("PelsKari FV1.0\0\0", 16)), 0);
    // The search starts behind the magic, so a single nonzero byte in any of the three parts is
    // found.
    EXPECT_EQ(saved.find_first_not_of('\0', 16), std::string::npos) << "rectangles, settings and colours all zero";
    EXPECT_EQ(h().key_down('U'), 0);  // no correction to undo
    h().process();
    EXPECT_GT(h().yc2rgb_calls, conversions);
}

// A failed commit at any of the six buffers leaves none: the module still
// reports success, passes every frame unchanged and refuses every command.
class FailedCommit : public HostTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailedCommit, LeavesNoBufferAndPassesFrames) {
    // Planned before start(), since the commits happen during initialisation. The host names no
    // larger frame here, so there is no smaller geometry to fall back to.
    headless::fail_commit_at(GetParam());
    host::Frame in = frame_of(16, 12, [](int x, int y) { return rgb(x * 9, y * 13, 200); });
    h().add_frame(in);
    h().set_track(TRACK_MASK_TYPE, 3);  // would paint every pixel if keying ran
    h().start();
    EXPECT_EQ(h().init_result, TRUE);
    EXPECT_EQ(headless::live_commits(), 0);
    EXPECT_EQ(rgb_frame, nullptr);
    EXPECT_EQ(correction_log, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_NE(ui_state.pen_cursors[i], nullptr) << "cursors load whatever happened";
    EXPECT_TRUE(h().process().same_image(in));
    // The frame was passed on without being taken in, so its width stays 0 and the click below has
    // nothing to work on.
    EXPECT_EQ(core_state.frame_w, 0);
    EXPECT_EQ(h().mouse_down(3, 3), 0);
    for (int id = 40121; id <= 40127; ++id) h().command(id);
    // Processed once more after the commands, to show that none of them left the module in a state
    // where it changes frames.
    EXPECT_TRUE(h().process().same_image(in));
    EXPECT_TRUE(headless::message_boxes().empty());
}

// Range leaves out its upper end, so the parameter runs from 1 to 6, once for each buffer.
INSTANTIATE_TEST_SUITE_P(EachBuffer, FailedCommit, ::testing::Range(1, 7));

// The buffers hold the host's largest frame (get_sys_info), at least 2048 x
// 2048 and at most 8192 x 8192, rows a power of two apart.
TEST_F(Lifecycle, BuffersHoldTheHostsLargestFrame) {
    // Rows take the next power of two that holds them, at one byte a pixel for the maps and three
    // for the colours. A width of 2049 needs 4096 map bytes (shift 12), but its 6147 colour bytes
    // still fit 8192 (shift 13); 3840 needs 11520, hence 16384 (shift 14). The pixel list is not
    // rounded up: 2049 x 2048 x 4.
    struct Case {
        int host_w, host_h;
        int max_w, max_h, mask_shift, rgb_shift;
        size_t bytes;
    } cases[] = {
        {0, 0, 2048, 2048, 11, 13, 71303168u},       // a host that does not say
        {1920, 1080, 2048, 2048, 11, 13, 71303168u},  // smaller: the base geometry
        {2049, 2048, 2049, 2048, 12, 13, 16777216u + 4096u * 2048 * 2 + 16777216u + 2049u * 2048 * 4 + 12582912u},
        {3840, 2160, 3840, 2160, 12, 14, 16384u * 2160 + 4096u * 2160 * 2 + 16777216u + 3840u * 2160 * 4 + 12582912u},
        {4096, 4096, 4096, 4096, 12, 14, 16384u * 4096 + 4096u * 4096 * 2 + 16777216u + 4096u * 4096 * 4 + 12582912u},
        {100000, 16, 8192, 2048, 13, 15, 32768u * 2048 + 8192u * 2048 * 2 + 16777216u + 8192u * 2048 * 4 + 12582912u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.host_w) + "x" + std::to_string(c.host_h));
        // One host serves all the cases, so the size is set before each start(), and the stop() at
        // the end must leave no buffer for the next case to count.
        h().largest_w = c.host_w;
        h().largest_h = c.host_h;
        h().start();
        EXPECT_EQ(MAX_FRAME_W, c.max_w);
        EXPECT_EQ(MAX_FRAME_H, c.max_h);
        EXPECT_EQ(MASK_ROW_SHIFT, c.mask_shift);
        EXPECT_EQ(RGB_ROW_SHIFT, c.rgb_shift);
        EXPECT_EQ(headless::committed_bytes(), c.bytes);
        h().stop();
        EXPECT_EQ(headless::live_commits(), 0);
    }
}

// When the larger buffers cannot be committed, those of 2048 x 2048 are:
// frames up to that size are keyed and larger ones pass unchanged.
TEST_F(Lifecycle, LargerBuffersFailingFallBackToTheBaseGeometry) {
    const host::Frame small = solid_frame(64, 32, rgb(10, 200, 30)), uhd = solid_frame(3840, 2160, rgb(10, 200, 30));
    for (int failing = 1; failing <= 6; ++failing) {
        SCOPED_TRACE("commit " + std::to_string(failing) + " fails");
        // A new host for each failing commit, so that frames, settings and geometry from the
        // previous round cannot affect the result.
        host_ = std::make_unique<host::SimHost>();
        h().largest_w = 3840;
        h().largest_h = 2160;
        h().add_frame(small);
        h().add_frame(uhd);
        h().set_track(TRACK_MASK_TYPE, 3);  // paints every pixel where keying runs
        headless::fail_commit_at(failing);
        h().start();
        // Only one commit fails, so the second attempt at the base size succeeds. Exactly six live
        // commits also mean that the larger buffers obtained before the failure were released.
        EXPECT_EQ(headless::live_commits(), 6);
        EXPECT_EQ(headless::committed_bytes(), 71303168u);
        EXPECT_EQ(MAX_FRAME_W, 2048);
        EXPECT_FALSE(h().process(0).same_image(small)) << "keyed";
        EXPECT_TRUE(h().process(1).same_image(uhd)) << "too large for the buffers it has";
        h().stop();
    }
}

TEST(LoadableModule, HostFindsTheExportWithDlopen) {
    std::string error;
    auto loaded = host::SimHost::load_module(PELSKARI_SO, &error);
    // Asserted, because everything below goes through the pointer; the loader's own message is
    // shown when it fails.
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(std::string(loaded->fp.name), sjis("ペルスカリ"));
    EXPECT_EQ(loaded->fp.track_n, 11);
    host::Frame in = solid_frame(8, 6, rgb(10, 200, 30));
    loaded->add_frame(in);
    host::Frame out = loaded->process();
    // no colour is in any table yet: mask type 1 leaves the frame as it is
    EXPECT_TRUE(out.same_image(in));
    loaded->stop();
}
