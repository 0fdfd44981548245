// What `pelskari` reads: PNG samples as stored in every colour type and
// depth, PNG from a pipe, chB frames from a stream that can be read only
// once, mono YUV4MPEG2 that ffmpeg reads as meant, and inputs that load
// with a remark.
#include <gtest/gtest.h>
#include <png.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

struct PngCase {
    const char* what;
    int color_type, depth;
    std::vector<unsigned> samples;  // per pixel, channel after channel, as stored (or palette indexes)
    std::vector<unsigned char> expected;  // r, g, b per pixel, as read
    std::vector<png_color> palette = {};
    std::vector<unsigned char> palette_alpha = {};  // tRNS of a palette
    double gamma = 0;  // a gAMA chunk when set
};

int channels_of(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

// One row of pixels, written with libpng's full interface.
void write_png_case(const std::string& path, const PngCase& picture) {
    int channels = channels_of(picture.color_type);
    int w = (int)picture.samples.size() / channels;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, 1, picture.depth, picture.color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())  // no more entries than the depth can index
        png_set_PLTE(png, info, picture.palette.data(), std::min((int)picture.palette.size(), 1 << picture.depth));
    if (!picture.palette_alpha.empty())
        png_set_tRNS(png, info, picture.palette_alpha.data(), (int)picture.palette_alpha.size(), nullptr);
    if (picture.gamma > 0) png_set_gAMA(png, info, picture.gamma);
    png_write_info(png, info);
    // samples packed big-endian, as the format stores them
    std::vector<unsigned char> row((picture.samples.size() * picture.depth + 7) / 8 + 1, 0);
    size_t bit = 0;
    for (unsigned s : picture.samples)
        for (int b = picture.depth - 1; b >= 0; --b, ++bit)
            if (s >> b & 1) row[bit / 8] |= (unsigned char)(0x80 >> (bit % 8));
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// 8-bit RGB of a PNG the command wrote (plain 8-bit RGB: read as it is).
std::vector<unsigned char> rgb_of(const std::string& path) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return rgb;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    return rgb;
}

bool have_ffmpeg() { return system("ffmpeg -version >/dev/null 2>&1") == 0; }

void ffmpeg(const std::string& dir, const std::string& args) {
    std::string command = "cd '" + dir + "' && ffmpeg -nostdin -v error -y " + args;
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

class CliReading : public CliTest {};

}  // namespace

