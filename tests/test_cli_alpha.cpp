// `pelskari render --alpha`: the picture with the final mask as its alpha,
// read back by ffmpeg as a compositing user's tools read it; and `--matte`.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "frontend/png_io.h"
#include "tests/support.h"
#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

const int W = 24, H = 16, FRAMES = 3;

// Green with a little noise, a red square moving to the right, a blue bar at
// the bottom whose colour is never taught.
PIXEL clip_pixel(int x, int y, int f) {
    int n = (x * 5 + y * 11 + f * 3) % 7 - 3;
    if (x >= 4 + 3 * f && x < 10 + 3 * f && y >= 4 && y < 10) return testing_support::rgb(210, 30 + n, 40);
    if (y >= 13) return testing_support::rgb(20, 40, 200 + n);
    return testing_support::rgb(50 + n, 170 - n, 70);
}

frontend::RgbImage clip_rgb(int f) {
    frontend::RgbImage img;
    img.w = W;
    img.h = H;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            PIXEL p = clip_pixel(x, y, f);
            img.rgb.insert(img.rgb.end(), {p.r, p.g, p.b});
        }
    return img;
}

// The planes of each frame of a stream with alpha (Y, Cb, Cr, A, each w * h),
// as written.
std::vector<std::string> alpha_stream_planes(const std::string& stream, std::string* header) {
    size_t eol = stream.find('\n');
    *header = stream.substr(0, eol);
    std::vector<std::string> frames;
    const size_t bytes = (size_t)W * H * 4;
    for (size_t at = eol + 1; at < stream.size(); at += 6 + bytes) {
        EXPECT_EQ(stream.compare(at, 6, "FRAME\n"), 0);
        frames.push_back(stream.substr(at + 6, bytes));
    }
    return frames;
}

bool have_ffmpeg() { return system("ffmpeg -version >/dev/null 2>&1") == 0; }

// Runs ffmpeg in dir, quiet but for errors.
void ffmpeg(const std::string& dir, const std::string& args) {
    std::string command = "cd '" + dir + "' && ffmpeg -nostdin -v error -y " + args;
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

class CliAlpha : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        std::vector<host::Frame> frames;
        for (int f = 0; f < FRAMES; ++f) frames.push_back(frontend::rgb_to_frame(clip_rgb(f)));
        write_file(path("clip.y4m"), y4m_stream(y4m_format(W, H, frontend::Chroma::c444), frames));
        FILE* still = fopen(path("still.png").c_str(), "wb");
        frontend::write_png(still, "still.png", clip_rgb(0));
        fclose(still);
        Outcome taught = run({"teach", "clip.y4m", "--click", "1,1", "--click", "20,2,2", "--save", "t.kari"});
        ASSERT_EQ(taught.exit_code, 0) << taught.err;
    }

    // The alpha the matte of IN gives, frame after frame: 0 where it is black, 255 where white.
    std::string matte_alpha(const std::string& in, const std::vector<std::string>& settings = {}) {
        std::vector<std::string> args = {"render", in, "-", "--tables", "t.kari", "--matte", "--chroma", "mono"};
        args.insert(args.end(), settings.begin(), settings.end());
        Outcome r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::string alpha;
        for (const host::Frame& f : y4m_frames(r.out))
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    EXPECT_TRUE(f.at(x, y).y == 0 || f.at(x, y).y == 4096);
                    alpha.push_back(f.at(x, y).y ? (char)255 : 0);
                }
        return alpha;
    }
};

// Both values occur, and nothing else does.
void expect_exact_alpha(const std::string& alpha) {
    size_t clear = std::count(alpha.begin(), alpha.end(), (char)0);
    size_t opaque = std::count(alpha.begin(), alpha.end(), (char)255);
    EXPECT_GT(clear, 0u);
    EXPECT_GT(opaque, 0u);
    EXPECT_EQ(clear + opaque, alpha.size());
}

}  // namespace

