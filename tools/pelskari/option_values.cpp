/*
 * Turns option text into numbers, parts and file names. int_value wraps parse_int, so a caller can
 * test for a number itself or have the usage error raised for it.
 */
#include "tools/pelskari/option_values.h"

#include "frontend/errors.h"

namespace cli {

using frontend::usage_error;

bool parse_int(const std::string& text, int* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Nine digits reach 999999999 at most, which fits a 32-bit int, so the sum below cannot
    // overflow. A sign alone is refused too.
    if (i == text.size() || text.size() - i > 9) return false;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

int int_value(const std::string& option, const std::string& text) {
    int v;
    if (!parse_int(text, &v)) usage_error(option + ": '" + text + "' is not a whole number");
    return v;
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(by, start);
        // Empty parts are kept: "a,,b" split at commas gives three parts, and an empty text gives
        // one empty part.
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string file_name_value(const std::string& option, const std::string& value) {
    if (value.empty()) usage_error(option + " needs a file name, not an empty one");
    return value;
}

}  // namespace cli
