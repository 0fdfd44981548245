#include "tools/pelskari/io_job.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>

#include "tools/pelskari/cli_error.h"

namespace cli {

// How often a waiter looks for an interruption to pass on.
static const std::chrono::milliseconds kPoll(20);

IoJob::~IoJob() { join(); }

void IoJob::start(std::function<void()> job) {
    join();
    done_ = false;
    error_ = nullptr;
    thread_ = std::thread([this, job = std::move(job)] {
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = error;
        done_ = true;
        done_signal_.notify_all();
    });
}

void IoJob::join() {
    if (!thread_.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            // the signal came to another thread: this one's read or write goes on
            if (interrupted) pthread_kill(thread_.native_handle(), SIGINT);
            done_signal_.wait_for(lock, kPoll);
        }
    }
    thread_.join();
}

void IoJob::wait() {
    join();
    if (error_) {
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

}  // namespace cli
