/*
 * Runs one job at a time on a fixed set of worker threads together with the caller. run stores the
 * function and its arguments under the lock, raises the generation number and wakes the workers,
 * then works as id 0 itself and waits until the running count is zero. A worker compares the
 * generation with the last one it saw, so it takes a job once however often it wakes.
 */
#include "tests/windows/win_threads.h"

namespace winhost {

int machine_threads() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}

WinThreads::WinThreads(int threads) {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&start_);
    InitializeConditionVariable(&finished_);
    // Ids start at 1 because run's caller is id 0: 4 threads make workers 1 to 3, and 1 or less
    // makes none.
    for (int id = 1; id < threads; ++id) {
        Worker* w = new Worker{this, id, nullptr};
        w->thread = CreateThread(nullptr, 0, work, w, 0, nullptr);
        if (!w->thread) {
            delete w;
            break;  // fewer threads then
        }
        workers_.push_back(w);
    }
}

WinThreads::~WinThreads() {
    EnterCriticalSection(&lock_);
    stopping_ = true;
    LeaveCriticalSection(&lock_);
    WakeAllConditionVariable(&start_);
    for (Worker* w : workers_) {
        WaitForSingleObject(w->thread, INFINITE);
        CloseHandle(w->thread);
        delete w;
    }
    // The lock goes last, since a stopping worker still has to leave it.
    DeleteCriticalSection(&lock_);
}

DWORD WINAPI WinThreads::work(void* arg) {
    Worker* w = (Worker*)arg;
    WinThreads* pool = w->pool;
    unsigned long seen = 0;
    for (;;) {
        EnterCriticalSection(&pool->lock_);
        while (!pool->stopping_ && pool->generation_ == seen) SleepConditionVariableCS(&pool->start_, &pool->lock_, INFINITE);
        if (pool->stopping_) {
            LeaveCriticalSection(&pool->lock_);
            return 0;
        }
        seen = pool->generation_;
        MULTI_THREAD_FUNC func = pool->func_;
        void *p1 = pool->p1_, *p2 = pool->p2_;
        LeaveCriticalSection(&pool->lock_);
        func(w->id, pool->size(), p1, p2);
        EnterCriticalSection(&pool->lock_);
        if (--pool->running_ == 0) WakeConditionVariable(&pool->finished_);
        LeaveCriticalSection(&pool->lock_);
    }
}

void WinThreads::run(MULTI_THREAD_FUNC func, void* p1, void* p2) {
    EnterCriticalSection(&lock_);
    // Using the workers here would overwrite func_ and running_ while the outer job still needs
    // them.
    if (busy_) {  // asked again from inside the job: on the asking thread alone
        LeaveCriticalSection(&lock_);
        func(0, 1, p1, p2);
        return;
    }
    busy_ = true;
    func_ = func;
    p1_ = p1;
    p2_ = p2;
    // Set before the lock is released, so an early finisher counts down from the full number.
    running_ = (int)workers_.size();
    ++generation_;
    LeaveCriticalSection(&lock_);
    WakeAllConditionVariable(&start_);
    func(0, size(), p1, p2);
    EnterCriticalSection(&lock_);
    while (running_ > 0) SleepConditionVariableCS(&finished_, &lock_, INFINITE);
    busy_ = false;
    LeaveCriticalSection(&lock_);
}

}  // namespace winhost
