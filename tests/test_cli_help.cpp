// `pelskari help render` and `help teach`: every option with the default and
// range the registration record gives, the track bars and check boxes by
// index and name, and what pens and clean-up do.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/geometry.h"
#include "frontend/module_files.h"
#include "frontend/sample_scale.h"
#include "frontend/setting_options.h"
#include "plugin/plugin.h"
#include "tests/test_cli_run.h"
#include "tools/pelskari/command_options.h"
#include "tools/pelskari/options.h"

using namespace cli_test;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The lines of a list after its heading, up to the first empty line.
std::vector<std::string> section(const std::string& help, const std::string& heading) {
    std::vector<std::string> lines = lines_of(help), out;
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(heading, 0) == 0; });
    EXPECT_NE(at, lines.end()) << heading;
    for (auto l = at == lines.end() ? at : at + 2; l != lines.end() && !l->empty(); ++l) out.push_back(*l);
    return out;
}

// Runs of blanks and line ends as one blank: the help's words whatever its wrapping.
std::string flowing(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n';
        if (!blank) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
}

std::string range(const FILTER_DLL& r, int i) { return std::to_string(r.track_s[i]) + ".." + std::to_string(r.track_e[i]); }

class CliHelp : public CliTest {};

}  // namespace

TEST_F(CliHelp, ListsEveryTrackAndCheckOfTheRegistrationRecord) {
    const FILTER_DLL& r = *GetFilterTable();
    for (const char* command : {"render", "teach"}) {
        SCOPED_TRACE(command);
        Outcome help = run({"help", command});
        ASSERT_EQ(help.exit_code, 0) << help.err;
        std::vector<std::string> tracks = section(help.out, "Track bars (--track N=V)");
        ASSERT_EQ(tracks.size(), (size_t)r.track_n);
        for (int i = 0; i < r.track_n; ++i) {
            std::vector<std::string> w = words_of(tracks[i]);
            ASSERT_GE(w.size(), 4u) << tracks[i];
            EXPECT_EQ(w[0], std::to_string(i));
            EXPECT_EQ(w[1], std::to_string(r.track_default[i]));
            EXPECT_EQ(w[2], range(r, i));
            std::string name = frontend::windows932_to_utf8(r.track_name[i]);
            EXPECT_EQ(tracks[i].substr(tracks[i].size() - name.size()), name);
        }
        std::vector<std::string> checks = section(help.out, "Check boxes (--check N=V");
        ASSERT_EQ(checks.size(), (size_t)r.check_n);
        for (int i = 0; i < r.check_n; ++i) {
            std::vector<std::string> w = words_of(checks[i]);
            EXPECT_EQ(w[0], std::to_string(i));
            EXPECT_EQ(w[1], r.check_default[i] ? "on" : "off");
            std::string name = frontend::windows932_to_utf8(r.check_name[i]);
            EXPECT_EQ(checks[i].substr(checks[i].size() - name.size()), name);
        }
    }
}

// Each option's line is followed by its default and range as the record has
// them: changed in the record, changed in the help.
TEST_F(CliHelp, EachOptionShowsTheRecordsDefaultAndRange) {
    FILTER_DLL& r = *GetFilterTable();
    const int widened = 4321, old_end = r.track_e[TRACK_GRAIN_SIZE];
    r.track_e[TRACK_GRAIN_SIZE] = widened;
    std::string help = cli::usage_text("render");
    r.track_e[TRACK_GRAIN_SIZE] = old_end;
    EXPECT_NE(help.find("range 1.." + std::to_string(widened) + " (track 4)"), std::string::npos);

    help = cli::usage_text("teach");
    std::vector<std::string> lines = lines_of(help);
    for (size_t k = 0; k < frontend::setting_option_count; ++k) {
        const frontend::SettingOption& o = frontend::setting_options[k];
        SCOPED_TRACE(o.name);
        auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            std::vector<std::string> w = words_of(l);
            return !w.empty() && w[0] == o.name;
        });
        ASSERT_NE(at, lines.end());
        if (o.kind != frontend::SettingKind::track && o.kind != frontend::SettingKind::track_switch &&
            o.kind != frontend::SettingKind::color)
            continue;
        std::string expected = "default " + std::to_string(r.track_default[o.index]);
        std::string where = ", range " + range(r, o.index) + " (track " + std::to_string(o.index) + ")";
        std::string text;
        for (auto l = at + 1; l != lines.end() && l->compare(0, 4, "    ") == 0; ++l) text += *l + " ";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_NE(text.find(where), std::string::npos) << text;
    }
}

TEST_F(CliHelp, SaysWhatPensSampleAndWhatCleanUpRemoves) {
    struct Case {
        const char* command;
        std::vector<std::string> says;  // as words: the wrapping does not matter
    } cases[] = {
        {"teach",
         {"5 a 37-pixel disc 7 across, around the click", "2 2x2 pixels, the click at its top left",
          "a click within 3 pixels of the subject with pen 5 takes the subject's colours too",
          "a black channel gets a box of 5 values either side, a white one of 25", "--width-assist A",
          "the settings apply one after another in the order given", "a --color-width, --width-assist or --pen affects the clicks after it", "--preview FILE.png", "--rect T,LEFT,TOP,RIGHT,BOTTOM"}},
        {"render",
         {"removes one-pixel lines whatever N is", "keys the outermost kept pixel of every", "up to about 3 pixels wide",
          "Frames up to " + std::to_string(LARGEST_FRAME_SIDE) + "x" + std::to_string(LARGEST_FRAME_SIDE),
          "-vf scale=" + std::to_string(LARGEST_FRAME_SIDE) + ":-2", "--alpha", "--matte", "--threads N"}},
    };
    for (const Case& c : cases) {
        Outcome help = run({"help", c.command});
        ASSERT_EQ(help.exit_code, 0);
        std::string text = flowing(help.out);
        for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << c.command << ": " << s;
    }
}

