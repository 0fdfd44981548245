// The largest frame the filter's buffers hold.
#ifndef PELSKARI_TOOLS_FRAME_LIMITS_H
#define PELSKARI_TOOLS_FRAME_LIMITS_H

#include <string>

namespace cli {

// Fails when a w x h frame of `name` is empty or larger than the filter takes.
void check_frame_size(long w, long h, const std::string& name);

}  // namespace cli

#endif
