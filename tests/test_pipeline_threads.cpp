// The stages in bands on the host's threads give the frames a host without
// threads gets, byte for byte, whatever the number of threads (more than the
// frame's rows included), for every way the pipeline can go.
#include <random>

#include "core/buffers.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/support.h"

using namespace testing_support;

namespace {

struct Way {
    const char* name;
    std::vector<std::pair<int, int>> tracks, checks;
};

class BandedStages : public HostTest {
protected:
    // A noisy frame of a few colours, so keyed regions, grains and edges all occur.
    static host::Frame noisy(int w, int h, unsigned seed) {
        std::mt19937 rng(seed);
        const PIXEL colours[] = {rgb(30, 190, 60), rgb(35, 185, 70), rgb(200, 40, 50), rgb(90, 90, 200)};
        return frame_of(w, h, [&](int x, int y) {
            unsigned r = rng() % 100;
            int c = (x / 9 + y / 7) % 3 == 0 ? 2 : r < 8 ? 3 : r < 50 ? 1 : 0;
            return colours[c];
        });
    }
    // Frame 0 as the host shows it, the conversion made afresh (frame 1 is shown before).
    host::Frame output() {
        h().process(1);
        return h().process(0);
    }
    void same_frames_on_any_number_of_threads(int W, int H);
};

void BandedStages::same_frames_on_any_number_of_threads(int W, int H) {
    h().timeline.clear();
    h().add_frame(noisy(W, H, 1));
    h().add_frame(noisy(W, H, 2));
    h().start();
    std::mt19937 rng(4);
    for (int i = 0; i < 1 << 24; ++i) color_table[i] = (unsigned char)(rng() >> 24);
    *table_rect_of(2) = table_rect{3, 20, 40, 90};
    *table_rect_of(5) = table_rect{-4, 30, -2, 12};
    // a stamp on frame 0, as recorded with pen 3
    h().set_check(CHECK_RECORD_MODE, 1);
    h().set_track(TRACK_PEN, 3);
    h().process(0);
    h().mouse_down(30, 18);
    h().set_check(CHECK_RECORD_MODE, 0);

    const Way ways[] = {
        {"tint", {{TRACK_MASK_TYPE, 0}}, {}},
        {"paint keyed", {{TRACK_MASK_TYPE, 1}}, {}},
        {"paint kept", {{TRACK_MASK_TYPE, 2}}, {{CHECK_TABLE1 + 1, 1}}},
        {"two colours, tables", {{TRACK_MASK_TYPE, 3}}, {{CHECK_TABLE1 + 1, 1}, {CHECK_TABLE1 + 4, 1}}},
        {"grains", {{TRACK_MASK_TYPE, 3}, {TRACK_GRAIN_SIZE, 6}}, {{CHECK_GRAINS, 1}}},
        {"rounding", {{TRACK_MASK_TYPE, 3}, {TRACK_ROUNDING, 4}}, {{CHECK_ROUNDING, 1}}},
        {"grains and rounding", {{TRACK_MASK_TYPE, 1}, {TRACK_GRAIN_SIZE, 16}, {TRACK_ROUNDING, 5}},
         {{CHECK_GRAINS, 1}, {CHECK_ROUNDING, 1}, {CHECK_TABLE1 + 4, 1}}},
        {"chB replaced", {{TRACK_MASK_TYPE, 1}, {TRACK_CHB_OFFSET, 1}}, {{CHECK_CHB_REPLACE, 1}}},
        {"chB alone", {{TRACK_CHB_OFFSET, 1}}, {{CHECK_CHB_ALONE, 1}}},
        {"range display", {}, {{CHECK_RANGE_MODE, 1}, {CHECK_TABLE1 + 1, 1}, {CHECK_TABLE1 + 4, 1}}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        for (int t = 0; t < TRACK_COUNT; ++t) h().set_track(t, h().fp.track_default[t]);
        for (int c = 0; c < CHECK_COUNT; ++c) h().set_check(c, 0);
        for (auto& s : way.tracks) h().set_track(s.first, s.second);
        for (auto& s : way.checks) h().set_check(s.first, s.second);
        h().multi_thread = false;
        host::Frame alone = output();
        EXPECT_FALSE(alone.same_image(h().timeline[0])) << "the way changes the frame";
        h().multi_thread = true;
        for (int threads : {1, 2, 3, 8, 36, 37, 64}) {
            h().threads = threads;
            EXPECT_TRUE(output().same_image(alone)) << threads << " threads";
        }
    }
}

// Both frames go through every way on every number of threads: the small one
// runs every stage on the calling thread, the large one hands its stages to
// the host's threads (more of them than it has bands, at 36 and more).
TEST_F(BandedStages, TheSameFramesOnAnyNumberOfHostThreads) {
    struct Size {
        int w, h;
    } sizes[] = {{61, 37}, {1031, 131}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        same_frames_on_any_number_of_threads(size.w, size.h);
    }
}

// A stage goes to the host's threads only when they have work worth waking
// for: a frame of one band, or of a few rows or pixels, never calls the host's
// multi-thread service, whatever the host's threads; a large one does, and
// runs on no more of them than it has bands.
TEST_F(BandedStages, SmallFramesStayOnTheCallingThread) {
    struct Case {
        int w, h;
        bool shared;
    } cases[] = {{32, 16, false}, {2048, 16, false}, {32, 32, false}, {1920, 32, false},
                 {1024, 127, false}, {1024, 128, true}, {1920, 1080, true}};
    h().threads = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        h().timeline.clear();
        h().add_frame(noisy(c.w, c.h, 3));
        h().add_frame(noisy(c.w, c.h, 5));
        h().multi_thread_calls = 0;
        host::Frame shown = output();
        EXPECT_EQ(h().multi_thread_calls > 0, c.shared) << h().multi_thread_calls << " calls";
        if (c.shared) {
            EXPECT_LE(h().pool().threads_in_last_job(), (c.h + 15) / 16);
        }
        h().multi_thread = false;
        EXPECT_TRUE(output().same_image(shown));
        h().multi_thread = true;
    }
}

}  // namespace
