// The simulated host's own work per 1920 x 1080 frame, which a render pays
// beside the filter's: its YC to RGB rows, and the YUV4MPEG2 4:2:0 samples to
// and from its frames, on one thread and on the host's threads.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "frontend/y4m.h"
#include "host/thread_pool.h"
#include "host/yc_convert.h"

namespace {

constexpr int W = 1920, H = 1080;

frontend::Y4mFormat format_420() { return frontend::parse_y4m_header("YUV4MPEG2 W1920 H1080 C420jpeg", "bench"); }

std::vector<unsigned char> random_planes(size_t n) {
    std::mt19937 rng(5);
    std::vector<unsigned char> p(n);
    for (auto& b : p) b = (unsigned char)rng();
    return p;
}

void BM_YcToRgbRows(benchmark::State& state) {
    host::Frame f(W, H);
    frontend::Y4mFormat fmt = format_420();
    std::vector<unsigned char> planes = random_planes(fmt.frame_bytes());
    frontend::planes_to_frame(fmt, planes.data(), f);
    std::vector<PIXEL> rgb((size_t)W * H);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) host::yc_to_rgb_row(rgb.data() + (size_t)W * y, &f.at(0, y), W);
        benchmark::DoNotOptimize(rgb.data());
    }
}

// range(0): threads, 0 = none (the caller's thread only)
void BM_Y4mToFrame(benchmark::State& state) {
    frontend::Y4mFormat fmt = format_420();
    std::vector<unsigned char> planes = random_planes(fmt.frame_bytes());
    host::Frame f(W, H);
    host::ThreadPool pool((int)state.range(0));
    for (auto _ : state) {
        frontend::planes_to_frame(fmt, planes.data(), f, state.range(0) ? &pool : nullptr);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}

void BM_FrameToY4m(benchmark::State& state) {
    frontend::Y4mFormat fmt = format_420();
    std::vector<unsigned char> planes = random_planes(fmt.frame_bytes());
    host::Frame f(W, H);
    frontend::planes_to_frame(fmt, planes.data(), f);
    host::ThreadPool pool((int)state.range(0));
    for (auto _ : state) {
        frontend::frame_to_planes(fmt, f, planes.data(), state.range(0) ? &pool : nullptr);
        benchmark::DoNotOptimize(planes.data());
    }
}

BENCHMARK(BM_YcToRgbRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Y4mToFrame)->Arg(0)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameToY4m)->Arg(0)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