TEST_F(CliAlpha, FfmpegReadsTheStreamAndThePicturesWithTheMaskAsAlpha) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed: the alpha round trip is not checked";
    const std::string alpha = matte_alpha("clip.y4m");
    expect_exact_alpha(alpha);
    const size_t pixels = (size_t)W * H;

    // YUV4MPEG2: ffmpeg's yuva444p planes are the input's samples and the mask.
    Outcome r = run({"render", "clip.y4m", "cut.y4m", "--tables", "t.kari", "--alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ffmpeg(dir, "-f yuv4mpegpipe -i cut.y4m -f rawvideo -pix_fmt yuva444p cut.yuva");
    ffmpeg(dir, "-f yuv4mpegpipe -i clip.y4m -f rawvideo -pix_fmt yuv444p clip.yuv");
    std::string yuva = read_file(path("cut.yuva")), yuv = read_file(path("clip.yuv"));
    ASSERT_EQ(yuva.size(), pixels * 4 * FRAMES);
    for (int f = 0; f < FRAMES; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(yuva.compare(pixels * 4 * f, pixels * 3, yuv, pixels * 3 * f, pixels * 3), 0);
        EXPECT_EQ(yuva.compare(pixels * (4 * f + 3), pixels, alpha, pixels * f, pixels), 0);
    }

    // A numbered sequence of RGBA pictures: the input's colours and the same mask.
    r = run({"render", "clip.y4m", "cut%02d.png", "--tables", "t.kari", "--alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ffmpeg(dir, "-start_number 1 -i cut%02d.png -f rawvideo -pix_fmt rgba cut.rgba");
    std::string rgba = read_file(path("cut.rgba"));
    ASSERT_EQ(rgba.size(), pixels * 4 * FRAMES);
    for (size_t i = 0; i < pixels * FRAMES; ++i) ASSERT_EQ(rgba[4 * i + 3], alpha[i]) << i;

    // A single picture from a PNG: its own colours exactly.
    const std::string still_alpha = matte_alpha("still.png");
    r = run({"render", "still.png", "cut.png", "--tables", "t.kari", "--alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ffmpeg(dir, "-i cut.png -f rawvideo -pix_fmt rgba still.rgba");
    rgba = read_file(path("still.rgba"));
    frontend::RgbImage still = clip_rgb(0);
    ASSERT_EQ(rgba.size(), pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        ASSERT_EQ(rgba.compare(4 * i, 3, (const char*)&still.rgb[3 * i], 3), 0) << i;
        ASSERT_EQ(rgba[4 * i + 3], still_alpha[i]) << i;
    }
}

// With the chB frame replacing the image, the alpha lies on the chB frame's
// picture; clean-up and corrections shape the alpha as they shape the mask.
TEST_F(CliAlpha, TheAlphaIsTheFinalMaskOnThePictureTheFilterShows) {
    const size_t pixels = (size_t)W * H;
    std::string clip = read_file(path("clip.y4m"));
    std::vector<std::string> source;  // each frame's three planes as stored
    size_t at = clip.find('\n') + 1;
    for (int f = 0; f < FRAMES; ++f, at += 6 + pixels * 3) source.push_back(clip.substr(at + 6, pixels * 3));

    struct Case {
        const char* what;
        std::vector<std::string> settings;
        int picture_offset;  // the frame whose picture carries frame n's alpha: n + this
    } cases[] = {
        {"plain", {}, 0},
        {"chB one frame on", {"--chb-offset", "1", "--chb"}, 1},
        {"clean-up and a correction", {"--grain", "8", "--round", "3", "--corrections", "c.csv"}, 0},
    };
    Outcome stamped = run({"teach", "clip.y4m", "--pen", "3", "--stamp", "6,6,0", "--save-corrections", "c.csv"});
    ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render", "clip.y4m", "-", "--tables", "t.kari", "--alpha"};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        Outcome r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string header;
        std::vector<std::string> frames = alpha_stream_planes(r.out, &header);
        EXPECT_EQ(header, "YUV4MPEG2 W24 H16 F25:1 Ip A1:1 C444alpha");
        ASSERT_EQ(frames.size(), (size_t)FRAMES);
        std::string alpha = matte_alpha("clip.y4m", c.settings);
        expect_exact_alpha(alpha);
        for (int f = 0; f < FRAMES; ++f) {
            SCOPED_TRACE(f);
            int picture = std::min(f + c.picture_offset, FRAMES - 1);  // past the end the host has no chB frame
            EXPECT_EQ(frames[f].substr(0, pixels * 3), source[picture]);
            EXPECT_EQ(frames[f].substr(pixels * 3), alpha.substr(pixels * f, pixels));
        }
    }
}

// --matte is the three settings it stands for, in render and in teach.
TEST_F(CliAlpha, MatteIsTheBlackAndWhiteMaskInOneWord) {
    const std::vector<std::string> spelled = {"--mask-type", "3", "--mask-color1", "black", "--mask-color2", "white"};
    std::vector<std::string> render = {"render", "clip.y4m", "-", "--tables", "t.kari"};
    std::vector<std::string> by_word = render, spelled_out = render;
    by_word.push_back("--matte");
    spelled_out.insert(spelled_out.end(), spelled.begin(), spelled.end());
    Outcome a = run(by_word), b = run(spelled_out);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    EXPECT_TRUE(a.out == b.out);

    std::vector<std::string> teach = {"teach", "clip.y4m", "--click", "1,1", "--save", "u.kari"};
    Outcome taught = run({"teach", "clip.y4m", "--matte", "--click", "1,1", "--save", "m.kari"});
    teach.insert(teach.begin() + 2, spelled.begin(), spelled.end());
    Outcome spelled_taught = run(teach);
    ASSERT_EQ(taught.exit_code, 0) << taught.err;
    ASSERT_EQ(spelled_taught.exit_code, 0) << spelled_taught.err;
    EXPECT_TRUE(read_file(path("m.kari")) == read_file(path("u.kari")));
}
