/*
 * Passes jobs from calling threads to one worker and lets a job stop midway for an answer. One
 * mutex, one condition variable and state_ carry it all: run() goes from idle to running, ask()
 * and answer() swing between asking and running, loop() marks finished, and wait_for_outcome()
 * returns to idle. Different waits share the condition, so each change notifies all and each wait
 * tests state_ again.
 */
#include "tools/studio/module_thread.h"

#include <exception>

namespace studio {

using json = nlohmann::json;

ModuleThread::ModuleThread() : thread_([this] { loop(); }) {}

ModuleThread::~ModuleThread() { shut_down(); }

void ModuleThread::shut_down() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::closing) return;
        state_ = State::closing;
        answer_ = json::object();  // a waiting question is cancelled
    }
    changed_.notify_all();
    // The lock is released before joining because loop() needs it to record the job's end and
    // leave.
    if (thread_.joinable()) thread_.join();
}

void ModuleThread::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return job_pending_ || state_ == State::closing; });
        // A job handed over before closing still runs, as the thread ends only when none is
        // pending.
        if (!job_pending_) return;
        job_pending_ = false;
        std::function<void()> job = std::move(job_);
        // Unlocked while the job runs, since ask() locks the same mutex from inside it.
        lock.unlock();
        std::string error;
        try {
            job();
        } catch (const std::exception& e) {
            error = e.what();
        }
        lock.lock();
        error_ = error;
        // Closing must not be overwritten, or loop() would wait again and the join would never
        // return.
        if (state_ != State::closing) state_ = State::finished;
        changed_.notify_all();
    }
}

json ModuleThread::wait_for_outcome(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] {
        return state_ == State::asking || state_ == State::finished || state_ == State::closing;
    });
    if (state_ == State::asking) return {{"question", question_}};
    if (state_ == State::closing) return {{"error", "the studio is closing"}};
    state_ = State::idle;
    changed_.notify_all();
    if (!error_.empty()) return {{"error", error_}};
    return {{"done", true}};
}

json ModuleThread::run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        return state_ == State::idle || state_ == State::asking || state_ == State::closing;
    });
    if (state_ == State::asking) return {{"busy", question_}};
    if (state_ == State::closing) return {{"error", "the studio is closing"}};
    state_ = State::running;
    job_ = std::move(job);
    job_pending_ = true;
    changed_.notify_all();
    return wait_for_outcome(lock);
}

json ModuleThread::answer(const json& answer) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ != State::asking) return {{"error", "no question is open"}};
    answer_ = answer;
    // Leaving asking first keeps wait_for_outcome() from returning the question just answered.
    state_ = State::running;
    changed_.notify_all();
    return wait_for_outcome(lock);
}

json ModuleThread::ask(const json& question) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::closing) return json::object();
    question_ = question;
    state_ = State::asking;
    changed_.notify_all();
    changed_.wait(lock, [this] { return state_ == State::running || state_ == State::closing; });
    return answer_;
}

}  // namespace studio
