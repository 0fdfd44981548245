// pelskari join for video files (.mov .webm .mkv .mp4): the pieces'
// packets copied into OUT (frontend/av/remux.h), which is refused and
// staged as every file the program writes. Built without FFmpeg's
// libraries it fails naming the packages to install.
#ifndef PELSKARI_FRONTEND_VIDEO_JOIN_H
#define PELSKARI_FRONTEND_VIDEO_JOIN_H

#include <string>
#include <vector>

namespace frontend {

// `counts`: each piece's frames, or empty; `clip`: the clip the pieces were
// rendered from, whose timestamps and (unless `no_audio`) audio OUT takes,
// or empty for none.
void join_video_files(const std::string& out, const std::vector<std::string>& pieces,
                      const std::vector<long>& counts, const std::string& clip, bool no_audio);

}  // namespace frontend

#endif
