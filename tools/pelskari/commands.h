// The commands and what they share.
#ifndef PELSKARI_TOOLS_COMMANDS_H
#define PELSKARI_TOOLS_COMMANDS_H

#include <string>

#include "host/sim_host.h"
#include "tools/pelskari/options.h"

namespace cli {

int run_render(const CommandLine& cl);
int run_teach(const CommandLine& cl);
int run_demo(const CommandLine& cl);
// render --frames pieces into one stream, in tools/pelskari/join.cpp.
int run_join(const CommandLine& cl);
// IN's size and frame count as KEY=VALUE lines, in tools/pelskari/info.cpp.
int run_info(const CommandLine& cl);
// The studio, in tools/studio.
int run_studio(const CommandLine& cl);

}  // namespace cli

#endif
