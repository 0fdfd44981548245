// The studio away from the browser: what it refuses before it serves, and
// the picture changes it sends the page, applied as the page applies them.
// The page itself is tested in chromium (tests/browser).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "tests/test_cli_run.h"
#include "tools/pelskari/media.h"
#include "tools/pelskari/png_io.h"
#include "core/settings.h"
#include "tools/studio/clip.h"
#include "tools/studio/picture_delta.h"
#include "tools/studio/teach_log.h"

using namespace cli_test;

namespace {

class CliStudio : public CliTest {};

struct Refusal {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    const char* message;
};

}  // namespace

TEST_F(CliStudio, RefusesBeforeServing) {
#ifndef PELSKARI_STUDIO_BUILT
    GTEST_SKIP() << "pelskari was built without the studio (libcpp-httplib-dev, nlohmann-json3-dev, pkg-config)";
#endif
    host::Frame frame(8, 4);
    write_file(path("clip.y4m"), y4m_stream(y4m_format(8, 4, cli::Chroma::c444), {frame}));
    const Refusal cases[] = {
        {"no clip", {"studio"}, 2, "studio needs IN"},
        {"two clips", {"studio", "clip.y4m", "clip.y4m"}, 2, "studio needs IN"},
        {"a pipe", {"studio", "-"}, 2, "not standard input"},
        {"a missing clip", {"studio", "nothere.y4m"}, 1, "nothere.y4m"},
        {"port 0", {"studio", "clip.y4m", "--port", "0"}, 2, "--port: give a port from 1 to 65535"},
        {"port too high", {"studio", "clip.y4m", "--port", "70000"}, 2, "--port: give a port from 1 to 65535"},
        {"--open with a value", {"studio", "clip.y4m", "--open=yes"}, 2, "unknown option --open"},
        {"a teach step", {"studio", "clip.y4m", "--click", "1,1"}, 2, "unknown option --click"},
        {"a missing table file", {"studio", "clip.y4m", "--tables", "none.kari"}, 1, "none.kari"},
        {"a setting out of range", {"studio", "clip.y4m", "--pen", "9"}, 2, "outside 1..5"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = run(c.args);
        EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("http://"), std::string::npos) << "nothing was served";
    }
}

