// `pelskari demo`: its files, and a clean mask in its still.
#include <gtest/gtest.h>

#include "frontend/png_io.h"
#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

// Regions of equal colour, four-connected.
int regions_of(const frontend::RgbImage& img, unsigned char value) {
    // Flood fill with an explicit stack. The flags are char, not bool, because the fill below
    // binds a char& to one of them, which a std::vector<bool> does not allow.
    std::vector<char> seen((size_t)img.w * img.h, 0);
    // Only the first of a pixel's three bytes is compared, so the picture is taken to be grey.
    auto is = [&](int x, int y) { return img.rgb[((size_t)img.w * y + x) * 3] == value; };
    int regions = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < img.h; ++y0)
        for (int x0 = 0; x0 < img.w; ++x0) {
            if (seen[(size_t)img.w * y0 + x0] || !is(x0, y0)) continue;
            ++regions;
            stack.push_back({x0, y0});
            // Marked when pushed, not when popped, so a pixel enters the stack at most once.
            seen[(size_t)img.w * y0 + x0] = 1;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                // Diagonal steps are left out: two pixels that touch only at a corner count as two
                // regions.
                for (const auto& s : d) {
                    int nx = x + s[0], ny = y + s[1];
                    if (nx < 0 || ny < 0 || nx >= img.w || ny >= img.h) continue;
                    char& mark = seen[(size_t)img.w * ny + nx];
                    if (!mark && is(nx, ny)) {
                        mark = 1;
                        stack.push_back({nx, ny});
                    }
                }
            }
        }
    return regions;
}

class CliDemo : public CliTest {};

}  // namespace

TEST_F(CliDemo, WritesItsFilesAndAMaskWithoutGrainsOrHoles) {
    Outcome r = run({"demo", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("pelskari:"), std::string::npos) << r.err;  // no error, only teach's summary
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("frame 0: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\ncolours in each table: 0: "), std::string::npos) << r.err;
    const char* files[] = {"clip.y4m", "clip_ColorTable.kari", "clip_HandWork.csv", "composite.png",
                           "input.png", "keyed.png",         "mask.png",          "mask.y4m"};
    // The whole listing is compared, in order, so an extra file in the directory fails as well as
    // a missing one.
    EXPECT_EQ(list_dir(path("out")), std::vector<std::string>(std::begin(files), std::end(files)));
    for (const char* f : files) EXPECT_NE(r.out.find(f), std::string::npos) << f;  // it says what it wrote

    frontend::RgbImage mask = frontend::read_png(path("out/mask.png"));
    size_t white = 0;
    for (size_t i = 0; i < mask.rgb.size(); ++i) {
        ASSERT_TRUE(mask.rgb[i] == 0 || mask.rgb[i] == 255) << i;  // a two-colour mask
        white += mask.rgb[i] == 255;
    }
    // One subject, one background around it: no grain, no hole, no tracking mark.
    EXPECT_EQ(regions_of(mask, 255), 1);
    EXPECT_EQ(regions_of(mask, 0), 1);
    // white counts bytes, three for each white pixel, and 3.0 keeps the division from truncating:
    // 300 white bytes in a 40x25 mask give 100 / 1000 = 0.1.
    double kept = white / 3.0 / (mask.w * mask.h);
    EXPECT_GT(kept, 0.03);
    EXPECT_LT(kept, 0.15);

    // The files it wrote are the inputs of the commands it printed.
    Outcome again = run({"render", "out/clip.y4m", "again.y4m", "--tables", "out/clip_ColorTable.kari", "--corrections",
                         "out/clip_HandWork.csv", "--round", "5", "--chroma", "444"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary streams.
    EXPECT_TRUE(read_file(path("again.y4m")) == read_file(path("out/mask.y4m")));
}