// Every help text tells what the exit status means, the same for all.
TEST_F(CliHelp, EveryHelpTellsTheExitStatus) {
    for (const char* topic : {"", "render", "teach", "demo", "studio"}) {
        SCOPED_TRACE(topic);
        std::vector<std::string> args = {"help"};
        if (*topic) args.push_back(topic);
        Outcome r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string text = flowing(r.out);
        EXPECT_NE(text.find("Exit status: 0 done; 1 a failure while running"), std::string::npos);
        EXPECT_NE(text.find("2 a command line that asks for what cannot be done"), std::string::npos);
        EXPECT_NE(text.find("128 + N when signal N stopped it (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP)"), std::string::npos);
    }
}

// The options other than the settings come from their rows: each is taken by
// the commands of its row and by no other, a flag refuses a value, and the
// help of each of its commands lists it with its value.
TEST_F(CliHelp, EachOptionRowIsTakenAndListedByItsCommandsAlone) {
    const std::pair<const char*, unsigned> commands[] = {
        {"render", cli::FOR_RENDER}, {"teach", cli::FOR_TEACH}, {"studio", cli::FOR_STUDIO}, {"demo", 0}};
    for (size_t k = 0; k < cli::command_option_count; ++k) {
        const cli::CommandOption& o = cli::command_options[k];
        SCOPED_TRACE(o.name);
        bool flag = !*o.value;
        for (const auto& [command, bit] : commands) {
            SCOPED_TRACE(command);
            std::vector<std::string> args = {command, o.name};
            if (!flag) args.push_back("x");
            Outcome r = run(args);
            EXPECT_NE(r.exit_code, 0) << "no operands were given";
            bool unknown = r.err.find("unknown option " + std::string(o.name) + " for " + command) != std::string::npos;
            EXPECT_EQ(unknown, !(o.commands & bit)) << r.err;
            if (!(o.commands & bit)) continue;

            if (flag) {
                Outcome valued = run({command, std::string(o.name) + "=1"});
                EXPECT_EQ(valued.exit_code, 2);
                EXPECT_NE(valued.err.find(std::string(o.name) + " takes no value"), std::string::npos) << valued.err;
            }
            // The option and its value at the start of a line, its help after blanks.
            std::string head = "  " + std::string(o.name) + (flag ? "" : " " + std::string(o.value));
            std::vector<std::string> lines = lines_of(cli::usage_text(command));
            bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.rfind(head, 0) == 0 && (l.size() == head.size() || l.compare(head.size(), 2, "  ") == 0);
            });
            EXPECT_TRUE(listed) << "help " << command << " lists " << o.name;
        }
    }
}

// The conversion of samples is told in one place, render's help, and what it
// tells is what the readers do: each formula, rounded, gives the scale's
// value for every sample. The README and the scale's header point there.
TEST_F(CliHelp, TheSampleConversionIsToldOnceAndAsItIsDone) {
    std::string help = flowing(cli::usage_text("render"));
    const std::regex formula("y = \\(?Y(?: - (\\d+)\\))? \\* (\\d+) / (\\d+), c = \\(C - (\\d+)\\) \\* (\\d+) / (\\d+)");
    struct Case {
        const char* told_after;
        frontend::SampleRange range;
    } cases[] = {{"limited range: ", frontend::SampleRange::limited}, {"with XCOLORRANGE=FULL in the header: ", frontend::SampleRange::full}};
    // n / d rounded, halves upward
    auto rounded = [](long n, long d) { return (long)std::floor((double)n / (double)d + 0.5); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told_after);
        size_t at = help.find(c.told_after);
        ASSERT_NE(at, std::string::npos);
        std::smatch m;
        std::string rest = help.substr(at + strlen(c.told_after));
        ASSERT_TRUE(std::regex_search(rest, m, formula) && m.position(0) == 0) << rest.substr(0, 80);
        long base = m[1].matched ? std::stol(m[1]) : 0, luma_scale = std::stol(m[2]), luma_span = std::stol(m[3]);
        long zero = std::stol(m[4]), chroma_scale = std::stol(m[5]), chroma_span = std::stol(m[6]);
        const frontend::SampleScale& scale = frontend::sample_scale(c.range);
        for (long v = 0; v < 256; ++v) {
            EXPECT_EQ(scale.luma_in[v], rounded((v - base) * luma_scale, luma_span)) << v;
            EXPECT_EQ(scale.chroma_in[v], rounded((v - zero) * chroma_scale, chroma_span)) << v;
        }
    }
    for (const char* file : {"README.md", "frontend/sample_scale.h"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(PELSKARI_SOURCE_DIR) + "/" + file);
        std::string text = flowing(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find("pelskari help render"), std::string::npos);
        for (const char* rule : {"16..235", "16..240", "4096 / 219", "block's mean"})
            EXPECT_EQ(text.find(rule), std::string::npos) << rule;
    }
}
