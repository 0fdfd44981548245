// The values the command line's options take: whole numbers, lists split by
// a separator, file names. Each fails with a usage error naming the option.
#ifndef PELSKARI_TOOLS_OPTION_VALUES_H
#define PELSKARI_TOOLS_OPTION_VALUES_H

#include <string>
#include <vector>

namespace cli {

// A whole number of at most nine digits with an optional sign; false for
// anything else.
bool parse_int(const std::string& text, int* value);
int int_value(const std::string& option, const std::string& text);
std::vector<std::string> split(const std::string& text, char by);
// An empty file name would read as "not given": refused, not ignored.
std::string file_name_value(const std::string& option, const std::string& value);

}  // namespace cli

#endif
