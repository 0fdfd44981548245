/*
 * Failures leave as thrown Error objects carrying their exit code, while messages to be printed
 * are cut at the NUL-led separator and escaped piece by piece on their way to standard error.
 */
#include "frontend/errors.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace frontend {

// The length is given because a plain C string would stop at the leading NUL; an empty separator
// would keep print_message from ever advancing.
const std::string kMessageLineBreak("\0\n", 2);

void fail(const std::string& message) { throw Error(message); }
void usage_error(const std::string& message) { throw Error(message, EXIT_USAGE); }

static std::string escaped(const std::string& line) {
    std::string out;
    // Unsigned, so the bytes of UTF-8 text (0x80 and up) pass the first test unescaped.
    for (unsigned char c : line) {
        if (c >= 0x20 && c != 0x7f) {
            out.push_back((char)c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

void print_message(const std::string& message) {
    for (size_t start = 0; start < message.size();) {
        size_t end = message.find(kMessageLineBreak, start);
        if (end == std::string::npos) end = message.size();
        fprintf(stderr, "pelskari: %s\n", escaped(message.substr(start, end - start)).c_str());
        start = end + kMessageLineBreak.size();
    }
}

void warn(const std::string& message) { print_message("warning: " + message); }

std::string system_error_text() { return strerror(errno); }

}  // namespace frontend
