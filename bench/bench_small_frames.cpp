// Small frames through the whole filter, frame after frame as a render runs
// them (two frame numbers in turn, so each is converted): a tiny 32 x 32 clip
// and a 1920 x 32 strip, and a 1920 x 1080 frame beside them, on one host
// thread and on every core. Wall-clock time, as the editor waits for a frame:
// on every core a small frame must take no longer than on one thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/buffers.h"
#include "host/host_records.h"
#include "host/sim_host.h"
#include "plugin/plugin.h"

namespace {

// A green background with a grey block, the background's colours in table 0.
std::vector<PIXEL> make_frame(int w, int h, unsigned seed, std::vector<PIXEL>* background) {
    std::mt19937 rng(seed);
    std::vector<PIXEL> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            PIXEL& p = px[(size_t)w * y + x];
            if (x > w / 3 && x < w / 2) {
                p = PIXEL{120, 120, 130};
            } else {
                p = PIXEL{(unsigned char)(50 + rng() % 5), (unsigned char)(170 + rng() % 9), 45};
                background->push_back(p);
            }
        }
    return px;
}

void BM_SmallFrames(benchmark::State& state) {
    const int w = (int)state.range(0), h = (int)state.range(1), threads = (int)state.range(2);
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h) + ", " +
                   (threads ? std::to_string(threads) + " thread" : std::string("every core")));
    host::SimHost host;
    host.threads = threads;
    std::vector<PIXEL> background;
    for (unsigned seed : {1u, 2u}) host.add_frame(host::frame_from_rgb(w, h, make_frame(w, h, seed, &background)));
    host.start();
    for (const PIXEL& p : background) color_table[(size_t)p.b << 16 | p.g << 8 | p.r] |= 0x01;
    host.set_track(TRACK_MASK_TYPE, 3);
    std::vector<host::Frame> edit = {host.timeline[0], host.timeline[1]};
    int n = 0;
    for (auto _ : state) {
        // the filter's output goes in again: the same work on every pixel, and no copy timed
        host.process_in_place(edit[n & 1], n & 1);
        ++n;
    }
    host.stop();
}

BENCHMARK(BM_SmallFrames)
    ->ArgsProduct({{32}, {32}, {1, 0}})
    ->ArgsProduct({{1920}, {32}, {1, 0}})
    ->ArgsProduct({{1920}, {1080}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
