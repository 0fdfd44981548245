// Reading or writing a stream on a thread of its own, so that frames go on
// being converted and processed meanwhile. An interruption reaches the job:
// whoever waits for it passes the signal on, which breaks a blocked read or
// write on the job's thread as it would on the main one.
#ifndef PELSKARI_TOOLS_IO_JOB_H
#define PELSKARI_TOOLS_IO_JOB_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace cli {

class IoJob {
public:
    IoJob() = default;
    ~IoJob();  // waits for a job still running; what it threw is dropped
    IoJob(const IoJob&) = delete;
    IoJob& operator=(const IoJob&) = delete;

    // Starts the job; the one before must have been waited for.
    void start(std::function<void()> job);
    bool started() const { return thread_.joinable(); }
    // Waits for the job and rethrows what it threw.
    void wait();

private:
    void join();
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_signal_;
    bool done_ = true;
    std::exception_ptr error_;
};

}  // namespace cli

#endif
