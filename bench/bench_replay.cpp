// Replay of a full correction log (a million records over 10,000 frames, mostly
// stamps, a few fills) onto a 1920 x 1080 key mask, on frames the log covers
// and on one it does not; against bare coverage passes over the log and the
// clearing of the fills' marks, the least any replay has to do.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <vector>

#include "core/buffers.h"
#include "corrections/corrections.h"
#include "host/sim_host.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kRecords = 1000000, kFrames = 10000;
constexpr int kCell = 64;  // the keyed grid splits the kept area into cells of this size

// Records that cover the frame (fills only, if asked): one pass over the log.
int count_covering(int frame, bool fills_only) {
    int n = 0;
    for (int i = 0; i < corrections_state.correction_count; ++i) {
        const correction_record& r = correction_log[i];
        bool covers = r.frame <= frame && (int64_t)frame <= (int64_t)r.frame + r.duration;
        n += covers && (!fills_only || r.pen % PEN_CODE_CTRL == 1);
    }
    return n;
}
int fills_covering(int frame) { return count_covering(frame, true); }

struct Scene {
    host::SimHost host;
    FILTER_PROC_INFO info{};
    std::vector<unsigned char> mask;  // the key mask before replay
    int covered_frame = -1, fill_frame = -1;

    Scene() {
        host.start();
        info.w = kW;
        info.h = kH;
        info.editp = &host;
        // Recording order follows the timeline: about 100 stamps per frame,
        // most lasting a frame or a few, one record in a thousand a fill.
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> px(0, kW - 1), py(0, kH - 1), pen(2, 5), hold(0, 9), pick(0, 999);
        for (int i = 0; i < kRecords; ++i) {
            correction_record& r = correction_log[i];
            r.frame = (int32_t)((int64_t)i * kFrames / kRecords);
            int kind = pick(rng);
            r.duration = (int16_t)(kind < 800 ? 0 : hold(rng));
            r.pen = (int16_t)(kind == 0 ? 1 : pen(rng) + (kind % 10 == 1 ? PEN_CODE_CTRL : 0));
            r.x = (int16_t)px(rng);
            r.y = (int16_t)py(rng);
        }
        corrections_state.correction_count = kRecords;
        // One frame with a fill among its records and one without.
        for (int f = kFrames / 2; covered_frame < 0 || fill_frame < 0; ++f) {
            int fills = fills_covering(f);
            if (fills == 0 && covered_frame < 0) covered_frame = f;
            if (fills > 0 && fill_frame < 0) fill_frame = f;
        }
        mask.assign(MASK_BYTES, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) mask[MASK_AT(x, y)] = (x % kCell == 0 || y % kCell == 0) ? 1 : 0;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void replay_at(benchmark::State& state, int frame) {
    Scene& s = scene();
    frame_run run{&s.host.fp, &s.info, &s.host, frame, kW, kH, (size_t)kW};
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(key_mask, s.mask.data(), MASK_BYTES);
        state.ResumeTiming();
        apply_corrections(&run);
        benchmark::ClobberMemory();
    }
    state.counters["fills"] = fills_covering(frame);
}

void BM_ReplayFrameNoRecordCovers(benchmark::State& state) { replay_at(state, kFrames + 100); }
void BM_ReplayFrameWithStamps(benchmark::State& state) { replay_at(state, scene().covered_frame); }
void BM_ReplayFrameWithStampsAndFills(benchmark::State& state) { replay_at(state, scene().fill_frame); }

// The floor: one pass that tests every record's coverage; and two such
// passes, as a replay that always runs its fill pass would make.
void BM_OnePassOverTheLog(benchmark::State& state) {
    scene();
    for (auto _ : state) benchmark::DoNotOptimize(count_covering(kFrames + 100, false));
}

void BM_TwoPassesOverTheLog(benchmark::State& state) {
    scene();
    for (auto _ : state) {
        benchmark::DoNotOptimize(count_covering(kFrames + 100, false));
        benchmark::DoNotOptimize(count_covering(kFrames + 100, false));
    }
}

void BM_ClearMarks(benchmark::State& state) {
    scene();
    for (auto _ : state) {
        clear_mask_rows(aux_map, kH);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ReplayFrameNoRecordCovers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayFrameWithStamps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayFrameWithStampsAndFills)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePassOverTheLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPassesOverTheLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearMarks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
