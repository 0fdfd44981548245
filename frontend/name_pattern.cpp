/*
 * Splits a picture name with one number field into the text before it, the text after it and a
 * padding width, and joins these parts again around a given number. parse_name_pattern fills the
 * NamePattern that the two searches work from. first_existing_number tries a few built names in
 * turn, while next_existing_number lists the folder and accepts an entry only if its number builds
 * the same name again.
 */
#include "frontend/name_pattern.h"

#include <dirent.h>

#include <algorithm>

#include "frontend/errors.h"
#include "frontend/files.h"

namespace frontend {

std::string NamePattern::name(long number) const {
    std::string n = std::to_string(number);
    // Padding only widens: with digits 4, 7 becomes 0007 and 12345 stays as it is.
    if ((int)n.size() < digits) n.insert(0, digits - n.size(), '0');
    return prefix + n + suffix;
}

bool parse_name_pattern(const std::string& path, NamePattern* pattern) {
    if (path.find('%') == std::string::npos) return false;
    NamePattern p;
    bool have_number = false;
    // Literal characters go to the prefix until the number field is met, then to the suffix.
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
            // With no digit 1 to 9 after the zero, as in "%0d", j moves to the end so that the
            // check below refuses the name.
            if (j < path.size() && path[j] >= '1' && path[j] <= '9') digits = path[j++] - '0';
            else j = path.size();  // "%0" alone
        }
        if (have_number || j >= path.size() || path[j] != 'd')
            usage_error("bad picture sequence name " + path +
                        ": use one %d or %0Nd (N up to 9), and %% for a percent sign");
        have_number = true;
        p.digits = digits;
        part = &p.suffix;
        // i stays on the 'd'; the loop's own step passes it.
        i = j;
    }
    if (!have_number)
        usage_error("bad picture sequence name " + path + ": a name with % numbers its pictures with %d or %0Nd");
    *pattern = p;
    return true;
}

long first_existing_number(const NamePattern& pattern) {
    for (long n = 0; n <= 4; ++n)
        if (path_exists(pattern.name(n))) return n;
    return -1;
}


long next_existing_number(const NamePattern& pattern, long after) {
    // The number sits in the last element of the name; a folder numbered
    // instead (f%d/x.png) is not looked through.
    if (pattern.suffix.find('/') != std::string::npos) return -1;
    size_t slash = pattern.prefix.rfind('/');
    std::string folder = slash == std::string::npos ? "." : pattern.prefix.substr(0, slash + 1);
    std::string head = slash == std::string::npos ? pattern.prefix : pattern.prefix.substr(slash + 1);
    const std::string& tail = pattern.suffix;
    const size_t kLongestNumber = 18;  // fits a long
    DIR* d = opendir(folder.c_str());
    if (!d) return -1;
    long found = -1;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The strict size test leaves at least one character between head and tail, so the two
        // cannot overlap and stol never gets an empty string.
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
        if (digits.size() > kLongestNumber ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        long n = std::stol(digits);
        NamePattern in_folder = pattern;
        in_folder.prefix = head;
        // Building the name again drops other paddings: under %04d a file numbered 7 without zeros
        // would have to be 0007. Entries come in no set order, so the smallest match is kept.
        if (n > after && in_folder.name(n) == name && (found < 0 || n < found)) found = n;
    }
    closedir(d);
    return found;
}

}  // namespace frontend
