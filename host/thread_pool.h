// The host's worker threads: one job at a time, called once for every thread
// id, as the editor's exec_multi_thread_func does for a filter.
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

// The fewest rows for_bands hands a thread: four of the filter's bands of 16
// rows. A conversion of fewer rows takes less time than waking a thread for
// them and waiting for it.
constexpr int kMinBandRows = 64;

class ThreadPool {
public:
    // `threads` in all, the calling thread included; less than 1 counts as 1.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return (int)workers_.size() + 1; }

    // Calls job(thread_id, thread_num) once for each id 0..size()-1, id 0 on
    // the caller's thread, and returns when every call has returned. The ids
    // go to the threads as they come: workers are woken only while ids are
    // left, and the caller takes the ids no worker has come for yet, so a job
    // never waits for a thread that is still asleep. Callers on other threads
    // wait their turn; a call from inside a job runs it on that thread alone,
    // as job(0, 1).
    void run(const std::function<void(int, int)>& job);

    // Rows 0..rows-1 in contiguous bands in order, one per thread id, on no
    // more threads than there are kMinBandRows rows (so never more than there
    // are bands of 16 rows): band(from, to) with to exclusive; the empty ones
    // are skipped.
    void for_bands(int rows, const std::function<void(int, int)>& band);

    // The distinct threads that ran a call of the last job (for tests).
    int threads_in_last_job() const { return last_job_threads_; }

private:
    void run_ids(const std::function<void(int, int)>& job, int count);
    void work();

    std::vector<std::thread> workers_;
    std::mutex run_mutex_;  // one job at a time
    // The job on offer, guarded by mutex_; workers sleep on start_ until one
    // is offered that they have not seen.
    std::mutex mutex_;
    std::condition_variable start_, finished_;
    const std::function<void(int, int)>* job_ = nullptr;
    int count_ = 0;                  // its ids
    unsigned long generation_ = 0;   // one more for every job
    std::atomic<int> next_id_{0};    // the next id nobody has taken
    int running_ = 0;                // workers inside a call of the job
    int joined_ = 0;                 // workers that took an id of the job
    bool caller_waiting_ = false;    // the caller waits on finished_
    bool stopping_ = false;
    int last_job_threads_ = 0;
};

// Rows from..to of band `id` of `count` over `rows` rows.
void band_rows(int rows, int id, int count, int* from, int* to);

}  // namespace host

#endif
