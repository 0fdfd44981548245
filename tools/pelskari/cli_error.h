// Errors of the command line: one line for the user and an exit code.
#ifndef PELSKARI_TOOLS_CLI_ERROR_H
#define PELSKARI_TOOLS_CLI_ERROR_H

#include <signal.h>

#include <stdexcept>
#include <string>

namespace cli {

enum exit_code { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_INTERRUPTED = 130 };

struct Error : std::runtime_error {
    int code;
    explicit Error(const std::string& message, int exit_code = EXIT_FAILED)
        : std::runtime_error(message), code(exit_code) {}
};

[[noreturn]] void fail(const std::string& message);
[[noreturn]] void usage_error(const std::string& message);
// The text of errno, for messages about files.
std::string system_error_text();

// Set by SIGINT, SIGTERM and SIGHUP; long loops look at it between frames and
// failed reads and writes look at it to tell an interruption from an error.
extern volatile sig_atomic_t interrupted;
void catch_interruptions();
// Fails with "interrupted" when a signal came.
void stop_if_interrupted();

}  // namespace cli

#endif
