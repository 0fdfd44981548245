// The memory `pelskari teach` takes for clicks on many different frames of a
// 1024 x 1024 clip, from a file and from a pipe: the peak resident size of
// the program, which should not grow with the frames clicked on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const int kSide = 1024, kFrames = 32;

// The clip, written once into a scratch folder.
const std::string& clip_path() {
    static const std::string path = [] {
        char dir[] = "/tmp/pelskari-bench-XXXXXX";
        if (!mkdtemp(dir)) abort();
        std::string p = std::string(dir) + "/clip.y4m";
        FILE* f = fopen(p.c_str(), "wb");
        if (!f) abort();
        fprintf(f, "YUV4MPEG2 W%d H%d F25:1 C420jpeg\n", kSide, kSide);
        std::vector<unsigned char> planes((size_t)kSide * kSide * 3 / 2);
        for (int k = 0; k < kFrames; ++k) {
            for (size_t i = 0; i < planes.size(); ++i) planes[i] = (unsigned char)(40 + 5 * k + (i % 61));
            fputs("FRAME\n", f);
            fwrite(planes.data(), 1, planes.size(), f);
        }
        fclose(f);
        static std::string folder = dir;
        atexit([] { (void)!system(("rm -rf '" + folder + "'").c_str()); });
        return p;
    }();
    return path;
}

// Peak resident size in KiB of one teach run.
long teach_peak_kib(int clicks, bool from_pipe) {
    std::string dir = clip_path().substr(0, clip_path().rfind('/'));
    std::vector<std::string> args = {PELSKARI_CLI, "teach", from_pipe ? "-" : "clip.y4m", "--save", "t.kari"};
    for (int c = 0; c < clicks; ++c) {
        int frame = (int)((long)c * (kFrames - 1) / (clicks > 1 ? clicks - 1 : 1));
        args.push_back("--click");
        args.push_back(std::to_string(10 + 7 * c) + "," + std::to_string(20 + 5 * c) + "," + std::to_string(frame));
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (from_pipe) {
            int in = open("clip.y4m", O_RDONLY);
            int p[2];
            if (pipe(p) != 0) _exit(127);
            if (fork() == 0) {  // a feeder, so the input is a real pipe
                close(p[0]);
                char buffer[1 << 16];
                for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
                    if (write(p[1], buffer, n) != n) break;
                _exit(0);
            }
            close(p[1]);
            dup2(p[0], 0);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(PELSKARI_CLI, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

void BM_TeachPeakMemory(benchmark::State& state) {
    int clicks = (int)state.range(0);
    bool from_pipe = state.range(1) != 0;
    long peak = 0;
    for (auto _ : state) peak = teach_peak_kib(clicks, from_pipe);
    if (peak < 0) state.SkipWithError("teach failed");
    state.counters["peak_MiB"] = peak / 1024.0;
    state.SetLabel(from_pipe ? "from a pipe" : "from a file");
}
BENCHMARK(BM_TeachPeakMemory)
    ->ArgsProduct({{1, 8, 32}, {0, 1}})
    ->ArgNames({"clicks", "pipe"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
