// One thread that runs everything the page asks of the filter, one job at a
// time, as the editor's user-interface thread would. A job that meets a
// question of the filter (a file dialog, a Yes/No box) waits on that thread
// while the page shows the question; the page's answer resumes it.
#ifndef PELSKARI_TOOLS_STUDIO_MODULE_THREAD_H
#define PELSKARI_TOOLS_STUDIO_MODULE_THREAD_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace studio {

class ModuleThread {
public:
    ModuleThread();
    ~ModuleThread();

    // Runs job there; returns {"done": true}, {"error": text} when it threw,
    // {"question": q} while it waits for an answer, or {"busy": q} when an
    // earlier job is still waiting for one.
    nlohmann::json run(std::function<void()> job);
    // Resumes the waiting job with answer; returns as run does.
    nlohmann::json answer(const nlohmann::json& answer);
    // Called from inside a job: shows question to the page and waits.
    nlohmann::json ask(const nlohmann::json& question);
    // Ends a job that is waiting, answering it with a cancel, and the thread.
    void shut_down();

private:
    enum class State { idle, running, asking, finished, closing };
    nlohmann::json wait_for_outcome(std::unique_lock<std::mutex>& lock);
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::idle;
    bool job_pending_ = false;
    std::function<void()> job_;
    nlohmann::json question_, answer_;
    std::string error_;
    std::thread thread_;
};

}  // namespace studio

#endif
