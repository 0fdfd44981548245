// Marking many colour boxes at once, against every box walked entry by entry:
// boxes of any bits, overlapping, equal, at the cube's faces, and red spans of
// every length class the marking handles in its own way (short pieces, words,
// vectors, a whole row). The boxes are handed to the marking directly: the
// host's picks only make cubes centred on a pixel's colour.
#include <random>
#include <vector>

#include "tables/color_boxes.h"
#include "tests/tables_support.h"

using namespace tables_testing;

namespace {

// Each box's bits set into (or cleared from) every entry it holds, one at a time.
void walk_boxes(std::vector<unsigned char>& table, const std::vector<color_box>& boxes, int set) {
    for (const color_box& box : boxes)
        for (int b = box.lo[0]; b <= box.hi[0]; ++b)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int r = box.lo[2]; r <= box.hi[2]; ++r) {
                    unsigned char& entry = table[((size_t)b << 16) | ((size_t)g << 8) | (size_t)r];
                    entry = set ? (unsigned char)(entry | box.bits) : (unsigned char)(entry & ~box.bits);
                }
}

color_box box_of(int b_lo, int b_hi, int g_lo, int g_hi, int r_lo, int r_hi, unsigned bits) {
    return color_box{{b_lo, g_lo, r_lo}, {b_hi, g_hi, r_hi}, bits};
}

class ColorBoxesTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        h().start();
        ASSERT_NE(nullptr, color_table);
    }
    // A table of random bytes in the module and in `expected`.
    void fill_random(std::mt19937& random) {
        expected.resize(COLOR_TABLE_BYTES);
        for (size_t i = 0; i < COLOR_TABLE_BYTES; i += 4) {
            uint32_t v = random();
            memcpy(&expected[i], &v, 4);
        }
        memcpy(color_table, expected.data(), COLOR_TABLE_BYTES);
    }
    // The boxes marked both ways; the first entry that differs, or -1.
    long long mark_and_compare(const std::vector<color_box>& boxes, int set) {
        walk_boxes(expected, boxes, set);
        mark_color_boxes(boxes.data(), (int)boxes.size(), set);
        for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i)
            if (color_table[i] != expected[i]) return (long long)i;
        return -1;
    }
    std::vector<unsigned char> expected;
};

TEST_F(ColorBoxesTest, EveryLengthOfRedSpanChangesExactlyItsEntries) {
    std::mt19937 random(31);
    fill_random(random);
    // first red value, last red value: every length up to 40, then the
    // lengths around the word and vector sizes, at both faces and inside.
    std::vector<std::pair<int, int>> spans;
    for (int n = 1; n <= 40; ++n) spans.push_back({(n * 37) % (257 - n), (n * 37) % (257 - n) + n - 1});
    for (int n : {47, 48, 49, 63, 64, 65, 127, 128, 129, 200, 254, 255, 256}) {
        spans.push_back({0, n - 1});
        spans.push_back({256 - n, 255});
        if (n < 255) spans.push_back({1, n});
    }
    unsigned bits = 1;
    for (const auto& span : spans)
        for (int set : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "red " << span.first << ".." << span.second << (set ? " set" : " cleared"));
            bits = bits * 5 % 251 + 1;  // one to several tables' bits
            std::vector<color_box> boxes = {box_of(3, 4, 250, 255, span.first, span.second, bits & 0xff)};
            ASSERT_EQ(-1, mark_and_compare(boxes, set));
        }
}

// Up to the capacity of boxes a pick marks, overlapping in every way, some
// equal, some at the cube's faces, set and cleared over random tables.
TEST_F(ColorBoxesTest, ManyOverlappingBoxesMatchTheWalkOfEachBox) {
    std::mt19937 random(20261220);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // A bound near a face, near an earlier box's bound, or anywhere.
    auto span = [&](int* lo, int* hi, int widest) {
        int where = uniform(0, 3);
        int first = where == 0 ? 0 : where == 1 ? 255 - uniform(0, widest) : uniform(0, 255);
        *lo = first;
        *hi = std::min(255, first + uniform(0, widest));
        if (uniform(0, 5) == 0) *hi = 255;
    };
    fill_random(random);
    for (int round = 0; round < 60; ++round) {
        int count = round % 10 == 0 ? COLOR_BOX_CAPACITY : uniform(1, COLOR_BOX_CAPACITY);
        std::vector<color_box> boxes;
        for (int i = 0; i < count; ++i) {
            color_box box;
            if (i > 0 && uniform(0, 4) == 0) {
                box = boxes[uniform(0, i - 1)];  // the same bounds again, other bits
            } else {
                span(&box.lo[0], &box.hi[0], 6);
                span(&box.lo[1], &box.hi[1], 6);
                span(&box.lo[2], &box.hi[2], round % 3 == 0 ? 255 : 40);
            }
            box.bits = uniform(0, 3) == 0 ? (unsigned)uniform(1, 255) : 1u << uniform(0, 7);
            boxes.push_back(box);
        }
        int set = uniform(0, 2) != 0;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " boxes" << (set ? " set" : " cleared"));
        ASSERT_EQ(-1, mark_and_compare(boxes, set));
    }
}

}  // namespace
