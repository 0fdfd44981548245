// `pelskari teach` then `pelskari render`, against the same clicks sent to
// the filter through the simulated host; and files the filter refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "frontend/png_io.h"
#include "plugin/plugin.h"
#include "tests/support.h"
#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

const int W = 40, H = 24, FRAMES = 3;

// Green with a little noise, a blue block top right, a dark mark bottom
// right, a red square moving to the right.
PIXEL clip_pixel(int x, int y, int f) {
    int n = (x * 7 + y * 13 + f * 5) % 9 - 4;
    if (x >= 8 + 4 * f && x < 16 + 4 * f && y >= 8 && y < 16) return testing_support::rgb(200, 40 + n, 30);
    if (x >= 35 && x <= 36 && y >= 18 && y <= 19) return testing_support::rgb(50, 50, 50);
    if (x >= 28 && y < 8) return testing_support::rgb(70 + n, 95, 176);
    return testing_support::rgb(40 + n, 180 - n, 60);
}

std::vector<host::Frame> clip_frames() {
    std::vector<host::Frame> frames;
    for (int f = 0; f < FRAMES; ++f)
        frames.push_back(testing_support::frame_of(W, H, [f](int x, int y) { return clip_pixel(x, y, f); }));
    return frames;
}

class CliTeach : public testing_support::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        char name[] = "/tmp/pelskari-teach-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        HostTest::TearDown();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

void click(host::SimHost& h, int mode, int x, int y, int frame, int flags = 0) {
    for (int c : {CHECK_PICK_MODE, CHECK_RECORD_MODE, CHECK_RANGE_MODE}) h.set_check(c, c == mode);
    h.process(frame);
    EXPECT_EQ(h.mouse_down(x, y, MOUSE_FLAG_LBUTTON | flags), 1);
    h.set_check(mode, 0);
}

}  // namespace

TEST_F(CliTeach, TeachThenRenderGivesWhatTheSameClicksGive) {
    frontend::Y4mFormat format = y4m_format(W, H, frontend::Chroma::c444);
    // the clip as stored, and as the filter sees it after the stream's conversion
    std::string stream = y4m_stream(format, clip_frames());
    write_file(path("clip.y4m"), stream);
    std::vector<host::Frame> frames = y4m_frames(stream);

    Outcome taught = run_pelskari(
        dir, {"teach", "clip.y4m", "--mask-type", "3", "--mask-color1", "black", "--mask-color2", "white", "--round", "3",
              "--click", "4,4", "--click", "3,20,1", "--click", "30,22,2,ctrl", "--click", "30,22,2",
              "--rect", "2,28,0,39,7", "--click", "34,3,0", "--pen", "3", "--stamp", "20,12,1,ctrl", "--pen", "1",
              "--hold", "1", "--stamp", "35,18,1", "--save", "t.kari", "--save-corrections", "c.csv"});
    ASSERT_EQ(taught.exit_code, 0) << taught.err;
    EXPECT_EQ(taught.out, "");
    EXPECT_EQ(taught.err.rfind("frame 0: ", 0), 0u) << taught.err;  // the summary, no error
    Outcome rendered =
        run_pelskari(dir, {"render", "clip.y4m", "-", "--tables", "t.kari", "--corrections", "c.csv", "--round", "3"});
    ASSERT_EQ(rendered.exit_code, 0) << rendered.err;

    // The same through the simulated host; the rectangle dragged the other way round.
    for (const host::Frame& f : frames) h().add_frame(f);
    h().set_track(TRACK_MASK_TYPE, 3);
    h().set_track(TRACK_MASK_COLOR1, 0);
    h().set_track(TRACK_MASK_COLOR2, 7);
    h().set_track(TRACK_ROUNDING, 3);
    h().set_check(CHECK_ROUNDING, 1);
    click(h(), CHECK_PICK_MODE, 4, 4, 0);
    click(h(), CHECK_PICK_MODE, 3, 20, 1);
    click(h(), CHECK_PICK_MODE, 30, 22, 2, MOUSE_FLAG_CONTROL);
    click(h(), CHECK_PICK_MODE, 30, 22, 2);
    h().set_check(CHECK_TABLE1 + 1, 1);
    h().set_track(TRACK_TABLE_NO, 2);
    h().set_check(CHECK_RANGE_MODE, 1);
    h().process(2);
    EXPECT_EQ(h().mouse_down(39, 7, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL), 1);
    EXPECT_EQ(h().mouse_down(28, 0, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT), 1);
    h().set_check(CHECK_RANGE_MODE, 0);
    click(h(), CHECK_PICK_MODE, 34, 3, 0);
    h().set_track(TRACK_PEN, 3);
    click(h(), CHECK_RECORD_MODE, 20, 12, 1, MOUSE_FLAG_CONTROL);
    h().set_track(TRACK_PEN, 1);
    h().set_track(TRACK_HOLD_FRAMES, 1);
    click(h(), CHECK_RECORD_MODE, 35, 18, 1);

    std::vector<host::Frame> expected;
    for (int n = 0; n < FRAMES; ++n) expected.push_back(h().process(n));
    EXPECT_TRUE(rendered.out == y4m_stream(format, expected));
    // and the filter did key something and keep something
    const host::Frame& f1 = expected[1];
    EXPECT_EQ(f1.at(2, 2).y, 0);        // green: keyed, black
    EXPECT_EQ(f1.at(13, 12).y, 4096);   // the red square: kept, white
    EXPECT_EQ(f1.at(34, 3).y, 0);       // the blue block, by table 2
    EXPECT_EQ(f1.at(35, 18).y, 0);      // the mark, by the fill stamp
}

