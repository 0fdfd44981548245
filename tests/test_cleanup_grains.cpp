// Grain removal: the diagonal pass and the two sweeps, on the shapes a noisy
// key leaves behind, and once through the host.
#include <deque>
#include <random>

#include "tests/test_cleanup_masks.h"

using namespace cleanup_testing;

namespace {

class Grains : public CleanupTest {};

// A case: a picture drawn at (2, 2) of a 16 x 14 frame of `background`, and the
// picture expected there afterwards (the rest of the frame must stay as it was).
const int W = 16, H = 14, OX = 2, OY = 2;

struct ShapeCase {
    const char* name;
    unsigned char background;
    Picture before, after;
    int oy = OY;  // the picture's top row in the frame
};

void expect_shape(const ShapeCase& c, const Picture& got) {
    Picture expected;
    std::string plain(W, c.background ? '#' : '.');
    for (int y = 0; y < H; ++y) {
        std::string row = plain;
        if (y >= c.oy && y - c.oy < (int)c.after.size()) row.replace(OX, c.after[y - c.oy].size(), c.after[y - c.oy]);
        expected.push_back(row);
    }
    EXPECT_EQ(got, expected) << c.name;
}

TEST_F(Grains, DiagonalPassFlipsPixelsWithThreeDiagonalsOfTheOtherKind) {
    const ShapeCase cases[] = {
        {"kept pixel", 1, {"###", "#.#", "###"}, {"###", "###", "###"}},
        {"keyed pixel", 0, {"...", ".#.", "..."}, {"...", "...", "..."}},
        {"kept 2x2", 1, {"####", "#..#", "#..#", "####"}, {"####", "####", "####", "####"}},
        {"keyed 2x2", 0, {"....", ".##.", ".##.", "...."}, {"....", "....", "....", "...."}},
        {"horizontal line", 1, {"#########", "#.......#", "#########"}, {"#########", "#########", "#########"}},
        {"vertical line", 1, {"###", "#.#", "#.#", "#.#", "#.#", "###"}, {"###", "###", "###", "###", "###", "###"}},
        // Decided on the mask as it was: only the two ends of a diagonal line go.
        {"diagonal line",
         1,
         {"#######", "#.#####", "##.####", "###.###", "####.##", "#####.#", "#######"},
         {"#######", "#######", "##.####", "###.###", "####.##", "#######", "#######"}},
        {"3x3 corners", 1, {"#####", "#...#", "#...#", "#...#", "#####"}, {"#####", "##.##", "#...#", "##.##", "#####"}},
        // Side neighbours play no part: each pixel of a pair has four diagonals of the other kind.
        {"pair", 1, {"####", "#..#", "####"}, {"####", "####", "####"}},
    };
    for (const ShapeCase& c : cases) {
        fill_buffers(0, 0);
        draw(W, H, c.background, c.before, OX, c.oy);
        diagonal_flip_pass(W, H);
        expect_shape(c, read_mask(0, 0, W, H));
    }
}

TEST_F(Grains, DiagonalPassLeavesTheOuterRowsAndColumns) {
    // A checkerboard gives every pixel four diagonals of its own kind; its
    // inverse along the border gives the border pixels nothing but others.
    fill_buffers(0, 0);
    const int w = 9, h = 7;
    draw(w, h, 1);
    for (int x = 0; x < w; ++x) mask(x, 0) = mask(x, h - 1) = (x % 2 == 0);
    for (int y = 0; y < h; ++y) mask(0, y) = mask(w - 1, y) = (y % 2 == 0);
    mask(0, 0) = mask(w - 1, 0) = mask(0, h - 1) = mask(w - 1, h - 1) = 0;
    Picture before = read_mask(0, 0, w, h);
    diagonal_flip_pass(w, h);
    Picture after = read_mask(0, 0, w, h);
    EXPECT_EQ(after.front(), before.front());
    EXPECT_EQ(after.back(), before.back());
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(after[y][0], before[y][0]) << y;
        EXPECT_EQ(after[y][w - 1], before[y][w - 1]) << y;
    }
}

