// The cache of decoded frames: the most recently used kept within a budget
// of bytes, and the studio's clip over it, which reads a frame kept no more
// and one let go again.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "frontend/frame_cache.h"
#include "tests/test_cli_run.h"
#include "tools/studio/clip.h"

namespace {

TEST(FrameCache, KeepsTheMostRecentlyUsedWithinItsBudget) {
    auto frame_of = [](int value) {
        frontend::CachedFrame c;
        c.frame = host::Frame(10, 10);  // 600 bytes
        c.frame.pixels[0].y = (short)value;
        return c;
    };
    frontend::FrameCache cache(1800);
    cache.put(1, frame_of(1));
    cache.put(2, frame_of(2));
    auto held = cache.put(3, frame_of(3));
    EXPECT_EQ(cache.bytes(), 1800u);
    ASSERT_NE(cache.find(1), nullptr);  // now 2 is the least recently used
    cache.put(4, frame_of(4));
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_NE(cache.find(3), nullptr);
    cache.put(3, frame_of(33));  // replaced, not counted twice
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_EQ(cache.find(3)->frame.pixels[0].y, 33);
    cache.set_budget(100);  // smaller than a frame: the most recent one stays
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(held->frame.pixels[0].y, 3) << "a frame handed out outlives its place in the cache";
}

// A 64x64 4:4:4 clip of six flat frames, the first at `first`, each 10
// higher; frames larger than a stdio buffer, so that a frame read again comes
// from the file.
const int kSide = 64;
std::string flat_clip(int first) {
    std::string s = "YUV4MPEG2 W64 H64 C444\n";
    for (int k = 0; k < 6; ++k) s += "FRAME\n" + std::string(kSide * kSide * 3, (char)(first + 10 * k));
    return s;
}

class StudioClipCache : public cli_test::CliTest {};

// The file rewritten under the clip: a frame still kept shows as it was
// read, one the budget let go shows as the file is now.
TEST_F(StudioClipCache, AFrameKeptIsNotReadAgainAndOneLetGoIs) {
    cli_test::write_file(path("clip.y4m"), flat_clip(20));
    const size_t frame_bytes = kSide * kSide * sizeof(PIXEL_YC);
    studio::Clip clip(path("clip.y4m"), 3 * frame_bytes);
    short before[6], after[6];
    for (int n = 0; n < 6; ++n) before[n] = clip.frame(n)->pixels[0].y;
    cli_test::write_file(path("clip.y4m"), flat_clip(120));
    studio::Clip fresh(path("clip.y4m"));
    for (int n = 0; n < 6; ++n) after[n] = fresh.frame(n)->pixels[0].y;
    for (int n = 0; n < 6; ++n) ASSERT_NE(before[n], after[n]);

    // kept now, most recent first: 5, 4, 3
    struct Step {
        int n;
        bool kept;
    } steps[] = {{4, true}, {3, true}, {5, true}, {0, false}, {4, false}, {5, true}, {3, false}, {5, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        const host::Frame* f = clip.frame(s.n);
        ASSERT_NE(f, nullptr) << clip.take_error();
        EXPECT_EQ(f->pixels[0].y, s.kept ? before[s.n] : after[s.n]);
    }
}

// Whatever the budget, the frame asked for last and the one before stay
// valid: the frame processed and its chB frame.
TEST_F(StudioClipCache, TheLastTwoFramesStayWithoutABudget) {
    cli_test::write_file(path("clip.y4m"), flat_clip(20));
    studio::Clip clip(path("clip.y4m"), 0);
    const host::Frame* a = clip.frame(2);
    const host::Frame* b = clip.frame(4);
    const host::Frame* again = clip.frame(4);
    ASSERT_TRUE(a && b && again);
    EXPECT_EQ(b, again);
    studio::Clip fresh(path("clip.y4m"));
    EXPECT_TRUE(a->same_image(*fresh.frame(2)));
    EXPECT_TRUE(b->same_image(*fresh.frame(4)));
}

// The studio's help tells the budget it keeps frames in.
TEST_F(StudioClipCache, TheHelpTellsTheBudget) {
    cli_test::Outcome r = run({"help", "studio"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string told = "kept, up to " + std::to_string(studio::kFramesKeptBytes >> 20) + " MiB";
    EXPECT_NE(r.out.find(told), std::string::npos) << r.out;
}

}  // namespace

// Frames asked for out of order are the frames of the file: found by their
// offsets where every frame line is bare, read through where a frame line
// carries parameters, and after a step back in both.
TEST_F(StudioClipCache, FramesOutOfOrderAreTheFilesFrames) {
    struct Case {
        const char* name;
        std::string clip;
    } cases[] = {
        {"bare frame lines", flat_clip(20)},
        {"frame parameters", [] {
             std::string s = flat_clip(20), with;
             for (size_t at = 0, next; at < s.size(); at = next) {
                 next = s.find("FRAME\n", at + 1);
                 if (next == std::string::npos) next = s.size();
                 std::string part = s.substr(at, next - at);
                 if (part.compare(0, 6, "FRAME\n") == 0) part = "FRAME Ip\n" + part.substr(6);
                 with += part;
             }
             return with;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli_test::write_file(path("clip.y4m"), c.clip);
        studio::Clip clip(path("clip.y4m"), 0);  // nothing kept beyond the last two: every step reads
        for (int n : {4, 1, 5, 0, 3, 2, 5}) {
            SCOPED_TRACE(n);
            const host::Frame* f = clip.frame(n);
            ASSERT_NE(f, nullptr) << clip.take_error();
            studio::Clip in_order(path("clip.y4m"), 0);
            const host::Frame* expected = nullptr;
            for (int k = 0; k <= n; ++k) expected = in_order.frame(k);
            ASSERT_NE(expected, nullptr);
            ASSERT_EQ(f->pixels.size(), expected->pixels.size());
            EXPECT_EQ(memcmp(f->pixels.data(), expected->pixels.data(), f->pixels.size() * sizeof(PIXEL_YC)), 0);
        }
    }
}
