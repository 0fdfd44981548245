/*
 * Runs one job at a time; error_ is set on the job's thread and touched elsewhere only after a
 * join, so it needs no lock.
 */
#include "frontend/io_job.h"

namespace frontend {

IoJob::~IoJob() {
    if (thread_.joinable()) thread_.join();
}

void IoJob::start(std::function<void()> job) {
    if (thread_.joinable()) thread_.join();
    error_ = nullptr;
    thread_ = std::thread([this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            error_ = std::current_exception();
        }
    });
}

void IoJob::wait() {
    if (thread_.joinable()) thread_.join();
    if (error_) {
        std::exception_ptr error = error_;
        // Cleared before the throw, so that a second wait() does not report the same error again.
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

}  // namespace frontend
