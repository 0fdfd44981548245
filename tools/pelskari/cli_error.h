// Errors of the command line: one line for the user and an exit code.
#ifndef PELSKARI_TOOLS_CLI_ERROR_H
#define PELSKARI_TOOLS_CLI_ERROR_H

#include <stdexcept>
#include <string>

#include "tools/pelskari/stopping.h"

namespace cli {

enum exit_code { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_CLOSED_PIPE = 128 + SIGPIPE };

struct Error : std::runtime_error {
    int code;
    explicit Error(const std::string& message, int exit_code = EXIT_FAILED)
        : std::runtime_error(message), code(exit_code) {}
};

[[noreturn]] void fail(const std::string& message);
[[noreturn]] void usage_error(const std::string& message);
// The text of errno, for messages about files.
std::string system_error_text();

}  // namespace cli

#endif