TEST(PictureDelta, ThePageEndsWithThePictureSent) {
    const size_t n = 1000;
    std::vector<uint32_t> photo(n), flat(n, 0xffff0000u), one_changed, edge_changed, scattered;
    for (size_t i = 0; i < n; ++i) photo[i] = (uint32_t)(i * 2654435761u);
    one_changed = edge_changed = scattered = photo;
    one_changed[500] ^= 1;
    edge_changed[0] ^= 1;
    edge_changed[n - 1] ^= 1;
    for (size_t i = 0; i < n; i += 37) scattered[i] = 0xff0000ffu;
    struct Case {
        const char* what;
        const std::vector<uint32_t>* before;  // null: the page holds nothing
        const std::vector<uint32_t>* now;
        size_t at_most_bytes;
    } cases[] = {
        {"a first picture", nullptr, &photo, 4 * n + 8},
        {"a flat first picture is one fill", nullptr, &flat, 12},
        {"nothing changed", &photo, &photo, 0},
        {"one pixel", &photo, &one_changed, 12},
        {"the first and the last pixel", &photo, &edge_changed, 24},
        {"scattered pixels", &photo, &scattered, 4 * n + 8},
        {"all of it, flat now", &photo, &flat, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string encoded = studio::encode_picture(c.now->data(), c.before ? c.before->data() : nullptr, n);
        EXPECT_LE(encoded.size(), c.at_most_bytes);
        std::vector<uint32_t> page = c.before ? *c.before : std::vector<uint32_t>(n, 0);
        ASSERT_TRUE(studio::apply_picture(encoded, page.data(), n));
        EXPECT_EQ(page, *c.now);
    }
}

TEST(PictureDelta, MalformedChangesAreRefusedBeforeAnyWrite) {
    std::vector<uint32_t> pixels(16, 7);
    auto words = [](std::vector<uint32_t> w) { return std::string(reinterpret_cast<const char*>(w.data()), 4 * w.size()); };
    const std::string bad[] = {
        "abc",                               // not whole words
        words({5}),                          // a record without its start
        words({2, 15, 1, 2}),                // a copy past the end
        words({0x80000000u | 17, 0, 9}),     // a fill past the end
        words({0x80000000u | 1, 16}),        // a fill without its pixel
        words({3, 0, 1, 2}),                 // a copy short of its pixels
    };
    for (const std::string& b : bad) EXPECT_FALSE(studio::apply_picture(b, pixels.data(), pixels.size()));
    EXPECT_EQ(pixels, std::vector<uint32_t>(16, 7));
}

TEST(StudioTeachLog, RepeatsWhatTheFilterTookInTeachsWords) {
    using studio::TeachLog;
    struct Case {
        const char* what;
        void (*session)(TeachLog&);
        const char* command;
        bool exact;
    } cases[] = {
        {"a slider dragged is one setting; mode boxes are teach's own; tables by number",
         [](TeachLog& l) {
             l.setting(false, TRACK_COLOR_WIDTH, 20);
             l.setting(false, TRACK_COLOR_WIDTH, 25);
             l.setting(true, CHECK_PICK_MODE, 1);
             l.setting(true, CHECK_TABLE1 + 2, 1);
             l.setting(false, TRACK_GRAIN_SIZE, 30);  // --grain would switch grain removal on too
             l.click(1, 2, 0, false);
         },
         "pelskari teach in.y4m --color-width 25 --table 3 --track 4=30 --click 1,2,0 --save TABLES.kari", true},
        {"a run of range messages is one rectangle",
         [](TeachLog& l) {
             l.rect(1, 0, 0, 50, 40);
             l.rect(1, 10, 0, 50, 40);
             l.rect(2, 5, 5, 6, 6);
         },
         "pelskari teach in.y4m --rect 1,10,0,50,40 --rect 2,5,5,6,6 --save TABLES.kari", true},
        {"undo takes back the newest stamp",
         [](TeachLog& l) {
             l.stamp(1, 1, 0, false);
             l.click(3, 3, 0, false);
             l.stamp(2, 2, 1, true);
             l.undo();
             l.corrections_saved("c.csv");
         },
         "pelskari teach in.y4m --stamp 1,1,0 --click 3,3,0 --save TABLES.kari --save-corrections c.csv", true},
        {"a loaded table file replaces what was taught and the settings it carries",
         [](TeachLog& l) {
             l.setting(false, TRACK_PEN, 3);
             l.setting(false, TRACK_MASK_TYPE, 3);
             l.click(1, 1, 0, false);
             l.rect(1, 0, 0, 9, 9);
             l.stamp(4, 4, 0, false);
             l.tables_loaded("my tables.kari");
             l.tables_saved("out.kari");
         },
         "pelskari teach in.y4m --tables 'my tables.kari' --pen 3 --stamp 4,4,0 --save out.kari "
         "--save-corrections CORRECTIONS.csv",
         true},
        {"a clear after a load cannot be repeated",
         [](TeachLog& l) {
             l.tables_loaded("t.kari");
             l.click(1, 1, 0, false);
             l.tables_cleared();
         },
         "pelskari teach in.y4m --tables t.kari --save TABLES.kari", false},
        {"nor can an undo of a loaded correction",
         [](TeachLog& l) {
             l.corrections_loaded("c.csv");
             l.undo();
         },
         "pelskari teach in.y4m --corrections c.csv --save TABLES.kari --save-corrections CORRECTIONS.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeachLog log("in.y4m");
        c.session(log);
        std::string command = log.command();
        for (size_t at; (at = command.find(" \\\n  ")) != std::string::npos;) command.replace(at, 5, " ");
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(log.inexact().empty(), c.exact) << log.inexact();
    }
}

TEST_F(CliStudio, ClipFramesComeInAnyOrderAsReadThrough) {
    std::vector<host::Frame> frames;
    for (int f = 0; f < 5; ++f) {
        host::Frame frame(6, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) frame.at(x, y) = PIXEL_YC{(short)(100 * f + 10 * y + x), (short)(5 * x), (short)(-7 * y)};
        frames.push_back(frame);
    }
    std::string plain = y4m_stream(y4m_format(6, 4, cli::Chroma::c444), frames);
    std::string with_frame_fields = plain;  // a field on one frame line: no fixed stride
    with_frame_fields.insert(with_frame_fields.find("FRAME\n", with_frame_fields.find("FRAME\n") + 1) + 5, " Ip");
    write_file(path("plain.y4m"), plain);
    write_file(path("fields.y4m"), with_frame_fields);
    for (int f = 0; f < 5; ++f) {
        FILE* out = fopen(path("pic" + std::to_string(f + 1) + ".png").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        cli::write_png(out, "picture", cli::frame_to_rgb(frames[f]));
        fclose(out);
    }
    for (const char* name : {"plain.y4m", "fields.y4m", "pic%d.png"}) {
        SCOPED_TRACE(name);
        std::vector<host::Frame> expected(1);  // as a reader reads them through
        for (auto reader = cli::open_reader(path(name)); reader->read(expected.back());) expected.emplace_back();
        expected.pop_back();
        ASSERT_EQ(expected.size(), 5u);
        studio::Clip clip(path(name), 2 * 6 * 4 * sizeof(PIXEL_YC));  // room for two frames only
        ASSERT_EQ(clip.frame_count(), 5);
        for (int n : {4, 0, 2, 2, 3, 1, 4}) {
            const host::Frame* f = clip.frame(n);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->same_image(expected[n])) << "frame " << n;
        }
        EXPECT_EQ(clip.frame(5), nullptr);
    }
}

TEST_F(CliStudio, AFrameThatCannotBeReadIsNoFrameAndSaysWhy) {
    host::Frame frame(6, 4);
    for (int f = 1; f <= 3; ++f) {
        FILE* out = fopen(path("pic" + std::to_string(f) + ".png").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        cli::write_png(out, "picture", cli::frame_to_rgb(frame));
        fclose(out);
    }
    studio::Clip clip(path("pic%d.png"));
    write_file(path("pic2.png"), "not a picture");
    EXPECT_EQ(clip.frame(1), nullptr);
    EXPECT_NE(clip.take_error().find("pic2.png"), std::string::npos);
    EXPECT_NE(clip.frame(2), nullptr);
    EXPECT_NE(clip.frame(0), nullptr);
    EXPECT_EQ(clip.take_error(), "");
}
