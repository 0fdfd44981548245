// The simulated host's own machinery: its worker threads and its colour
// conversion rows, which must give what the one-pixel conversion gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <random>
#include <set>
#include <vector>

#include "host/thread_pool.h"
#include "host/yc_convert.h"

namespace {

// Fifty rounds on one pool check that its threads can be woken again and again: a thread that
// missed a round or ran it twice leaves a count other than 1. The counters are atomic, so two
// threads given the same id show as a count of 2 instead of a race.
TEST(HostThreads, EveryThreadRunsTheJobOnce) {
    for (int threads : {1, 2, 5, 16}) {
        host::ThreadPool pool(threads);
        for (int round = 0; round < 50; ++round) {
            // The job writes to locals of this round, so run must not return before the last
            // thread is done with them.
            std::vector<std::atomic<int>> calls(threads);
            std::atomic<int> wrong_count{0};
            pool.run([&](int id, int count) {
                if (count != threads) ++wrong_count;
                ++calls[id];
            });
            for (int id = 0; id < threads; ++id) ASSERT_EQ(calls[id], 1) << threads << " threads, id " << id;
            EXPECT_EQ(wrong_count, 0);
        }
    }
}

// Each of the four outer calls starts a run on the pool that is already busy with it. That run
// must call its job once, as id 0 of 1, which makes 4 inner calls. Handing it to all threads would
// make 16, and waiting for the pool to come free would never end.
TEST(HostThreads, AJobStartedInsideAJobRunsOnItsThreadAlone) {
    host::ThreadPool pool(4);
    std::atomic<int> inner{0}, inner_alone{0};
    pool.run([&](int, int) {
        pool.run([&](int id, int count) {
            ++inner;
            if (id == 0 && count == 1) ++inner_alone;
        });
    });
    EXPECT_EQ(inner, 4);
    EXPECT_EQ(inner_alone, 4);
}

TEST(HostThreads, JobsFromSeveralThreadsTakeTurns) {
    host::ThreadPool pool(3);
    std::atomic<int> busy{0}, overlaps{0}, total{0};
    auto job = [&](int, int) {
        // fetch_add returns the count before the addition. The three threads of one job see 0, 1
        // or 2 at most, so 3 or more means that a second caller's job has started before the first
        // ended.
        if (busy.fetch_add(1) >= 3) ++overlaps;
        ++total;
        busy.fetch_sub(1);
    };
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) pool.run(job);
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(total, 4 * 100 * 3);
    EXPECT_EQ(overlaps, 0);
}

// The job must get each row once and must not be called with an empty band, not even for 0 rows.
TEST(HostThreads, BandsCoverEveryRowOnceInOrder) {
    struct Case {
        int rows, threads;
    } cases[] = {{1080, 8}, {7, 8}, {1, 15}, {2160, 15}, {0, 4}, {5, 1}};
    for (const Case& c : cases) {
        host::ThreadPool pool(c.threads);
        std::vector<std::atomic<int>> seen(c.rows);
        std::atomic<int> empty_bands{0};
        pool.for_bands(c.rows, [&](int from, int to) {
            if (from >= to) ++empty_bands;
            for (int y = from; y < to; ++y) ++seen[y];
        });
        for (int y = 0; y < c.rows; ++y) ASSERT_EQ(seen[y], 1) << c.rows << " rows on " << c.threads << ", row " << y;
        EXPECT_EQ(empty_bands, 0);
        // band_rows is checked on its own, split over the full thread count. Each band starts
        // where the one before ended and the last ends at the row count. With 7 rows for 8 threads
        // at least one of these bands is empty, which is allowed here.
        int last_to = 0;
        for (int id = 0; id < c.threads; ++id) {
            int from, to;
            host::band_rows(c.rows, id, c.threads, &from, &to);
            EXPECT_EQ(from, last_to);
            last_to = to;
        }
        EXPECT_EQ(last_to, c.rows);
    }
}

