// Reading or writing a stream on a thread of its own, so that frames go on
// being converted and processed meanwhile. A stop signal needs nothing from
// it: the signal thread ends the program whatever this thread is doing.
#ifndef PELSKARI_FRONTEND_IO_JOB_H
#define PELSKARI_FRONTEND_IO_JOB_H

#include <exception>
#include <functional>
#include <thread>

namespace frontend {

class IoJob {
public:
    IoJob() = default;
    ~IoJob();  // waits for a job still running; what it threw is dropped
    IoJob(const IoJob&) = delete;
    IoJob& operator=(const IoJob&) = delete;

    // Starts the job, after waiting for the one before (whose error is dropped).
    void start(std::function<void()> job);
    bool started() const { return thread_.joinable(); }
    // Waits for the job and rethrows what it threw.
    void wait();

private:
    std::thread thread_;
    std::exception_ptr error_;
};

}  // namespace frontend

#endif
