// One pen-5 pick message: the literal walk (every pen pixel's box on its own)
// against the module's picking, which marks the union of the boxes once.
// Patches: neighbouring pixels of nearly equal colour, and 37 unrelated colours;
// and the pick a user makes on a 1080p frame of soft background.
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

// 1920 x 1080 of the left half's kind: a soft gradient with a little noise.
host::Frame full_hd_frame() {
    std::mt19937 random(42);
    const int w = 1920, hgt = 1080;
    std::vector<PIXEL> pixels((size_t)w * hgt);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            auto noise = [&] { return (int)(random() % 5) - 2; };
            pixels[(size_t)w * y + x] = rgb(60 + x / 16 + noise(), 140 + y / 12 + noise(), 90 + noise());
        }
    return host::frame_from_rgb(w, hgt, pixels);
}

host::SimHost& bench_host(bool full_hd = false) {
    static std::unique_ptr<host::SimHost> hosts[2];
    std::unique_ptr<host::SimHost>& h = hosts[full_hd];
    if (!h) {
        h = std::make_unique<host::SimHost>();
        h->add_frame(full_hd ? full_hd_frame() : bench_frame());
        h->set_check(CHECK_PICK_MODE, 1);
        h->set_track(TRACK_PEN, 5);
        h->process();
    }
    return *h;
}

void run(benchmark::State& state, bool literal, int pen_x, int pen_y, int percent, int aid, bool full_hd) {
    host::SimHost& h = bench_host(full_hd);
    h.set_track(TRACK_COLOR_WIDTH, percent);
    h.set_track(TRACK_WIDTH_AID, aid);
    LPARAM position = host::SimHost::pack_position(pen_x, pen_y);
    for (auto _ : state) {
        if (literal)
            reference::pick_colors(color_table, pen_x, pen_y, 0, 5, percent, aid);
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
                benchmark::RegisterBenchmark(name.c_str(), run, literal == 1, p.x, PEN_Y, w.percent, w.aid, false)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    // The pick message alone, at the window's default widths, mid-frame.
    benchmark::RegisterBenchmark("pen5/default_16_64/1080p/ours", run, false, 960, 540, 16, 64, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
