// The keying path of a 1920 x 1080 frame (table map, key mask, composition,
// with the RGB conversion cached), next to two references: a plain copy of the
// frame's bytes, and a bare loop that looks every pixel up in a 16 MiB table
// and writes a 0/1 mask.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cleanup/cleanup.h"
#include "core/bands.h"
#include "core/buffers.h"
#include "host/host_records.h"
#include "host/sim_host.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"

namespace {

// Times the keying path whole, stage by stage, and in bands across host threads, next to a plain
// copy and a bare table lookup. Apart from the plain copy, each benchmark first builds a
// KeyingFixture, which starts a simulated host, fills the global color_table and processes frame 0
// once. That leaves the shared buffers, such as rgb_frame, filled for the timed loop to work on.
// The fixture has to outlive the loop, because the frame and filter records handed to the stages
// point into it.
constexpr int W = 1920, H = 1080;

enum FrameKind { REAL_LOOKING, RANDOM_COLOURS };

// A subject (a lit ellipse with a darker band) over an unevenly lit, noisy green background.
std::vector<PIXEL> make_frame(FrameKind kind, std::vector<PIXEL>* background_colours) {
    // The fixed seed yields the same pixels on each run, so timings of different builds can be
    // compared.
    std::mt19937 rng(7);
    std::vector<PIXEL> px((size_t)W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            PIXEL& p = px[(size_t)W * y + x];
            if (kind == RANDOM_COLOURS) {
                uint32_t v = rng();
                p = PIXEL{(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16)};
                continue;
            }
            double dx = (x - 960) / 380.0, dy = (y - 560) / 470.0;
            // Drawn before the ellipse test, so the background noise does not shift when the
            // subject's shape is changed.
            int noise = (int)(rng() % 9) - 4, nb = (int)(rng() % 11) - 5, nr = (int)(rng() % 11) - 5;
            if (dx * dx + dy * dy < 1.0) {
                // dx stays between -1 and 1 here, so shade lies within 56 to 184 and the three
                // channels within 26 to 204: none wraps in its byte.
                int shade = 120 + (int)(60 * dx) + noise;
                p = PIXEL{(unsigned char)(shade - 30), (unsigned char)(shade - 10), (unsigned char)(shade + 20)};
                if (y > 500 && y < 560) p = PIXEL{40, 40, 60};
            } else {
                // light runs from 0 at the top left to 23 + 11 = 34 at the bottom right, which
                // puts green between 166 and 208.
                int light = (x * 24) / W + (y * 12) / H;  // uneven lighting
                p = PIXEL{(unsigned char)(50 + nb), (unsigned char)(170 + light + noise), (unsigned char)(45 + nr)};
                background_colours->push_back(p);
            }
        }
    return px;
}

// Owns the host, the edited frame and the record that describes it. Construction order matters:
// tables and settings go in after start() and before the first process().
struct KeyingFixture {
    std::unique_ptr<host::SimHost> host;
    host::Frame edit;
    FILTER_PROC_INFO info{};
    std::vector<PIXEL> rgb;

    explicit KeyingFixture(FrameKind kind) {
        std::vector<PIXEL> background;
        rgb = make_frame(kind, &background);
        host = std::make_unique<host::SimHost>();
        host->add_frame(host::frame_from_rgb(W, H, rgb));
        host->start();
        host->set_track(TRACK_MASK_TYPE, 1);
        if (kind == RANDOM_COLOURS) {
            std::mt19937 rng(3);
            // About half of the colours end up keyed, in no pattern, so neighbouring pixels give
            // unrelated mask values.
            for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i) color_table[i] = rng() & 1;
        } else {
            // The index is blue, green, red from the high byte down: b 50, g 170, r 45 gives
            // 3276800 + 43520 + 45 = 3320365. Repeated colours do no harm, since OR sets the same
            // two bits again.
            for (const PIXEL& p : background) color_table[(size_t)p.b << 16 | p.g << 8 | p.r] |= 0x03;
            host->set_check(CHECK_TABLE1, 1);  // table 1 governs the top-left corner
            *table_rect_of(1) = table_rect{0, 199, 0, 299};
        }
        host->process(0);  // converts once; every run below reuses it
        edit = host->timeline[0];
        // info keeps a raw pointer into edit's pixels, so edit must not be replaced or resized
        // after this.
        info = host::proc_info(edit.pixels.data(), nullptr, W, H, edit.pitch, 0, 1, host.get());
    }
    // The body runs before the members are destroyed, so the host is stopped while it still
    // exists.
    ~KeyingFixture() { host->stop(); }
};