// Samples are read as stored: 16 bits to 8 by rounding, no gamma, gray
// spread to the three colours, alpha (or a transparent colour) composed
// over black in the stored values.
TEST_F(CliReading, PngSamplesAreReadAsStoredInEveryColourTypeAndDepth) {
    const int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, RGB = PNG_COLOR_TYPE_RGB,
              RGBA = PNG_COLOR_TYPE_RGBA, P = PNG_COLOR_TYPE_PALETTE;
    const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}, {255, 255, 255}};
    const PngCase cases[] = {
        {"gray 1", G, 1, {0, 1}, {0, 0, 0, 255, 255, 255}},
        {"gray 2", G, 2, {0, 1, 2, 3}, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"gray 4", G, 4, {0, 7, 15}, {0, 0, 0, 119, 119, 119, 255, 255, 255}},
        {"gray 8", G, 8, {0, 128, 255}, {0, 0, 0, 128, 128, 128, 255, 255, 255}},
        {"gray 16: 50 % is 128", G, 16, {0x8080, 0x0080, 0xff7f}, {128, 128, 128, 0, 0, 0, 255, 255, 255}},
        {"gray 8 with gAMA 1.0", G, 8, {64, 128}, {64, 64, 64, 128, 128, 128}, {}, {}, 1.0},
        {"gray and alpha 8", GA, 8, {200, 255, 200, 0, 200, 128}, {200, 200, 200, 0, 0, 0, 100, 100, 100}},
        {"gray and alpha 16", GA, 16, {0xffff, 0x8080, 0x8080, 0xffff}, {128, 128, 128, 128, 128, 128}},
        {"RGB 8", RGB, 8, {1, 2, 3, 250, 128, 7}, {1, 2, 3, 250, 128, 7}},
        {"RGB 16", RGB, 16, {0x8080, 0x0101, 0xfefe, 0x1234, 0xabcd, 0x0000}, {128, 1, 254, 18, 171, 0}},
        {"RGB 8 with gAMA 1.0", RGB, 8, {60, 120, 180}, {60, 120, 180}, {}, {}, 1.0},
        {"RGBA 8", RGBA, 8, {255, 128, 0, 255, 255, 128, 0, 0, 200, 100, 50, 51}, {255, 128, 0, 0, 0, 0, 40, 20, 10}},
        {"RGBA 16", RGBA, 16, {0xffff, 0x8080, 0, 0xffff, 0xffff, 0xffff, 0xffff, 0x8080}, {255, 128, 0, 128, 128, 128}},
        {"palette 1", P, 1, {0, 1}, {10, 20, 30, 200, 100, 50}, palette},
        {"palette 2", P, 2, {3, 2}, {255, 255, 255, 0, 255, 128}, palette},
        {"palette 4", P, 4, {1, 3}, {200, 100, 50, 255, 255, 255}, palette},
        {"palette 8", P, 8, {2, 0}, {0, 255, 128, 10, 20, 30}, palette},
        {"palette with transparency", P, 8, {0, 1, 2}, {0, 0, 0, 100, 50, 25, 0, 255, 128}, palette, {0, 128}},
    };
    for (const PngCase& picture : cases) {
        SCOPED_TRACE(picture.what);
        write_png_case(path("in.png"), picture);
        Outcome r = run({"render", "in.png", "out.png"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(rgb_of(path("out.png")), picture.expected);
    }
}

// ffmpeg's 16-bit output (rgb48be of a 50 % grey) reads as its stored
// samples rounded to 8 bits, as ffmpeg itself gives them.
TEST_F(CliReading, SixteenBitPngFromFfmpeg) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed: its 16-bit PNG is not checked";
    ffmpeg(dir, "-f lavfi -i color=c=0x808080:s=4x2,format=rgb24 -frames:v 1 -pix_fmt rgb48be grey.png");
    ffmpeg(dir, "-i grey.png -f rawvideo -pix_fmt rgb48be grey.raw");
    std::string raw = read_file(path("grey.raw"));
    ASSERT_EQ(raw.size(), 4u * 2 * 3 * 2);
    std::vector<unsigned char> expected;
    for (size_t i = 0; i < raw.size(); i += 2) {
        unsigned v = (unsigned char)raw[i] << 8 | (unsigned char)raw[i + 1];
        expected.push_back((unsigned char)((v * 255 + 32767) / 65535));
        EXPECT_NEAR(expected.back(), 128, 1);  // not 186, as linear light would make it
    }
    Outcome r = run({"render", "grey.png", "out.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(rgb_of(path("out.png")), expected);
}

// A PNG picture on standard input or through a named pipe is read like a file.
TEST_F(CliReading, PngFromAPipe) {
    PngCase picture = {"RGB 8", PNG_COLOR_TYPE_RGB, 8, {9, 99, 199, 4, 5, 6}, {9, 99, 199, 4, 5, 6}};
    write_png_case(path("in.png"), picture);
    Outcome r = run({"render", "-", "out.png"}, read_file(path("in.png")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(rgb_of(path("out.png")), picture.expected);

    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    std::thread writer([&] { write_file(path("pipe"), read_file(path("in.png"))); });
    r = run({"render", "pipe", "piped.png"});
    writer.join();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(rgb_of(path("piped.png")), picture.expected);
}

// chB frames of a stream read once (a named pipe) are held as for standard
// input: the same output as from the file.
TEST_F(CliReading, ChbFramesFromANamedPipe) {
    std::string clip = "YUV4MPEG2 W8 H4 C444\n";
    for (int k = 0; k < 5; ++k) clip += "FRAME\n" + std::string(96, (char)(40 + 35 * k));
    write_file(path("in.y4m"), clip);
    Outcome from_file = run({"render", "in.y4m", "-", "--chb-only", "--chb-offset", "2"});
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    std::thread writer([&] { write_file(path("pipe"), clip); });
    Outcome from_pipe = run({"render", "pipe", "-", "--chb-only", "--chb-offset", "2"});
    writer.join();
    ASSERT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
    EXPECT_TRUE(from_pipe.out == from_file.out);
}

// A colour stream made mono (a matte) is written in full range and says so:
// ffmpeg, which takes mono samples as they are, gets exactly 0 and 255.
TEST_F(CliReading, MonoMatteSurvivesFfmpeg) {
    const int W = 32, H = 16;
    // the left half dark green, the right half light red
    std::string frame = "FRAME\n";
    for (int y = 0; y < H; ++y) frame += std::string(W / 2, (char)60) + std::string(W / 2, (char)170);
    for (int plane : {0, 1})
        for (int y = 0; y < H / 2; ++y)
            frame += std::string(W / 4, (char)(plane ? 60 : 90)) + std::string(W / 4, (char)(plane ? 160 : 200));
    write_file(path("in.y4m"), "YUV4MPEG2 W32 H16 F25:1 C420jpeg XCOLORRANGE=LIMITED\n" + frame + frame);
    Outcome taught = run({"teach", "in.y4m", "--click", "0,0", "--save", "t.kari"});
    ASSERT_EQ(taught.exit_code, 0) << taught.err;
    Outcome r = run({"render", "in.y4m", "matte.y4m", "--tables", "t.kari", "--matte", "--chroma", "mono"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string matte = read_file(path("matte.y4m"));
    std::string header = matte.substr(0, matte.find('\n'));
    EXPECT_NE(header.find(" Cmono"), std::string::npos) << header;
    EXPECT_NE(header.find(" XCOLORRANGE=FULL"), std::string::npos) << header;
    EXPECT_EQ(header.find("LIMITED"), std::string::npos) << header;
    std::string row = std::string(W / 2, (char)0) + std::string(W / 2, (char)255), rows;
    for (int y = 0; y < H; ++y) rows += row;
    EXPECT_TRUE(matte.substr(header.size() + 1 + 6, (size_t)W * H) == rows);

    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed: the matte's round trip is not checked";
    ffmpeg(dir, "-i matte.y4m -frames:v 1 matte.png");
    std::vector<unsigned char> rgb = rgb_of(path("matte.png")), expected;
    for (char c : rows) expected.insert(expected.end(), 3, (unsigned char)c);
    EXPECT_EQ(rgb, expected);
}

// A correction file of more records than the filter loads: the filter's
// remark as a warning, and the render goes on with the first 1,000,000.
TEST_F(CliReading, TooManyCorrectionsWarnAndGoOn) {
    std::string clip = "YUV4MPEG2 W8 H4 C444\nFRAME\n" + std::string(96, (char)90);
    write_file(path("in.y4m"), clip);
    std::string many;
    for (int i = 0; i < 1000001; ++i) many += "0,1,1,1,1\n";
    write_file(path("many.csv"), many);
    Outcome r = run({"render", "in.y4m", "out.y4m", "--corrections", "many.csv"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("pelskari: warning: the correction file many.csv: "
                         "手動修正データが多すぎます。1000000件だけ読み込み、残りは読み込みませんでした[many.csv]\n"
                         "pelskari: Too many hand corrections: only 1000000 records were read, the rest was left out"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(exists(path("out.y4m")));
}

// Teach holds only the frame shown: steps that go back to an earlier frame
// read it again from a file, or find it held when IN is read once; the
// tables come out the same either way.
TEST_F(CliReading, TeachShowsFramesInAnyOrder) {
    std::string clip = "YUV4MPEG2 W16 H8 C444\n";
    for (int k = 0; k < 4; ++k) {
        std::string planes;
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 16 * 8; ++i) planes.push_back((char)((40 + 50 * k + 7 * p + (i % 16) * 3) & 0xff));
        clip += "FRAME\n" + planes;
    }
    write_file(path("in.y4m"), clip);
    std::vector<std::string> steps = {"--click", "1,1,2", "--click", "3,3,0", "--grain", "5",
                                      "--click", "5,5",   "--click", "7,2,3", "--click", "2,6,0"};
    std::vector<std::string> by_file = {"teach", "in.y4m", "--save", "file.kari"},
                             by_pipe = {"teach", "-", "--save", "pipe.kari"};
    by_file.insert(by_file.end(), steps.begin(), steps.end());
    by_pipe.insert(by_pipe.end(), steps.begin(), steps.end());
    Outcome r = run(by_file);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run(by_pipe, clip);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file(path("file.kari")) == read_file(path("pipe.kari")));

    // each click alone gives its own colours: the order matters, nothing is lost
    r = run({"teach", "in.y4m", "--click", "1,1,2", "--save", "one.kari"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(read_file(path("one.kari")) == read_file(path("file.kari")));
    r = run({"teach", "-", "--click", "1,1,5", "--save", "none.kari"}, clip);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--click 1,1,5: frame 5 lies past the end of standard input (4 frames)"), std::string::npos) << r.err;
}
