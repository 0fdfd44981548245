// Mask clean-up on full-HD masks of four kinds: grain removal (limit 16) and
// edge rounding (strength 5, also on a fifth kind with a very long outline),
// then both stages on the hostile masks (noise of every density,
// checkerboards, combs, rings, spirals, mazes, a ragged band) at grain limits
// 1, 16 and 999 and strengths 1, 5 and 20 beside the real-looking mask at the
// same settings, and beside grain removal the route a user would
// otherwise take: OpenCV's connected components with statistics, once for the
// keyed pixels and once for the kept ones, deleting components of at most 16
// pixels. Everything single-threaded.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "cleanup/cleanup.h"
#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "tests/cleanup_hostile_masks.h"

#ifdef PELSKARI_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

const int W = 1920, H = 1080, GRAIN_LIMIT = 16, ROUNDING = 5;
// A moving subject: the real-looking kind cycles through this many frames.
const int FRAMES = 4;

enum MaskKind { CLEAN, NOISE_1, NOISE_10, REAL_KEY, RAGGED_BAND, KIND_COUNT };
const char* const kind_names[KIND_COUNT] = {"clean", "noise_1pct", "noise_10pct", "real_key", "ragged_band"};
// The kinds grain removal is timed on; rounding also gets the ragged band.
const int GRAIN_KINDS = RAGGED_BAND;

// Masks one byte per pixel, W apart; 1 = keyed.
typedef std::vector<unsigned char> Mask;

using hostile::Random;
double unit(Random& r) { return r.next() / 4294967296.0; }

// A few large regions: a keyed background, a kept figure, a kept panel with a keyed window.
Mask clean_mask() {
    Mask m((size_t)W * H, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double ex = (x - 700) / 330.0, ey = (y - 560) / 430.0;
            bool figure = ex * ex + ey * ey < 1.0;
            bool panel = x >= 1200 && x < 1750 && y >= 150 && y < 900;
            bool window = x >= 1350 && x < 1600 && y >= 300 && y < 600;
            if (figure || (panel && !window)) m[(size_t)y * W + x] = 0;
        }
    return m;
}

Mask noisy_mask(double p, uint64_t seed) {
    Mask m = clean_mask();
    Random r{seed};
    uint32_t threshold = (uint32_t)(p * 4294967296.0);
    for (auto& b : m)
        if (r.next() < threshold) b ^= 1;
    return m;
}

// Smooth noise: random values on a coarse grid, interpolated.
struct Field {
    int cell, gw, gh;
    std::vector<double> v;
    Field(int cell_size, uint64_t seed) : cell(cell_size), gw(W / cell_size + 2), gh(H / cell_size + 2), v((size_t)gw * gh) {
        Random r{seed};
        for (auto& x : v) x = unit(r);
    }
    double at(int x, int y) const {
        int gx = x / cell, gy = y / cell;
        double fx = (x % cell) / (double)cell, fy = (y % cell) / (double)cell;
        auto g = [&](int i, int j) { return v[(size_t)j * gw + i]; };
        double top = g(gx, gy) * (1 - fx) + g(gx + 1, gy) * fx;
        double bottom = g(gx, gy + 1) * (1 - fx) + g(gx + 1, gy + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }
};

// A keyed subject's silhouette (head, body, arms) at horizontal offset dx, with
// a ragged outline, specks of failed keying in the background and keyed holes
// where the subject's colours come near the background's.
Mask real_key_mask(int dx, uint64_t seed) {
    Mask m((size_t)W * H);
    Field coarse(48, seed), fine(6, seed + 1);
    Random r{seed + 2};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double hx = (x - 900 - dx) / 110.0, hy = (y - 250) / 135.0;
            double bx = (x - 900 - dx) / 260.0, by = (y - 720) / 420.0;
            double ax = (x - 900 - dx) / 430.0, ay = (y - 560) / 70.0;
            double inside = std::max({1 - (hx * hx + hy * hy), 1 - (bx * bx + by * by), 1 - (ax * ax + ay * ay)});
            double rough = 0.25 * (fine.at(x, y) - 0.5) + 0.1 * (unit(r) - 0.5);
            double n = 0.5 * coarse.at(x, y) + 0.3 * fine.at(x, y) + 0.2 * unit(r);
            bool kept = inside + rough > 0 ? n > 0.16 : n > 0.82;
            m[(size_t)y * W + x] = kept ? 0 : 1;
        }
    return m;
}

struct Masks {
    std::vector<Mask> frames[KIND_COUNT];
    Masks() {
        frames[CLEAN].push_back(clean_mask());
        frames[NOISE_1].push_back(noisy_mask(0.01, 11));
        frames[NOISE_10].push_back(noisy_mask(0.10, 12));
        for (int f = 0; f < FRAMES; ++f) frames[REAL_KEY].push_back(real_key_mask(60 * f, 100 + f));
        frames[RAGGED_BAND].push_back(hostile::ragged_band(W, H, 21));
    }
};

const Masks& masks() {
    static Masks m;
    return m;
}

void load_mask(const Mask& m) {
    for (int y = 0; y < H; ++y) memcpy(key_mask + MASK_AT(0, y), &m[(size_t)y * W], W);
}

// Runs `stage` on each frame of the kind in turn; restoring the mask is not timed.
template <typename Stage>
void run_on_masks(benchmark::State& state, Stage stage) {
    const std::vector<Mask>& frames = masks().frames[state.range(0)];
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        load_mask(frames[i++ % frames.size()]);
        state.ResumeTiming();
        stage();
        benchmark::ClobberMemory();
    }
    state.SetLabel(kind_names[state.range(0)]);
    state.SetItemsProcessed((int64_t)state.iterations() * W * H);
}

