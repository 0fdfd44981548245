#include "tools/pelskari/cli_error.h"

#include <errno.h>
#include <string.h>

namespace cli {

volatile sig_atomic_t interrupted = 0;

void fail(const std::string& message) { throw Error(message); }
void usage_error(const std::string& message) { throw Error(message, EXIT_USAGE); }

std::string system_error_text() { return strerror(errno); }

static void on_signal(int) { interrupted = 1; }

void catch_interruptions() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;  // no SA_RESTART: a blocked read or write returns
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A closed pipe shows up as a failed write with its own message.
    signal(SIGPIPE, SIG_IGN);
}

void stop_if_interrupted() {
    if (interrupted) throw Error("interrupted", EXIT_INTERRUPTED);
}

}  // namespace cli
