/*
 * Turns away frame sizes with a zero or negative side, or with either side over its maximum; a
 * frame exactly at both limits passes.
 */
#include "tools/pelskari/frame_limits.h"

#include "plugin/buffers.h"
#include "tools/pelskari/cli_error.h"

namespace cli {

void check_frame_size(long w, long h, const std::string& name) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (w <= 0 || h <= 0) fail(name + ": a frame of " + size + " pixels is empty");
    if (w > MAX_FRAME_W || h > MAX_FRAME_H)
        fail(name + ": a frame of " + size + " is larger than the filter's limit of " + std::to_string(MAX_FRAME_W) +
             "x" + std::to_string(MAX_FRAME_H));
}

}  // namespace cli
