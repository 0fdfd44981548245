// The host's worker threads: one job at a time runs on every thread at once,
// as the editor's exec_multi_thread_func does for a filter.
#ifndef PELSKARI_HOST_THREAD_POOL_H
#define PELSKARI_HOST_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// The machine's cores (at least 1).
int machine_threads();

class ThreadPool {
public:
    // `threads` in all, the calling thread included; less than 1 counts as 1.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return (int)workers_.size() + 1; }

    // Calls job(thread_id, thread_num) once on each thread, id 0 on the
    // caller's, and returns when every call has returned. Callers on other
    // threads wait their turn; a call from inside a job runs it on that
    // thread alone, as job(0, 1).
    void run(const std::function<void(int, int)>& job);

    // Rows 0..rows-1 in one band per thread: band(from, to) with to exclusive;
    // bands are contiguous, in order, and the empty ones are skipped.
    void for_bands(int rows, const std::function<void(int, int)>& band);

private:
    void work(int id);

    std::vector<std::thread> workers_;
    std::mutex run_mutex_;  // one job at a time
    // A filter's stages come as short jobs one after another: the threads look
    // for the next job for a moment before they sleep, and the sleepers are
    // woken under mutex_.
    std::mutex mutex_;
    std::condition_variable start_, finished_;
    const std::function<void(int, int)>* job_ = nullptr;
    std::atomic<unsigned long> generation_{0};
    std::atomic<int> running_{0};  // workers still in the job
    int sleeping_ = 0;             // workers waiting on start_
    bool caller_waiting_ = false;  // the caller waiting on finished_
    std::atomic<bool> stopping_{false};
};

// Rows from..to of band `id` of `count` over `rows` rows.
void band_rows(int rows, int id, int count, int* from, int* to);

}  // namespace host

#endif