TEST_F(Grains, SweepsRemoveRegionsUpToTheLimit) {
    struct Case {
        ShapeCase shape;
        int limit;
    };
    const Case cases[] = {
        // A line into the top edge: its edge pixel survives the diagonal pass
        // and goes as a region of one.
        {{"line into the edge", 1, {"#.#", "#.#", "#.#", "###"}, {"###", "###", "###", "###"}, 0}, 1},
        // What is left of a diagonal line is single pixels.
        {{"diagonal line",
          1,
          {"######", "#.####", "##.###", "###.##", "####.#", "######"},
          {"######", "######", "######", "######", "######", "######"}},
         1},
        {{"3x3, limit 5", 1, {"#####", "#...#", "#...#", "#...#", "#####"}, {"#####", "#####", "#####", "#####", "#####"}}, 5},
        {{"3x3, limit 4", 1, {"#####", "#...#", "#...#", "#...#", "#####"}, {"#####", "##.##", "#...#", "##.##", "#####"}}, 4},
        // 40 kept pixels around a hole of 5: the hole goes first and the
        // square grows to 45.
        {{"7x7 with hole, limit 40",
          1,
          {"#########", "#.......#", "#.......#", "#..###..#", "#..###..#", "#..###..#", "#.......#", "#.......#", "#########"},
          {"#########", "##.....##", "#.......#", "#.......#", "#.......#", "#.......#", "#.......#", "##.....##", "#########"}},
         40},
        {{"7x7 with hole, limit 45",
          1,
          {"#########", "#.......#", "#.......#", "#..###..#", "#..###..#", "#..###..#", "#.......#", "#.......#", "#########"},
          {"#########", "#########", "#########", "#########", "#########", "#########", "#########", "#########", "#########"}},
         45},
        // Exactly the limit goes, one more stays: a keyed 2 x 8 block loses its
        // corners in the diagonal pass and measures 12.
        {{"12 keyed pixels, limit 12",
          0,
          {"..........", ".########.", ".########.", ".........."},
          {"..........", "..........", "..........", ".........."}},
         12},
        {{"12 keyed pixels, limit 11",
          0,
          {"..........", ".########.", ".########.", ".........."},
          {"..........", "..######..", "..######..", ".........."}},
         11},
        // No region is small enough for a limit of 0 or less; the diagonal pass still runs.
        {{"limit 0",
          1,
          {"#####", "#...#", "#...#", "#####", "#####", "#.###", "#####"},
          {"#####", "##.##", "##.##", "#####", "#####", "#####", "#####"}},
         0},
        {{"limit -3", 1, {"#####", "#...#", "#...#", "#####"}, {"#####", "##.##", "##.##", "#####"}}, -3},
    };
    for (const Case& c : cases) {
        fill_buffers(0, 0);
        draw(W, H, c.shape.background, c.shape.before, OX, c.shape.oy);
        remove_grains(W, H, c.limit);
        expect_shape(c.shape, read_mask(0, 0, W, H));
    }
}

TEST_F(Grains, KeyedPixelInTheTopRowGoesAsARegionOfOne) {
    fill_buffers(0, 0);
    draw(8, 6, 0);
    mask(1, 0) = 1;
    diagonal_flip_pass(8, 6);
    EXPECT_EQ(mask(1, 0), 1);
    remove_grains(8, 6, 1);
    EXPECT_EQ(count_mask(8, 6, 1), 0);
}

TEST_F(Grains, NothingBeyondTheFrameChanges) {
    // Noise right up to the edges; the bytes beyond the frame hold a pattern
    // that the pass and the sweeps would change if they looked at it.
    const int w = 37, h = 23;
    fill_buffers(0, 0);
    for (int y = 0; y < MAX_FRAME_H; ++y)
        for (int x = 0; x < MASK_ROW_BYTES; ++x) mask(x, y) = ((x * 7 + y * 13) % 5) == 0;
    for (int y = h; y < MAX_FRAME_H; ++y) memset(aux_map + MASK_AT(0, y), 7, MASK_ROW_BYTES);
    std::vector<unsigned char> before(key_mask, key_mask + MASK_BYTES);
    remove_grains(w, h, 3);
    int changed_inside = 0;
    for (int y = 0; y < MAX_FRAME_H; ++y)
        for (int x = 0; x < MASK_ROW_BYTES; ++x) {
            bool inside = x < w && y < h;
            if (inside) changed_inside += mask(x, y) != before[MASK_AT(x, y)];
            else if (mask(x, y) != before[MASK_AT(x, y)]) FAIL() << "byte " << x << "," << y << " changed";
        }
    EXPECT_GT(changed_inside, 0);
    for (int y = h; y < MAX_FRAME_H; ++y)
        for (int x = 0; x < MASK_ROW_BYTES; ++x)
            if (aux(x, y) != 7) FAIL() << "mark " << x << "," << y << " changed";
}

