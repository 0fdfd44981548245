// render on several worker processes: each runs a filter of its own (the
// module's state is per process) and frames are dealt out to them; the
// render's own process reads IN and writes OUT in order.
#ifndef PELSKARI_TOOLS_RENDER_JOBS_H
#define PELSKARI_TOOLS_RENDER_JOBS_H

#include <memory>

#include "frontend/media.h"
#include "tools/pelskari/options.h"

namespace cli {

// What each worker holds beside the filter's own buffers: the raw frames it
// is handed and returns, its frames and their copies, in bytes.
size_t worker_frame_bytes(int w, int h);

// The workers a render of w x h frames runs on when --jobs is not given:
// one (no workers) for small frames, else as many as the cores allow with
// the host's threads shared among them, fewer into a video file (whose
// encoder sets the pace) and where memory is short.
int default_jobs(int w, int h, int threads, bool video_file_out);

// The frames of --frames in a clip of frame_count frames (-1: unknown).
int range_total(const CommandLine& cl, int frame_count);
// Fails when the input held no frames at all, or none of --frames; frames_seen
// counts the frames read, written those output.
void check_range(const CommandLine& cl, const std::string& in, int frames_seen, int written);

// The render of run_render on `jobs` (> 1) workers, byte for byte the same.
int run_render_jobs(const CommandLine& cl, std::unique_ptr<frontend::FrameReader> reader, int jobs);

}  // namespace cli

#endif
