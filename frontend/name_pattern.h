// Numbered picture sequences named like "frame%04d.png". The pattern is
// parsed here, never handed to printf: one %d or %0Nd, and %% for a percent
// sign.
#ifndef PELSKARI_FRONTEND_NAME_PATTERN_H
#define PELSKARI_FRONTEND_NAME_PATTERN_H

#include <string>

namespace frontend {

struct NamePattern {
    std::string prefix, suffix;
    int digits = 0;  // zero-padded to this many; 0 = no padding

    std::string name(long number) const;
};

// True when path holds a '%'; then *pattern is filled, or the pattern is
// refused with a message.
bool parse_name_pattern(const std::string& path, NamePattern* pattern);

// The first number of an existing sequence: the first of 0..4 that exists,
// as in other tools; -1 when none does.
long first_existing_number(const NamePattern& pattern);

// The smallest number after `after` whose picture exists in the pattern's
// folder, or -1: a sequence read up to `after` has a gap when there is one.
long next_existing_number(const NamePattern& pattern, long after);

}  // namespace frontend

#endif
