#include "core/bands.h"

#include "core/state.h"

void use_host_threads(FILTER* fp) { core_state.band_host = fp; }

int band_count(int rows) { return rows > 0 ? (rows + BAND_ROWS - 1) / BAND_ROWS : 0; }

void band_rows(int rows, int k, int* from, int* to) {
    *from = k * BAND_ROWS;
    *to = *from + BAND_ROWS < rows ? *from + BAND_ROWS : rows;
}

struct band_job {
    band_work work;
    void* arg;
    int rows, bands;
    long next;  // the next band nobody has taken
};

// Takes bands until none is left.
static void take_bands(band_job* job) {
    for (;;) {
        long k = __atomic_fetch_add(&job->next, 1L, __ATOMIC_RELAXED);
        if (k >= job->bands) return;
        int from, to;
        band_rows(job->rows, (int)k, &from, &to);
        job->work(from, to, job->arg);
    }
}

static void HOST_CALL host_thread(int, int, void* param1, void*) { take_bands((band_job*)param1); }

// Whether a stage over `rows` rows of the frame being processed is worth the
// host's threads: it must have bands for two, and pixels enough that the
// threads have more to do than the host spends waking them and waiting for
// them. Below HOST_THREADS_MIN_PIXELS a stage takes a fraction of a
// millisecond on one thread, about what a hand-over costs on a busy machine.
static int worth_host_threads(int bands, int rows) {
    return bands > 1 && (long long)rows * core_state.frame_w >= HOST_THREADS_MIN_PIXELS;
}

void run_in_bands(int rows, band_work work, void* arg) {
    band_job job = {work, arg, rows, band_count(rows), 0};
    FILTER* fp = core_state.band_host;
    // the host returns when each of its threads has returned
    if (worth_host_threads(job.bands, rows) && fp && fp->exfunc && fp->exfunc->exec_multi_thread_func)
        fp->exfunc->exec_multi_thread_func(host_thread, &job, 0);
    take_bands(&job);  // whatever the host's threads left, if anything
}
