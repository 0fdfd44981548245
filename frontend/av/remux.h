// Video files of consecutive ranges of one render (render --frames) joined
// into one by copying their packets, nothing decoded or encoded again: the
// video packets of each piece in turn, their timestamps moved so that each
// piece starts where the one before it ends, as the frames stand in the
// render of the whole range. The pieces must be files of one container with
// one video stream alike in codec, its setup (extradata), size, picture
// format and frame rate, each whole (all the frames its container tells) and,
// where counts are given, of exactly that many frames.
//
// With the clip the pieces were rendered from, OUT is as one render of it:
// its first frame where the clip's is, and where the clip's frames are not
// evenly spaced (a variable frame rate) each frame at the clip's timestamp;
// and its audio as render carries it (AudioPass: copied, or re-encoded to
// the container's own codec). A piece's own audio is left out: render
// --frames cuts it to the piece's frames and encodes it anew, so joined it
// is not the whole render's (each piece's encoder starts afresh).
// Without the clip each piece goes on where the one before ends, the first
// where it starts, and OUT has no audio.
#ifndef PELSKARI_FRONTEND_AV_REMUX_H
#define PELSKARI_FRONTEND_AV_REMUX_H

#include <functional>
#include <string>
#include <vector>

namespace av {

struct JoinPieces {
    std::vector<std::string> pieces;
    std::vector<long> counts;  // the frames of each piece; empty: not checked
    std::string clip;          // the clip rendered; empty: none
    bool audio = true;         // the clip's audio into OUT
    // Called before each packet, so a stop asked for can end the join there.
    std::function<void()> each_packet;
};

// Writes the joined file to `path` (as a file, whatever its name looks like)
// in the container `target_name`'s extension names. False with a one-line
// reason naming the piece concerned; `warnings` tells what was left out or
// re-encoded.
bool join_pieces(const JoinPieces& join, const std::string& path, const std::string& target_name,
                 std::vector<std::string>& warnings, std::string& why);

}  // namespace av

#endif
