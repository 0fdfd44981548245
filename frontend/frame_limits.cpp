#include "frontend/frame_limits.h"

#include <ctype.h>
#include <string.h>

#include "core/buffers.h"
#include "frontend/errors.h"

namespace frontend {

namespace {

// A word the shell passes on as it is, quoted where it would not.
std::string shell_word(const std::string& word) {
    bool plain = !word.empty();
    for (char c : word)
        if (!isalnum((unsigned char)c) && !strchr("%+,-./:=@_", c)) plain = false;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The ffmpeg command that brings a w x h input within the limit, keeping its
// aspect (the other side even, as 4:2:0 needs).
std::string scale_suggestion(long w, long h, const std::string& name) {
    bool width_bound = w >= h;
    std::string scale = width_bound ? std::to_string(LARGEST_FRAME_SIDE) + ":-2" : "-2:" + std::to_string(LARGEST_FRAME_SIDE);
    std::string in = name == "standard input" ? "IN" : shell_word(name);
    return "ffmpeg -i " + in + " -vf scale=" + scale + " -f yuv4mpegpipe - | pelskari render - OUT ...";
}

}  // namespace

void check_frame_size(long w, long h, const std::string& name) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (w <= 0 || h <= 0) fail(name + ": a frame of " + size + " pixels is empty");
    if (w > LARGEST_FRAME_SIDE || h > LARGEST_FRAME_SIDE)
        fail(name + ": a frame of " + size + " is larger than the filter's limit of " +
             std::to_string(LARGEST_FRAME_SIDE) + "x" + std::to_string(LARGEST_FRAME_SIDE) +
             "; scale it down first: " + scale_suggestion(w, h, name));
}

}  // namespace frontend