// What the filter says about a file it refuses is the error, in UTF-8, with
// the path as given.
TEST_F(CliTeach, FilesTheFilterRefusesGiveItsMessage) {
    write_file(path("clip.y4m"), y4m_stream(y4m_format(W, H, frontend::Chroma::c444), clip_frames()));
    write_file(path("zeros.kari"), std::string(16777408, '\0'));
    write_file(path("短い.kari"), std::string("PelsKari FV1.0\0\0", 16) + std::string(100, '\0'));
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string english;  // the line after it
    } cases[] = {
        {{"render", "clip.y4m", "out.y4m", "--tables", "zeros.kari"},
         "the filter refused the table file zeros.kari: フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w",
         "A file of another format version cannot be read. Sorry!"},
        {{"render", "clip.y4m", "out.y4m", "--tables", "短い.kari"},
         "the filter refused the table file 短い.kari: 色抜きテーブルデータ(kari)ファイルの大きさが違います[短い.kari]",
         "The colour table (kari) file has the wrong size [短い.kari]"},
        {{"teach", "clip.y4m", "--click", "1,1", "--tables", "zeros.kari", "--save", "out.y4m"},
         "フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w", "Sorry!"},
    };
    for (const Case& c : cases) {
        Outcome r = run_pelskari(dir, c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message + "\npelskari: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.english + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the filter's words, then in English
        EXPECT_FALSE(exists(path("out.y4m")));
    }
}

