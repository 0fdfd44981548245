// The parts of the help made from the filter itself: the settings with the
// defaults and ranges of its registration record, the track bars and check
// boxes by index and name, the pens from the pen table, the largest frame.
#ifndef PELSKARI_TOOLS_HELP_SECTIONS_H
#define PELSKARI_TOOLS_HELP_SECTIONS_H

#include <string>

namespace cli {

std::string settings_help();
std::string pens_help();
std::string frame_limit_help();

}  // namespace cli

#endif
