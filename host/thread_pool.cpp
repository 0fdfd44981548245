#include "host/thread_pool.h"

namespace host {

namespace {
// The pool whose job this thread is running, if any.
thread_local const ThreadPool* running_in = nullptr;
// How often a thread looks for work before it sleeps, giving way to other
// threads between looks: on a busy machine a spinning thread would hold up
// the very threads it waits for.
const int kLooks = 200;
inline void give_way() { std::this_thread::yield(); }
}  // namespace

int machine_threads() {
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? (int)n : 1;
}

void band_rows(int rows, int id, int count, int* from, int* to) {
    *from = (int)((long long)rows * id / count);
    *to = (int)((long long)rows * (id + 1) / count);
}

ThreadPool::ThreadPool(int threads) {
    for (int id = 1; id < threads; ++id) workers_.emplace_back([this, id] { work(id); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::work(int id) {
    running_in = this;
    unsigned long seen = 0;
    for (;;) {
        for (int i = 0; i < kLooks && generation_.load(std::memory_order_acquire) == seen && !stopping_; ++i)
            give_way();
        if (generation_.load(std::memory_order_acquire) == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleeping_;
            start_.wait(lock, [&] { return stopping_ || generation_.load(std::memory_order_acquire) != seen; });
            --sleeping_;
        }
        if (stopping_) return;
        seen = generation_.load(std::memory_order_acquire);
        (*job_)(id, size());
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (caller_waiting_) finished_.notify_one();
        }
    }
}

void ThreadPool::run(const std::function<void(int, int)>& job) {
    if (running_in == this || workers_.empty()) {
        job(0, 1);
        return;
    }
    std::lock_guard<std::mutex> one_job(run_mutex_);
    job_ = &job;
    running_.store((int)workers_.size(), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sleeping_) start_.notify_all();
    }
    running_in = this;
    job(0, size());
    running_in = nullptr;
    for (int i = 0; i < kLooks && running_.load(std::memory_order_acquire) != 0; ++i) give_way();
    if (running_.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        caller_waiting_ = true;
        finished_.wait(lock, [&] { return running_.load(std::memory_order_acquire) == 0; });
        caller_waiting_ = false;
    }
}

void ThreadPool::for_bands(int rows, const std::function<void(int, int)>& band) {
    run([&](int id, int count) {
        int from, to;
        band_rows(rows, id, count, &from, &to);
        if (from < to) band(from, to);
    });
}

}  // namespace host