// A band of the host's own conversions has at least kMinBandRows rows, so a
// short frame wakes no more threads than it has rows for (none beside the
// caller below twice kMinBandRows), and the job runs on no more threads than
// it has bands.
TEST(HostThreads, BandsGoToNoMoreThreadsThanTheRowsCallFor) {
    // The expected bands are rows / 64, at least 1 and at most the thread count: 127 rows give 1,
    // 128 give 2, 200 give 3, and 1080 would give 16 but stop at 8 threads.
    struct Case {
        int rows, threads, bands;
    } cases[] = {{1, 8, 1}, {16, 8, 1}, {32, 15, 1}, {64, 15, 1}, {127, 15, 1}, {128, 15, 2}, {200, 8, 3}, {1080, 8, 8}, {2160, 15, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows on " + std::to_string(c.threads));
        host::ThreadPool pool(c.threads);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::atomic<int> bands{0};
        pool.for_bands(c.rows, [&](int from, int to) {
            // A frame shorter than kMinBandRows is one band of all its rows, hence the smaller of
            // the two.
            EXPECT_GE(to - from, std::min(c.rows, host::kMinBandRows));
            ++bands;
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(bands, c.bands);
        // One thread may take several bands, so the number of distinct threads is only bounded
        // from above.
        EXPECT_LE((int)threads.size(), c.bands);
        EXPECT_LE(pool.threads_in_last_job(), c.bands);
    }
}

// Rows of every length up to a few vector blocks, with random values over the
// whole 16-bit range and the scale's own range, and the extremes.
TEST(HostConversion, RowsConvertAsSinglePixels) {
    // The fixed seed gives the same pixels on each run, so a failing index can be looked at again.
    std::mt19937 rng(11);
    std::vector<PIXEL_YC> yc;
    const short extremes[] = {-32768, -2049, -2048, -1, 0, 1, 2048, 4096, 4097, 32767};
    for (short a : extremes)
        for (short b : extremes)
            for (short c : extremes) yc.push_back(PIXEL_YC{a, b, c});
    for (int i = 0; i < 200000; ++i) {
        // Odd entries take any 16-bit values. Even ones stay on the scale, y in 0..4096 and chroma
        // in -2048..2048. The cast to int comes before 2048 is subtracted, as an unsigned
        // difference would wrap below zero.
        uint32_t v = rng(), u = rng();
        if (i & 1)
            yc.push_back(PIXEL_YC{(short)v, (short)(v >> 16), (short)u});
        else
            yc.push_back(PIXEL_YC{(short)(v % 4097), (short)((int)(v >> 16) % 4097 - 2048),
                                  (short)((int)(u % 4097) - 2048)});
    }
    std::vector<PIXEL> rgb(yc.size());
    // The forty starts vary the source's alignment, and the lengths lie on either side of 8 and
    // 16, where a block loop hands over to its tail.
    for (size_t from = 0; from < 40; ++from)
        for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 33}) {
            host::yc_to_rgb_row(rgb.data(), yc.data() + from, n);
            for (int i = 0; i < n; ++i) {
                PIXEL want = host::yc_to_rgb(yc[from + i]), got = rgb[i];
                ASSERT_TRUE(want.b == got.b && want.g == got.g && want.r == got.r) << "pixel " << from + i;
            }
        }
    host::yc_to_rgb_row(rgb.data(), yc.data(), (int)yc.size());
    for (size_t i = 0; i < yc.size(); ++i) {
        PIXEL want = host::yc_to_rgb(yc[i]);
        ASSERT_TRUE(want.b == rgb[i].b && want.g == rgb[i].g && want.r == rgb[i].r)
            << "pixel " << i << ": " << yc[i].y << "," << yc[i].cb << "," << yc[i].cr;
    }
    // and back: every 8-bit colour on a sample, the primaries and greys whole
    std::vector<PIXEL> colours;
    for (int v = 0; v < 256; ++v) colours.push_back(PIXEL{(unsigned char)v, (unsigned char)v, (unsigned char)v});
    for (int i = 0; i < 100000; ++i) {
        uint32_t v = rng();
        colours.push_back(PIXEL{(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16)});
    }
    std::vector<PIXEL_YC> back(colours.size());
    for (int n : {1, 7, 8, 9, (int)colours.size()}) {
        host::rgb_to_yc_row(back.data(), colours.data(), n);
        for (int i = 0; i < n; ++i) {
            PIXEL_YC want = host::rgb_to_yc(colours[i]);
            ASSERT_TRUE(want.y == back[i].y && want.cb == back[i].cb && want.cr == back[i].cr) << "colour " << i;
        }
    }
}

// Every 8-bit colour, in rows of both byte orders, at every start within a
// row of eight and with tails of every length: the eight-at-once paths must
// give what the single pixel gives.
TEST(HostConversion, EveryColourConvertsAsSinglePixelsInBothByteOrders) {
    const int kColours = 1 << 24, kRow = 4096 + 7;
    std::vector<PIXEL> bgr((size_t)kRow);
    std::vector<unsigned char> rgb(3 * (size_t)kRow);
    std::vector<PIXEL_YC> from_bgr((size_t)kRow), from_rgb((size_t)kRow);
    // Row lengths run from 4103 down to 4096 and round again, so the tail after blocks of eight
    // takes each length from 7 to 0. start must advance before shift changes: with the new shift
    // it would repeat a colour after most rows and skip seven at the wrap.
    for (int start = 0, shift = 0; start < kColours; start += kRow - shift, shift = (shift + 1) % 8) {
        int n = std::min(kRow - shift, kColours - start);
        for (int i = 0; i < n; ++i) {
            int c = start + i;
            unsigned char r = (unsigned char)(c >> 16), g = (unsigned char)(c >> 8), b = (unsigned char)c;
            // The same colour is stored as b, g, r here and as r, g, b bytes below, so one
            // single-pixel result serves for both.
            bgr[(size_t)i] = PIXEL{b, g, r};
            rgb[3 * (size_t)i] = r, rgb[3 * (size_t)i + 1] = g, rgb[3 * (size_t)i + 2] = b;
        }
        host::rgb_to_yc_row(from_bgr.data(), bgr.data(), n);
        host::rgb24_to_yc_row(from_rgb.data(), rgb.data(), n);
        for (int i = 0; i < n; ++i) {
            PIXEL_YC want = host::rgb_to_yc(bgr[(size_t)i]), a = from_bgr[(size_t)i], b = from_rgb[(size_t)i];
            ASSERT_TRUE(want.y == a.y && want.cb == a.cb && want.cr == a.cr) << "colour " << start + i << " as b g r";
            ASSERT_TRUE(want.y == b.y && want.cb == b.cb && want.cr == b.cr) << "colour " << start + i << " as r g b";
        }
    }
}

}  // namespace