void BM_remove_grains(benchmark::State& state) {
    run_on_masks(state, [] { remove_grains(W, H, GRAIN_LIMIT); });
}

void BM_round_edges(benchmark::State& state) {
    core_state.frame_w = W;
    core_state.frame_h = H;
    run_on_masks(state, [] { round_edges(W, H, ROUNDING); });
}

// The hostile kinds, made once each; row 0 is the real-looking mask.
const int HOSTILE_ROWS = hostile::KIND_COUNT + 1;
const std::vector<Mask>& hostile_frames(int row) {
    static std::vector<Mask> made[HOSTILE_ROWS];
    if (made[row].empty()) {
        if (row == 0) made[row] = masks().frames[REAL_KEY];
        else made[row].push_back(hostile::make(row - 1, W, H));
    }
    return made[row];
}
const char* hostile_row_name(int row) { return row == 0 ? kind_names[REAL_KEY] : hostile::kind_name(row - 1); }

// state.range(0): the row, state.range(1): the setting.
template <typename Stage>
void run_on_hostile(benchmark::State& state, Stage stage) {
    const std::vector<Mask>& frames = hostile_frames((int)state.range(0));
    int setting = (int)state.range(1);
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        load_mask(frames[i++ % frames.size()]);
        state.ResumeTiming();
        stage(setting);
        benchmark::ClobberMemory();
    }
    state.SetLabel(hostile_row_name((int)state.range(0)));
    state.SetItemsProcessed((int64_t)state.iterations() * W * H);
}

void BM_grains_hostile(benchmark::State& state) {
    run_on_hostile(state, [](int limit) { remove_grains(W, H, limit); });
}

void BM_rounding_hostile(benchmark::State& state) {
    core_state.frame_w = W;
    core_state.frame_h = H;
    run_on_hostile(state, [](int s) { round_edges(W, H, s); });
}

#ifdef PELSKARI_HAVE_OPENCV
Mask saved_mask() {
    Mask m((size_t)W * H);
    for (int y = 0; y < H; ++y) memcpy(&m[(size_t)y * W], key_mask + MASK_AT(0, y), W);
    return m;
}

double keyed_share(const Mask& m) {
    size_t n = 0;
    for (unsigned char b : m) n += b;
    return 100.0 * n / m.size();
}

// Deletes the components of `of` (nonzero = member) of at most `limit` pixels,
// writing `value` into the mask there.
void remove_small_components(cv::Mat& mask, const cv::Mat& of, int limit, unsigned char value, cv::Mat& labels,
                             cv::Mat& stats, cv::Mat& centroids, std::vector<unsigned char>& small) {
    int n = cv::connectedComponentsWithStats(of, labels, stats, centroids, 4, CV_32S);
    small.assign((size_t)n, 0);
    for (int i = 1; i < n; ++i) small[i] = stats.at<int>(i, cv::CC_STAT_AREA) <= limit;
    for (int y = 0; y < mask.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        unsigned char* row = mask.ptr<unsigned char>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (small[label[x]]) row[x] = value;
    }
}

// The OpenCV route, on key_mask in place: keyed components first, then kept ones.
void opencv_grain_removal() {
    static cv::Mat labels, stats, centroids, kept;
    static std::vector<unsigned char> small;
    cv::Mat mask(H, W, CV_8U, key_mask, MASK_ROW_BYTES);
    remove_small_components(mask, mask, GRAIN_LIMIT, 0, labels, stats, centroids, small);
    cv::compare(mask, 0, kept, cv::CMP_EQ);
    remove_small_components(mask, kept, GRAIN_LIMIT, 1, labels, stats, centroids, small);
}

void BM_opencv_components(benchmark::State& state) {
    cv::setNumThreads(0);
    run_on_masks(state, opencv_grain_removal);
}

// The two routes remove the same regions once the diagonal pass has run (as
// long as no fill's seed stack fills up); says so, or where they differ.
void compare_routes() {
    for (int k = 0; k < GRAIN_KINDS; ++k) {
        const Mask& m = masks().frames[k][0];
        load_mask(m);
        remove_grains(W, H, GRAIN_LIMIT);
        Mask ours = saved_mask();
        load_mask(m);
        diagonal_flip_pass(W, H);
        opencv_grain_removal();
        Mask theirs = saved_mask();
        size_t differ = 0;
        for (size_t i = 0; i < ours.size(); ++i) differ += ours[i] != theirs[i];
        fprintf(stderr, "%-12s keyed %5.1f%% -> %5.1f%%; pixels where the routes differ: %zu\n", kind_names[k],
                keyed_share(m), keyed_share(ours), differ);
    }
}
#endif

}  // namespace

BENCHMARK(BM_remove_grains)->DenseRange(0, GRAIN_KINDS - 1)->Unit(benchmark::kMillisecond);
#ifdef PELSKARI_HAVE_OPENCV
BENCHMARK(BM_opencv_components)->DenseRange(0, GRAIN_KINDS - 1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_round_edges)->DenseRange(0, KIND_COUNT - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_grains_hostile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, HOSTILE_ROWS - 1, 1), {1, 16, 999}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rounding_hostile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, HOSTILE_ROWS - 1, 1), {1, 5, 20}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    alloc_buffers(BASE_FRAME_SIDE, BASE_FRAME_SIDE);
    if (!key_mask || !pixel_list) {
        fprintf(stderr, "cannot commit the working buffers\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
#ifdef PELSKARI_HAVE_OPENCV
    cv::setNumThreads(0);
    compare_routes();
#else
    fprintf(stderr, "OpenCV not found: the comparison with its connected components is skipped\n");
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    free_buffers();
    return 0;
}
