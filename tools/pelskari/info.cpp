// pelskari info IN: what render reads of IN, as KEY=VALUE lines a script can
// take without reading the frames itself.
#include <stdio.h>

#include "frontend/errors.h"
#include "frontend/media.h"
#include "tools/pelskari/commands.h"

namespace cli {

int run_info(const CommandLine& cl) {
    if (cl.operands.size() != 1) frontend::usage_error("info needs IN (see pelskari info --help)");
    std::unique_ptr<frontend::FrameReader> reader = frontend::open_reader(cl.operands[0]);
    long frames = reader->frame_count();
    if (frames < 0) {  // a pipe tells no count: its frames are read
        host::Frame frame;
        for (frames = 0; reader->read(frame); ++frames) frontend::stop_if_interrupted();
    }
    printf("width=%d\nheight=%d\nframes=%ld\n", reader->width(), reader->height(), frames);
    if (fflush(stdout) != 0 || ferror(stdout)) frontend::fail_to_write("standard output");
    return frontend::EXIT_OK;
}

}  // namespace cli
