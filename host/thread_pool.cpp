#include "host/thread_pool.h"

#include <algorithm>

namespace host {

namespace {
// The pool whose job this thread is running, if any.
thread_local const ThreadPool* running_in = nullptr;
}  // namespace

int machine_threads() {
    // asked once: the C++ library reads it from the system on every call
    static const int cores = [] {
        unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? (int)n : 1;
    }();
    return cores;
}

void band_rows(int rows, int id, int count, int* from, int* to) {
    *from = (int)((long long)rows * id / count);
    *to = (int)((long long)rows * (id + 1) / count);
}

ThreadPool::ThreadPool(int threads) {
    for (int id = 1; id < threads; ++id) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Each thread that takes an id wakes up to two more while ids are left, so a
// large job has every thread within a few wake-ups and a small one, done
// before the first comes, wakes no more.
static void wake_for_ids_left(std::condition_variable& start, int taken, int count) {
    int left = count - 1 - taken;
    if (left > 0) start.notify_one();
    if (left > 1) start.notify_one();
}

void ThreadPool::work() {
    running_in = this;
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(int, int)>* job;
        int id, count;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || (job_ && generation_ != seen); });
            if (stopping_) return;
            seen = generation_;
            count = count_;
            id = next_id_.fetch_add(1, std::memory_order_relaxed);
            if (id >= count) continue;  // the others took them all
            job = job_;
            ++running_;
            ++joined_;
        }
        wake_for_ids_left(start_, id, count);
        (*job)(id, count);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0 && caller_waiting_) finished_.notify_one();
    }
}

void ThreadPool::run_ids(const std::function<void(int, int)>& job, int count) {
    if (running_in == this || workers_.empty() || count <= 1) {
        if (running_in == this) count = 1;
        for (int id = 0; id < count; ++id) job(id, count);
        last_job_threads_ = 1;
        return;
    }
    std::lock_guard<std::mutex> one_job(run_mutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        count_ = count;
        next_id_.store(1, std::memory_order_relaxed);  // id 0 is the caller's
        joined_ = 0;
        ++generation_;
    }
    wake_for_ids_left(start_, 0, count);
    running_in = this;
    job(0, count);
    // the ids no worker has come for
    for (int id; (id = next_id_.fetch_add(1, std::memory_order_relaxed)) < count;) job(id, count);
    running_in = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    caller_waiting_ = true;
    finished_.wait(lock, [&] { return running_ == 0; });
    caller_waiting_ = false;
    job_ = nullptr;  // a worker woken late finds nothing
    last_job_threads_ = 1 + joined_;
}

void ThreadPool::run(const std::function<void(int, int)>& job) { run_ids(job, size()); }

void ThreadPool::for_bands(int rows, const std::function<void(int, int)>& band) {
    int count = std::max(1, std::min(size(), rows / kMinBandRows));
    run_ids(
        [&](int id, int n) {
            int from, to;
            band_rows(rows, id, n, &from, &to);
            if (from < to) band(from, to);
        },
        count);
}

}  // namespace host
