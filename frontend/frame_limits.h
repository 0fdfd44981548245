// The largest frame the filter's buffers hold.
#ifndef PELSKARI_FRONTEND_FRAME_LIMITS_H
#define PELSKARI_FRONTEND_FRAME_LIMITS_H

#include <string>

namespace frontend {

// Fails when a w x h frame of `name` is empty or larger than the filter takes.
void check_frame_size(long w, long h, const std::string& name);

}  // namespace frontend

#endif