// After its steps teach says, per frame clicked on, how much is keyed and how
// many colours each table holds; the previews show those frames as the filter
// shows them.
TEST_F(CliTeach, TeachTellsWhatItsClicksDidAndShowsTheFrames) {
    write_file(path("clip.y4m"), y4m_stream(y4m_format(W, H, frontend::Chroma::c444), clip_frames()));
    Outcome taught = run_pelskari(dir, {"teach", "clip.y4m", "--grain", "4", "--click", "4,4", "--rect", "2,28,0,39,7",
                                        "--click", "34,3", "--click", "3,20,2", "--save", "t.kari",
                                        "--preview", "tint.png", "--preview-matte", "matte%d.png"});
    ASSERT_EQ(taught.exit_code, 0) << taught.err;
    EXPECT_EQ(taught.out, "");

    // the same frames rendered as the matte and as the tint from the saved tables
    Outcome matte = run_pelskari(dir, {"render", "clip.y4m", "m%d.png", "--tables", "t.kari", "--matte"});
    Outcome tint = run_pelskari(dir, {"render", "clip.y4m", "t%d.png", "--tables", "t.kari", "--mask-type", "0"});
    ASSERT_EQ(matte.exit_code, 0) << matte.err;
    ASSERT_EQ(tint.exit_code, 0) << tint.err;
    std::string expected;
    for (int n : {0, 2}) {  // frames 1, 2, 3 of the rendered sequence
        frontend::RgbImage m = frontend::read_png(path("m" + std::to_string(n + 1) + ".png"));
        int keyed = 0;
        for (size_t i = 0; i < m.rgb.size(); i += 3) keyed += m.rgb[i] == 0;
        char line[80];
        snprintf(line, sizeof line, "frame %d: %.1f%% keyed (%d of %d pixels)\n", n, 100.0 * keyed / (W * H), keyed,
                 W * H);
        expected += line;
        EXPECT_GT(keyed, 0);
        EXPECT_LT(keyed, W * H);
        // numbered as the rendered sequence is
        EXPECT_TRUE(frontend::read_png(path("matte" + std::to_string(n + 1) + ".png")).rgb == m.rgb) << n;
    }
    EXPECT_FALSE(exists(path("matte2.png")));  // no click on frame 1
    EXPECT_FALSE(exists(path("matte0.png")));
    // a single preview is the frame shown last, tinted: keyed pixels changed, kept ones as they were
    frontend::RgbImage shown = frontend::read_png(path("tint.png")), plain = frontend::frame_to_rgb(y4m_frames(read_file(path("clip.y4m")))[2]);
    EXPECT_TRUE(shown.rgb == frontend::read_png(path("t3.png")).rgb);
    EXPECT_NE(shown.rgb[(W * 4 + 4) * 3 + 2], plain.rgb[(W * 4 + 4) * 3 + 2]);  // green, keyed: tinted toward blue
    EXPECT_EQ(shown.rgb[(W * 12 + 20) * 3], plain.rgb[(W * 12 + 20) * 3]);      // the red square, kept

    // the colours of each table, counted in the saved file entry by entry
    std::string file = read_file(path("t.kari"));
    long colours[8] = {};
    for (size_t i = 128 + 64; i < file.size(); ++i)
        for (int t = 0; t < 8; ++t) colours[t] += ((unsigned char)file[i] >> t) & 1;
    EXPECT_GT(colours[0], 0);
    EXPECT_GT(colours[2], 0);
    expected += "colours in each table:";
    for (int t = 0; t < 8; ++t) expected += (t ? ", " : " ") + std::to_string(t) + ": " + std::to_string(colours[t]);
    EXPECT_EQ(taught.err, expected + "\n");

    // a pipe as the place to save is refused before anything is done, and stays a pipe
    ASSERT_EQ(mkfifo(path("pipe.kari").c_str(), 0644), 0);
    for (const char* save : {"--save", "--save-corrections"}) {
        Outcome to_pipe = run_pelskari(dir, {"teach", "clip.y4m", "--click", "4,4", save, "pipe.kari"});
        EXPECT_EQ(to_pipe.exit_code, 1);
        EXPECT_NE(to_pipe.err.find("as pipe.kari: it is no regular file"), std::string::npos) << to_pipe.err;
        struct stat st;
        ASSERT_EQ(lstat(path("pipe.kari").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }

    // without the tables kept, they are counted all the same
    Outcome stamped = run_pelskari(dir, {"teach", "clip.y4m", "--tables", "t.kari", "--stamp", "4,4,1",
                                         "--save-corrections", "c.csv"});
    ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
    EXPECT_NE(stamped.err.find("frame 1: "), std::string::npos) << stamped.err;
    EXPECT_NE(stamped.err.find(expected.substr(expected.find("colours"))), std::string::npos) << stamped.err;
}

// Clips wider or taller than 2048: the host's largest frame follows the input,
// so teach picks and render keys beyond 2048 in either direction.
TEST_F(CliTeach, ClipsPastTheBaseSizeAreKeyed) {
    struct Case {
        int w, h, click_x, click_y;
    } cases[] = {{4100, 6, 4000, 2}, {6, 4100, 3, 2999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // green where x + y is even, red elsewhere
        auto colour = [](int x, int y) {
            return (x + y) % 2 ? testing_support::rgb(200, 30, 40) : testing_support::rgb(30, 190, 60);
        };
        std::string stream =
            y4m_stream(y4m_format(c.w, c.h, frontend::Chroma::c444), {testing_support::frame_of(c.w, c.h, colour)});
        write_file(path("wide.y4m"), stream);
        Outcome taught = run_pelskari(dir, {"teach", "wide.y4m", "--pen", "1", "--click",
                                            std::to_string(c.click_x) + "," + std::to_string(c.click_y), "--save",
                                            "t.kari"});
        ASSERT_EQ(taught.exit_code, 0) << taught.err;
        Outcome rendered = run_pelskari(dir, {"render", "wide.y4m", "-", "--tables", "t.kari", "--mask-type", "3",
                                              "--mask-color1", "black", "--mask-color2", "white"});
        ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
        std::vector<host::Frame> out = y4m_frames(rendered.out);
        ASSERT_EQ(out.size(), 1u);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                bool keyed = (x + y) % 2 == 0;
                wrong += keyed != (out[0].at(x, y).y < 2048);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A save is a step: given again after more steps, each file holds what was
// taught up to its place, the same as a teach that stopped there; the report
// tells of the state after every step. Two saves on one file are refused.
TEST_F(CliTeach, EachSaveHoldsWhatWasTaughtUpToIt) {
    write_file(path("clip.y4m"), y4m_stream(y4m_format(W, H, frontend::Chroma::c444), clip_frames()));
    Outcome both = run_pelskari(dir, {"teach", "clip.y4m", "--click", "4,4", "--stamp", "20,12,1", "--save", "a.kari",
                                      "--save-corrections", "a.csv", "--rect", "2,28,0,39,7", "--click", "34,3",
                                      "--stamp", "6,6,2", "--save", "b.kari", "--save-corrections", "b.csv",
                                      "--click", "3,20,2"});
    ASSERT_EQ(both.exit_code, 0) << both.err;
    Outcome first = run_pelskari(dir, {"teach", "clip.y4m", "--click", "4,4", "--stamp", "20,12,1", "--save",
                                       "one.kari", "--save-corrections", "one.csv"});
    Outcome second = run_pelskari(dir, {"teach", "clip.y4m", "--click", "4,4", "--stamp", "20,12,1", "--rect",
                                        "2,28,0,39,7", "--click", "34,3", "--stamp", "6,6,2", "--save", "two.kari",
                                        "--save-corrections", "two.csv"});
    Outcome all = run_pelskari(dir, {"teach", "clip.y4m", "--click", "4,4", "--stamp", "20,12,1", "--rect",
                                     "2,28,0,39,7", "--click", "34,3", "--stamp", "6,6,2", "--click", "3,20,2",
                                     "--save", "all.kari"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.err;
    ASSERT_EQ(all.exit_code, 0) << all.err;
    EXPECT_TRUE(read_file(path("a.kari")) == read_file(path("one.kari")));
    EXPECT_TRUE(read_file(path("b.kari")) == read_file(path("two.kari")));
    EXPECT_FALSE(read_file(path("a.kari")) == read_file(path("b.kari")));
    EXPECT_EQ(read_file(path("a.csv")), read_file(path("one.csv")));
    EXPECT_EQ(read_file(path("b.csv")), read_file(path("two.csv")));
    EXPECT_NE(read_file(path("a.csv")), read_file(path("b.csv")));
    EXPECT_EQ(both.err, all.err);  // what the last click did is told, though no save kept it

    struct Case {
        std::vector<std::string> saves;
        const char* message;
    } cases[] = {
        {{"--save", "x.kari", "--save", "x.kari"}, "--save names x.kari twice"},
        {{"--save-corrections", "x.csv", "--save-corrections", "./x.csv"}, "--save-corrections names ./x.csv twice"},
        {{"--save", "x.kari", "--save-corrections", "x.kari"}, "--save and --save-corrections both name x.kari"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"teach", "clip.y4m", "--click", "4,4", c.saves[0], c.saves[1], "--click",
                                         "34,3", c.saves[2], c.saves[3]};
        Outcome r = run_pelskari(dir, args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(path("x.kari")) || exists(path("x.csv")));
    }
}
