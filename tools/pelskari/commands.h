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
// The studio, in tools/studio.
int run_studio(const CommandLine& cl);

// Starts the filter in h for a clip named video_name of frame_w x frame_h frames (the
// host's largest frame is made to fit them), loads the table and correction
// files of the command line through the filter's buttons.
void start_filter(host::SimHost& h, const CommandLine& cl, const std::string& video_name, int frame_w, int frame_h);

}  // namespace cli

#endif
