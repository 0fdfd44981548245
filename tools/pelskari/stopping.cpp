#include "tools/pelskari/stopping.h"

#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "tools/pelskari/cli_error.h"

namespace cli {

volatile sig_atomic_t interrupted = 0;

namespace {

// Guards what the signal thread acts on.
std::mutex state_lock;
int committed = 0;  // OutputsCommitted alive
std::vector<std::string> temporary_files;

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    return set;
}

// Waits for a stop signal; in an ordinary thread, so it may take locks.
void watch_signals(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        std::lock_guard<std::mutex> guard(state_lock);
        interrupted = sig;
        if (committed) continue;
        for (const std::string& name : temporary_files) unlink(name.c_str());
        static const char kMessage[] = "pelskari: interrupted\n";
        ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
        (void)ignored;
        _exit(128 + sig);
    }
}

}  // namespace

void catch_interruptions() {
    // Held in this thread and so in every thread started from it; only the
    // watching thread takes them.
    sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch_signals, set).detach();
    // A closed pipe shows up as a failed write with its own message.
    signal(SIGPIPE, SIG_IGN);
}

void stop_if_interrupted() {
    if (interrupted) throw Error("interrupted", 128 + interrupted);
}

void add_temporary_file(const std::string& path) {
    std::lock_guard<std::mutex> guard(state_lock);
    temporary_files.push_back(path);
}

void remove_temporary_file(const std::string& path) {
    std::lock_guard<std::mutex> guard(state_lock);
    for (size_t i = 0; i < temporary_files.size(); ++i)
        if (temporary_files[i] == path) {
            temporary_files.erase(temporary_files.begin() + (long)i);
            return;
        }
}

OutputsCommitted::OutputsCommitted() {
    std::lock_guard<std::mutex> guard(state_lock);
    ++committed;
}

OutputsCommitted::~OutputsCommitted() {
    std::lock_guard<std::mutex> guard(state_lock);
    --committed;
}

}  // namespace cli
