// Errors of the programs over the filter (the command line, the studio): one
// line for the user and an exit code.
#ifndef PELSKARI_FRONTEND_ERRORS_H
#define PELSKARI_FRONTEND_ERRORS_H

#include <stdexcept>
#include <string>

#include "frontend/stopping.h"

namespace frontend {

enum exit_code { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_CLOSED_PIPE = 128 + SIGPIPE };

struct Error : std::runtime_error {
    int code;
    std::string text;  // the message whole, even with a NUL inside
    explicit Error(const std::string& message, int exit_code = EXIT_FAILED)
        : std::runtime_error(message), code(exit_code), text(message) {}
};

// Between the lines of a message of several lines (the filter's words and
// their English). A line end anywhere else is part of a name or of a file's
// bytes, and shows escaped as \n. No name can hold it: it starts with a NUL.
extern const std::string kMessageLineBreak;

[[noreturn]] void fail(const std::string& message);
[[noreturn]] void usage_error(const std::string& message);
// Each line of message (parts between kMessageLineBreak) on standard error as
// "pelskari: LINE", control bytes shown escaped (\r, \n, \x00) so that no
// byte of a name or from a file can hide or rewrite what the line says, nor
// start a line of its own; an empty message prints nothing.
void print_message(const std::string& message);
// The same as a warning: the program goes on.
void warn(const std::string& message);
// The text of errno, for messages about files.
std::string system_error_text();

}  // namespace frontend

#endif
