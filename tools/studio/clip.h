// The studio's clip: frames of IN read on demand and kept while they fit in a
// memory budget, so a long clip can be browsed without holding all of it.
#ifndef PELSKARI_TOOLS_STUDIO_CLIP_H
#define PELSKARI_TOOLS_STUDIO_CLIP_H

#include <memory>
#include <string>

#include "frontend/frame_cache.h"
#include "frontend/media.h"
#include "frontend/name_pattern.h"
#include "host/sim_host.h"

namespace studio {

// What the studio keeps of the frames it decoded: 30 frames of 1080p. With
// the decoder's own frames, the filter's and the page's pictures the whole
// studio stays under 1 GB on a 1080p clip however long (bench/RESULTS.md).
const size_t kFramesKeptBytes = (size_t)384 << 20;

class Clip {
public:
    // Opens path and counts its frames (reading it through once where its
    // format does not tell); fails with a message on a clip it cannot show.
    // The frames read are kept while they fit in budget_bytes.
    explicit Clip(const std::string& path, size_t budget_bytes = kFramesKeptBytes);

    int width() const { return w_; }
    int height() const { return h_; }
    int frame_count() const { return count_; }
    const std::string& path() const { return path_; }
    const std::vector<frontend::FileId>& files() const { return files_; }

    // Frame n, or null past the end or when it cannot be read. The pointer
    // stays valid until two other frames have been asked for, enough for a
    // frame and its chB frame.
    const host::Frame* frame(int n);
    // Why the last frame that could not be read could not; cleared by reading.
    std::string take_error() { return std::move(error_); }

private:
    void reopen();
    // Picture n of a numbered sequence; false where it is not one of the clip's size.
    bool read_picture(int n, host::Frame& frame);
    // Frame n from the file, by whatever way the clip is read.
    bool read_frame(int n, host::Frame& frame);

    std::string path_;
    std::unique_ptr<frontend::FrameReader> reader_;
    int next_ = 0;  // number of the frame the reader gives next
    int w_ = 0, h_ = 0, count_ = 0;
    std::vector<frontend::FileId> files_;
    frontend::FrameCache kept_;
    // The two frames asked for last, whatever the budget: the frame being
    // processed and its chB frame.
    std::shared_ptr<const frontend::CachedFrame> last_[2];
    // A video file (through FFmpeg's libraries) is read at any frame by
    // seeking, and so is a YUV4MPEG2 file whose frames all start with a bare
    // "FRAME" line (the reader knows: seeks_frames()); others are read
    // through from the start.
    // A numbered picture sequence: frame n is picture first_number_ + n.
    frontend::NamePattern pattern_;
    long first_number_ = -1;
    std::string error_;
};

}  // namespace studio

#endif
