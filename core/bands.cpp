#include "core/bands.h"

#include "core/state.h"

void use_host_threads(FILTER* fp) { core_state.band_host = fp; }

void band_rows(int rows, int k, int n, int* from, int* to) {
    *from = (int)((long long)rows * k / n);
    *to = (int)((long long)rows * (k + 1) / n);
}

struct band_job {
    band_work work;
    void* arg;
    int rows;
    long bands;      // the host's thread count, as the bands saw it
    long rows_done;  // summed by the bands
};

static void HOST_CALL run_band(int thread_id, int thread_num, void* param1, void*) {
    band_job* job = (band_job*)param1;
    if (thread_num < 1 || thread_id < 0 || thread_id >= thread_num) return;
    int from, to;
    band_rows(job->rows, thread_id, thread_num, &from, &to);
    if (from < to) job->work(from, to, job->arg);
    __atomic_store_n(&job->bands, (long)thread_num, __ATOMIC_RELAXED);
    __atomic_fetch_add(&job->rows_done, (long)(to - from), __ATOMIC_RELAXED);
}

int run_in_bands(int rows, band_work work, void* arg) {
    if (rows <= 0) return 1;
    FILTER* fp = core_state.band_host;
    if (fp && fp->exfunc && fp->exfunc->exec_multi_thread_func) {
        band_job job = {work, arg, rows, 0, 0};
        // the host returns when every thread's band is done
        if (fp->exfunc->exec_multi_thread_func(run_band, &job, 0) && __atomic_load_n(&job.rows_done, __ATOMIC_ACQUIRE))
            return (int)__atomic_load_n(&job.bands, __ATOMIC_RELAXED);
    }
    work(0, rows, arg);  // a host without threads, or one that ran none of the bands
    return 1;
}
