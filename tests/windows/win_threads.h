// The Windows test host's worker threads: one job at a time runs on every
// thread at once, the host's own thread included, as the editor's
// exec_multi_thread_func runs a filter's function.
#ifndef PELSKARI_TESTS_WINDOWS_WIN_THREADS_H
#define PELSKARI_TESTS_WINDOWS_WIN_THREADS_H

#include <vector>

#include "core/host_types.h"

namespace winhost {

// The machine's processors (at least 1).
int machine_threads();

class WinThreads {
public:
    explicit WinThreads(int threads);  // less than 1 counts as 1
    ~WinThreads();
    WinThreads(const WinThreads&) = delete;
    WinThreads& operator=(const WinThreads&) = delete;

    int size() const { return (int)workers_.size() + 1; }
    // func(thread_id, thread_num, p1, p2) on each thread; returns when all have returned.
    void run(MULTI_THREAD_FUNC func, void* p1, void* p2);

private:
    struct Worker {
        WinThreads* pool;
        int id;
        HANDLE thread;
    };
    static DWORD WINAPI work(void* worker);

    std::vector<Worker*> workers_;
    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE start_, finished_;
    MULTI_THREAD_FUNC func_ = nullptr;
    void *p1_ = nullptr, *p2_ = nullptr;
    unsigned long generation_ = 0;
    int running_ = 0;
    bool stopping_ = false;
    bool busy_ = false;  // a job is running
};

}  // namespace winhost

#endif