// The stage written plainly, on a w x h copy of the mask (row-major, w apart).
void plain_grain_removal(std::vector<unsigned char>& m, int w, int h, int limit) {
    auto at = [&](int x, int y) -> unsigned char& { return m[(size_t)y * w + x]; };
    std::vector<size_t> flips;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool v = at(x, y) == 1;
            int counter = 1;
            const int diagonals[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            for (auto& d : diagonals) {
                int nx = x + d[0], ny = y + d[1];
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && (at(nx, ny) == 1) != v) ++counter;
            }
            if (counter > 3) flips.push_back((size_t)y * w + x);
        }
    for (size_t p : flips) m[p] = m[p] == 1 ? 0 : 1;
    for (int keyed : {1, 0}) {
        std::vector<char> seen(m.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (seen[(size_t)y * w + x] || (at(x, y) != 0) != (keyed == 1)) continue;
                std::vector<size_t> region;
                std::deque<std::pair<int, int>> queue{{x, y}};
                seen[(size_t)y * w + x] = 1;
                unsigned char t = at(x, y);
                while (!queue.empty()) {
                    auto [px, py] = queue.front();
                    queue.pop_front();
                    region.push_back((size_t)py * w + px);
                    const int sides[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                    for (auto& d : sides) {
                        int nx = px + d[0], ny = py + d[1];
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[(size_t)ny * w + nx] || at(nx, ny) != t) continue;
                        seen[(size_t)ny * w + nx] = 1;
                        queue.push_back({nx, ny});
                    }
                }
                if ((int)region.size() <= limit)
                    for (size_t p : region) m[p] = keyed ? 0 : 1;
            }
    }
}

TEST_F(Grains, RandomMasksAgreeWithThePlainStage) {
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        int w = 1 + rng() % 70, h = 1 + rng() % 30, limit = (int)(rng() % 12) - 1;
        int density = rng() % 100;
        fill_buffers(0, 0);
        std::vector<unsigned char> plain((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) plain[(size_t)y * w + x] = mask(x, y) = (int)(rng() % 100) < density;
        plain_grain_removal(plain, w, h, limit);
        remove_grains(w, h, limit);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(mask(x, y), plain[(size_t)y * w + x]) << "round " << round << " at " << x << "," << y;
    }
}

// A UHD mask, on a host whose largest frame is UHD: the stage holds across the
// whole 3840 x 2160, past the base geometry's 2048 in both directions.
class UhdGrains : public testing_support::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        h().largest_w = 3840;
        h().largest_h = 2160;
        h().start();
    }
};

TEST_F(UhdGrains, AUhdMaskAgreesWithThePlainStage) {
    ASSERT_EQ(MAX_FRAME_W, 3840);
    ASSERT_EQ(MAX_FRAME_H, 2160);
    const int w = 3840, hh = 2160, limit = 16;
    std::mt19937 rng(9);
    memset(key_mask, 0, MASK_BYTES);
    std::vector<unsigned char> plain((size_t)w * hh);
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < w; ++x) {
            // keyed blobs and speckles of several sizes, denser toward the right
            bool keyed = (rng() % 4000) < (unsigned)(20 + x / 40) || ((x / 37 + y / 29) % 11 == 0 && rng() % 3);
            plain[(size_t)y * w + x] = mask(x, y) = keyed;
        }
    plain_grain_removal(plain, w, hh, limit);
    remove_grains(w, hh, limit);
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(mask(x, y), plain[(size_t)y * w + x]) << "at " << x << "," << y;
}

// Through the host: a dark subject with dark grains on a light background,
// the background's colour picked, grains on.
TEST_F(Grains, TheHostSeesTheCleanedKey) {
    const Picture image = {
        "##################",
        "##....############",
        "##....######.#####",  // a dark grain of one pixel ...
        "##....############",
        "##....#######..###",  // ... of two ...
        "##################",
        "##########.#######",  // ... and a ring of four around a light one
        "#########.#.######",
        "##########.#######",
        "##################",
    };
    show_and_key(light_and_dark(image), 0, 0);
    h().set_track(TRACK_GRAIN_SIZE, 5);
    // Without grain removal the key is the image's light part.
    EXPECT_EQ(shown_key(h().process()), image);

    h().set_check(CHECK_GRAINS, 1);
    // The subject loses its corners; the rest of the dark pixels are gone.
    Picture cleaned(image.size(), std::string(image[0].size(), '#'));
    cleaned[1].replace(3, 2, "..");
    cleaned[2].replace(2, 4, "....");
    cleaned[3].replace(2, 4, "....");
    cleaned[4].replace(3, 2, "..");
    EXPECT_EQ(shown_key(h().process()), cleaned);
}

}  // namespace
