#include "frontend/stopping.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "frontend/errors.h"

namespace frontend {

volatile sig_atomic_t interrupted = 0;

namespace {

// Guards what the signal thread acts on.
std::mutex state_lock;
int committed = 0;  // OutputsCommitted alive
std::vector<std::string> temporary_files;

// The handler only passes the signal on, through a pipe, to a thread that
// may take locks; so no thread's signal mask changes, and programs started
// from this one get the signals as usual.
volatile sig_atomic_t signal_pipe = -1;

std::atomic<bool> line_open{false};

void pass_signal_on(int sig) {
    int saved = errno;
    unsigned char byte = (unsigned char)sig;
    ssize_t ignored = write(signal_pipe, &byte, 1);
    (void)ignored;
    errno = saved;
}

// Whether the signal thread has started and waits for its first signal.
std::mutex started_lock;
std::condition_variable started_changed;
bool watching = false;

void watch_signals(int from) {
    {
        std::lock_guard<std::mutex> guard(started_lock);
        watching = true;
    }
    started_changed.notify_all();
    for (;;) {
        unsigned char byte;
        ssize_t got = read(from, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return;
        int sig = byte;
        std::lock_guard<std::mutex> guard(state_lock);
        interrupted = sig;
        if (committed) continue;
        for (const std::string& name : temporary_files) unlink(name.c_str());
        static const char kMessage[] = "\npelskari: interrupted\n";
        int skip = line_open ? 0 : 1;  // the line end that closes a progress line
        ssize_t ignored = write(2, kMessage + skip, sizeof kMessage - 1 - skip);
        (void)ignored;
        _exit(128 + sig);
    }
}

}  // namespace

void catch_interruptions() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;  // no stopping at once; the signals keep their default
    signal_pipe = fds[1];
    std::thread(watch_signals, fds[0]).detach();
    // The thread is under way before this one goes on: a process forked
    // while a new thread still sets itself up (render's workers) could
    // inherit a lock of the memory allocator held for ever.
    {
        std::unique_lock<std::mutex> guard(started_lock);
        started_changed.wait(guard, [] { return watching; });
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = pass_signal_on;
    sa.sa_flags = SA_RESTART;  // reads and writes go on until the watching thread ends the program
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
    // A closed pipe shows up as a failed write with its own message.
    signal(SIGPIPE, SIG_IGN);
}

void note_open_line(bool open) { line_open = open; }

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

}  // namespace frontend
