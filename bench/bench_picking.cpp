// One pen-5 pick message: the literal walk (every pen pixel's box on its own)
// against the module's picking, which marks the union of the boxes once.
// Patches: neighbouring pixels of nearly equal colour, and 37 unrelated colours.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "host/sim_host.h"
#include "plugin/plugin.h"
#include "tests/tables_reference.h"

namespace {

const int FRAME_W = 64, FRAME_H = 32;
const int REAL_X = 16, UNRELATED_X = 48, PEN_Y = 16;  // pen centres

PIXEL rgb(int r, int g, int b) { return PIXEL{(unsigned char)b, (unsigned char)g, (unsigned char)r}; }

// Left half: a soft gradient with a little noise, as video background looks.
// Right half: every pixel an unrelated colour.
host::Frame bench_frame() {
    std::mt19937 random(42);
    std::vector<PIXEL> pixels((size_t)FRAME_W * FRAME_H);
    for (int y = 0; y < FRAME_H; ++y)
        for (int x = 0; x < FRAME_W; ++x) {
            auto noise = [&] { return (int)(random() % 5) - 2; };
            pixels[(size_t)FRAME_W * y + x] = x < FRAME_W / 2
                ? rgb(60 + x + noise(), 140 + y / 2 + noise(), 90 + noise())
                : rgb(random() % 256, random() % 256, random() % 256);
        }
    return host::frame_from_rgb(FRAME_W, FRAME_H, pixels);
}

host::SimHost& bench_host() {
    static std::unique_ptr<host::SimHost> h;
    if (!h) {
        h = std::make_unique<host::SimHost>();
        h->add_frame(bench_frame());
        h->set_check(CHECK_PICK_MODE, 1);
        h->set_track(TRACK_PEN, 5);
        h->process();
    }
    return *h;
}

void run(benchmark::State& state, bool literal, int pen_x, int percent, int aid) {
    host::SimHost& h = bench_host();
    h.set_track(TRACK_COLOR_WIDTH, percent);
    h.set_track(TRACK_WIDTH_AID, aid);
    LPARAM position = host::SimHost::pack_position(pen_x, PEN_Y);
    for (auto _ : state) {
        if (literal)
            reference::pick_colors(color_table, pen_x, PEN_Y, 0, 5, percent, aid);
        else
            benchmark::DoNotOptimize(pick_colors(&h.fp, &h, MOUSE_FLAG_LBUTTON, position));
        benchmark::ClobberMemory();
    }
}

void register_all() {
    struct Patch {
        const char* name;
        int x;
    } patches[] = {{"real_patch", REAL_X}, {"unrelated_37", UNRELATED_X}};
    struct Widths {
        const char* name;
        int percent, aid;
    } widths[] = {{"default_16_64", 16, 64}, {"largest_50_128", 50, 128}};
    for (const Widths& w : widths)
        for (const Patch& p : patches)
            for (int literal = 1; literal >= 0; --literal) {
                std::string name = std::string("pen5/") + w.name + "/" + p.name + (literal ? "/literal" : "/ours");
                benchmark::RegisterBenchmark(name.c_str(), run, literal == 1, p.x, w.percent, w.aid)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
