/*
 * Splits a numbered picture name such as shot%03d.png into prefix, digit count and suffix, and
 * builds the name of each picture from them. parse_name_pattern fills the NamePattern that the
 * other two functions work from.
 */
#include "tools/pelskari/name_pattern.h"

#include "tools/pelskari/cli_error.h"
#include "tools/pelskari/files.h"

namespace cli {

std::string NamePattern::name(long number) const {
    std::string n = std::to_string(number);
    // Pads up to digits and cuts nothing off: with digits 3, 7 becomes 007 and 1234 stays as it
    // is.
    if ((int)n.size() < digits) n.insert(0, digits - n.size(), '0');
    return prefix + n + suffix;
}

bool parse_name_pattern(const std::string& path, NamePattern* pattern) {
    if (path.find('%') == std::string::npos) return false;
    NamePattern p;
    bool have_number = false;
    std::string* part = &p.prefix;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            part->push_back(path[i]);
            continue;
        }
        if (i + 1 < path.size() && path[i + 1] == '%') {
            part->push_back('%');
            ++i;
            continue;
        }
        size_t j = i + 1;
        int digits = 0;
        if (j < path.size() && path[j] == '0') {
            ++j;
            if (j < path.size() && path[j] >= '1' && path[j] <= '9') digits = path[j++] - '0';
            else j = path.size();  // "%0" alone
        }
        // A second number, a % at the end and %0d, whose j was set past the end, are all refused
        // here.
        if (have_number || j >= path.size() || path[j] != 'd')
            fail("bad picture sequence name " + path + ": use one %d or %0Nd (N up to 9), and %% for a percent sign");
        have_number = true;
        p.digits = digits;
        part = &p.suffix;
        i = j;
    }
    // Reached when the name holds %% alone: 100%%.png is refused, not taken as a plain name.
    if (!have_number) fail("bad picture sequence name " + path + ": a name with % numbers its pictures with %d or %0Nd");
    *pattern = p;
    return true;
}

long first_existing_number(const NamePattern& pattern) {
    for (long n = 0; n <= 4; ++n)
        if (path_exists(pattern.name(n))) return n;
    return -1;
}

}  // namespace cli
