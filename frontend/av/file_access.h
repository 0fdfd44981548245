// What FFmpeg may open for us: only the file itself, by its name. A name that
// looks like another protocol ("http:", "concat:", "pipe:") is still a file
// name (URLs are "file:" + the name), and no container may reach for
// another protocol.
#ifndef PELSKARI_FRONTEND_AV_FILE_ACCESS_H
#define PELSKARI_FRONTEND_AV_FILE_ACCESS_H

#include <string>

namespace av {

constexpr const char* kFileProtocolOnly = "file";
// The containers of footage; playlists, concatenation lists and picture
// patterns, which open other files by names inside them, are not among them.
constexpr const char* kFootageContainers =
    "mov,matroska,avi,mxf,mpegts,mpeg,flv,asf,ogg,nut,ivf,obu,h264,hevc,m4v,mjpeg";

inline std::string file_url(const std::string& path) { return "file:" + path; }

}  // namespace av

#endif
