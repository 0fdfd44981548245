#include "host/thread_pool.h"

namespace host {

namespace {
// The pool whose job this thread is running, if any.
thread_local const ThreadPool* running_in = nullptr;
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
        const std::function<void(int, int)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            job = job_;
        }
        (*job)(id, size());
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) finished_.notify_one();
    }
}

void ThreadPool::run(const std::function<void(int, int)>& job) {
    if (running_in == this || workers_.empty()) {
        job(0, 1);
        return;
    }
    std::lock_guard<std::mutex> one_job(run_mutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        running_ = (int)workers_.size();
        ++generation_;
    }
    start_.notify_all();
    running_in = this;
    job(0, size());
    running_in = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return running_ == 0; });
}

void ThreadPool::for_bands(int rows, const std::function<void(int, int)>& band) {
    run([&](int id, int count) {
        int from, to;
        band_rows(rows, id, count, &from, &to);
        if (from < to) band(from, to);
    });
}

}  // namespace host