// Counts an entry once however many of its bits are set. It scans the whole table, so call it
// outside the timed loop.
int distinct_keyed_colours() {
    int n = 0;
    for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i) n += color_table[i] != 0;
    return n;
}

void BM_KeyingPath(benchmark::State& state) {
    KeyingFixture f((FrameKind)state.range(0));
    for (auto _ : state) {
        // Calls the filter's entry point directly, which keeps the work of host->process() out of
        // the timing.
        f.host->fp.func_proc(&f.host->fp, &f.info);
        benchmark::DoNotOptimize(f.edit.pixels.data());
    }
    state.counters["keyed_colours"] = distinct_keyed_colours();
    state.SetLabel(state.range(0) == REAL_LOOKING ? "real-looking" : "random colours");
}

void BM_PlainCopy(benchmark::State& state) {
    // The vectors zero their elements, so the memory has been touched before timing starts.
    std::vector<PIXEL_YC> src((size_t)W * H), dst((size_t)W * H);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size() * sizeof(PIXEL_YC));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void BM_BareLookup(benchmark::State& state) {
    KeyingFixture f((FrameKind)state.range(0));
    std::vector<unsigned char> table(COLOR_TABLE_BYTES), mask((size_t)W * H);
    // A private copy of the table, read after the fixture has filled both color_table and
    // rgb_frame.
    memcpy(table.data(), color_table, COLOR_TABLE_BYTES);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            const unsigned char* p = rgb_frame + RGB_AT(0, y);
            unsigned char* m = mask.data() + (size_t)W * y;
            // Keeps bit 0 alone, so an entry of 0x03 gives 1. No table map is consulted, unlike in
            // the full path.
            for (int x = 0; x < W; ++x, p += 3) m[x] = table[(unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2]] & 1;
        }
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == REAL_LOOKING ? "real-looking" : "random colours");
}

BENCHMARK(BM_KeyingPath)->Arg(REAL_LOOKING)->Arg(RANDOM_COLOURS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLookup)->Arg(REAL_LOOKING)->Arg(RANDOM_COLOURS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks registered further down still run: their registrations are static initialisers,
// which finish before main starts.
BENCHMARK_MAIN();
// The keying path's stages one by one, on the real-looking frame.
namespace {
// A stage run alone relies on what the fixture's process(0) left in the buffers. Case 0 wipes
// aux_map, but the next run builds a new fixture and so processes the frame again.
void BM_Stage(benchmark::State& state) {
    static const char* const names[] = {"clear table map", "table map", "key mask", "composition (type 1)"};
    state.SetLabel(names[state.range(0)]);
    KeyingFixture f(REAL_LOOKING);
    frame_run run;
    describe_frame(&f.host->fp, &f.info, &run);
    run.number = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: clear_mask_rows(aux_map, H); break;
            case 1: build_table_map(W, H); break;
            case 2: build_key_mask(W, H); break;
            case 3: compose_output(&run); break;
        }
        benchmark::ClobberMemory();
    }
}
// The range must match both names and the switch; a larger index would read past the end of names.
BENCHMARK(BM_Stage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
}
// The per-pixel stages in bands on the host's threads: range(0) the stage,
// range(1) the host's threads. Wall-clock time, as a frame waits for it.
namespace {
void BM_StageThreads(benchmark::State& state) {
    static const char* const names[] = {"YC to RGB rows", "table map", "key mask", "composition (type 1)",
                                        "diagonal pass", "key mask + composition"};
    state.SetLabel(std::string(names[state.range(0)]) + ", " + std::to_string(state.range(1)) + " threads");
    KeyingFixture f(REAL_LOOKING);
    // Set after the fixture's own first pass and before use_host_threads, so the count applies to
    // the timed stages.
    f.host->threads = (int)state.range(1);
    frame_run run;
    describe_frame(&f.host->fp, &f.info, &run);
    run.number = 0;
    use_host_threads(&f.host->fp);
    for (auto _ : state) {
        switch (state.range(0)) {
            // Called directly, so the conversion is repeated on every iteration.
            case 0: convert_frame_to_rgb(&run); break;
            case 1: build_table_map(W, H); break;
            case 2: build_key_mask(W, H); break;
            case 3: compose_output(&run); break;
            case 4: diagonal_flip_pass(W, H); break;
            // Both stages back to back, to set against the sum of cases 2 and 3.
            case 5:
                build_key_mask(W, H);
                compose_output(&run);
                break;
        }
        benchmark::ClobberMemory();
    }
    // The record passed earlier lives inside f.host, so it is withdrawn before f is destroyed.
    use_host_threads(nullptr);
}
// Six stages at four thread counts make 24 runs; a new stage needs a name, a case and an entry
// here.
BENCHMARK(BM_StageThreads)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}
