// The parts of the help made from the filter itself: the settings with the
// defaults and ranges of its registration record, the track bars and check
// boxes by index and name, the pens from the pen table, the largest frame;
// and the command line's other options from their rows.
#ifndef PELSKARI_TOOLS_HELP_SECTIONS_H
#define PELSKARI_TOOLS_HELP_SECTIONS_H

#include <string>

#include "tools/pelskari/command_options.h"

namespace cli {

std::string settings_help();
std::string pens_help();
std::string frame_limit_help();
// How samples become the filter's and back: the one place that says so, its
// formulas made from the sample scale's spans.
std::string conversion_help();
// The options of one section, each with its value and help.
std::string options_help(OptionSection section);

}  // namespace cli

#endif
