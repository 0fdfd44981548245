// The scenarios' words for the settings are the setting rows' names: every
// row can be set by its name (a table check box by name and number), the
// words of no row are refused, and an index still works.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

#include "core/settings.h"
#include "tests/scenarios/scenario.h"

namespace {

// A host that only keeps the settings it is given.
class SettingsHost : public scenario::Host {
public:
    std::map<std::pair<bool, int>, int> set;  // (is check, index) -> value

    void set_pitch(int) override {}
    void add_frame(const scenario::Frame&) override {}
    void set_version(const std::string&) override {}
    void set_largest_frame(int, int) override {}
    void set_video_name(const std::string&) override {}
    void set_editing(int) override {}
    void set_saving(int) override {}
    void set_filter_active(int) override {}
    void set_current_frame(int) override {}
    void set_track(int i, int v) override { set[{false, i}] = v; }
    void set_check(int i, int v) override { set[{true, i}] = v; }
    int track(int i) override { return set[{false, i}]; }
    int check(int i) override { return set[{true, i}]; }
    int track_count() override { return TRACK_COUNT; }
    int check_count() override { return CHECK_COUNT; }
    scenario::Frame process(int) override { return {}; }
    scenario::Frame shown() override { return {}; }
    int mouse(bool, int, int, int) override { return 0; }
    int key(int) override { return 0; }
    int button(int) override { return 0; }
    void queue_dialog_answer(int, const std::string&) override {}
    void queue_box_answer(int) override {}
    std::vector<scenario::MessageBoxSeen> take_message_boxes() override { return {}; }
    std::vector<scenario::DialogSeen> take_dialogs() override { return {}; }
    std::string filter_window_title() override { return ""; }
    int window_updates() override { return 0; }
};

// Runs the scenario in a folder of its own (it writes its log there); the
// error text, empty when every line ran.
std::string run_scenario(const std::string& text, SettingsHost& host) {
    char folder[] = "/tmp/pelskari-vocabulary-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    char* was = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(folder), 0);
    char* err_text = nullptr;
    size_t err_bytes = 0;
    FILE* err = open_memstream(&err_text, &err_bytes);
    int result = scenario::run(text, host, err);
    fclose(err);
    std::string said(err_text, err_bytes);
    free(err_text);
    unlink("out_events.log");
    EXPECT_EQ(chdir(was), 0);
    free(was);
    rmdir(folder);
    EXPECT_EQ(result != 0, !said.empty()) << said;
    return said;
}

}  // namespace

TEST(ScenarioVocabulary, EveryRowIsSetByItsName) {
    std::string text;
    for (int r = 0; r < SETTING_ROW_COUNT; ++r) {
        const setting_row& row = setting_rows[r];
        int number = setting_row_number(r);
        text += std::string(row.kind == SETTING_TRACK ? "track " : "check ") + row.name +
                (number ? " " + std::to_string(number) : "") + " " + std::to_string(100 + r) + "\n";
    }
    SettingsHost host;
    ASSERT_EQ(run_scenario(text, host), "");
    ASSERT_EQ(host.set.size(), (size_t)SETTING_ROW_COUNT);
    for (int r = 0; r < SETTING_ROW_COUNT; ++r) {
        const setting_row& row = setting_rows[r];
        EXPECT_EQ((host.set[{row.kind == SETTING_CHECK, row.index}]), 100 + r) << row.name;
    }
}

TEST(ScenarioVocabulary, WordsOfNoRowAreRefusedAndIndexesStillWork) {
    struct Case {
        const char* line;
        const char* said;  // the error's text, "" when the line runs
        bool is_check;
        int index, value;  // what a line that runs sets
    } cases[] = {
        {"check table 3 1", "", true, CHECK_TABLE1 + 2, 1},
        {"check 5 1", "", true, 5, 1},
        {"track 9 4", "", false, TRACK_TABLE_NO, 4},
        {"track table-no 4", "", false, TRACK_TABLE_NO, 4},
        {"check show-ranges 1", "", true, CHECK_RANGE_MODE, 1},
        {"check range 1", "unknown check box: range", false, 0, 0},  // the names before the rows had theirs
        {"check table3 1", "unknown check box: table3", false, 0, 0},
        {"track table 3", "unknown track: table", false, 0, 0},
        {"track rounding 3", "unknown track: rounding", false, 0, 0},
        {"check table 8 1", "unknown check box: table 8", false, 0, 0},
        {"check table 0 1", "unknown check box: table 0", false, 0, 0},
        {"check table 1", "usage: check NAME [N] V", false, 0, 0},
        {"check grain 2 1", "usage: check NAME [N] V", false, 0, 0},
        {"track pen", "usage: track NAME V", false, 0, 0},
        {"check table x 1", "not a number: x", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SettingsHost host;
        std::string said = run_scenario(std::string(c.line) + "\n", host);
        if (*c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_TRUE(host.set.empty());
        } else {
            EXPECT_EQ(said, "");
            EXPECT_EQ((host.set[{c.is_check, c.index}]), c.value);
        }
    }
}
