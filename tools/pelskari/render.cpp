// pelskari render IN OUT: every frame of IN through the filter into OUT.
#include "core/geometry.h"
#include "frontend/errors.h"
#include "frontend/filter_setup.h"
#include "frontend/matte.h"
#include "frontend/media.h"
#include "frontend/media_kinds.h"
#include "frontend/module_files.h"
#include "plugin/plugin.h"
#include "tools/pelskari/commands.h"
#include "tools/pelskari/frame_window.h"
#include "tools/pelskari/render_jobs.h"
#include "tools/pelskari/progress.h"

namespace cli {

using frontend::EXIT_OK;
using frontend::FileId;
using frontend::FrameReader;
using frontend::FrameWriter;
using frontend::add_file_id;
using frontend::alpha_of_matte;
using frontend::fail;
using frontend::open_reader;
using frontend::open_writer;
using frontend::show_matte;
using frontend::start_filter;
using frontend::stop_if_interrupted;
using frontend::usage_error;
using frontend::warn;

int run_render(const CommandLine& cl) {
    if (cl.operands.size() != 2) usage_error("render needs IN and OUT (see pelskari render --help)");
    const std::string &in = cl.operands[0], &out = cl.operands[1];
    // A video file's frame 0 is decoded once, by the decoder that reads on.
    std::unique_ptr<FrameReader> reader = open_reader(in, frontend::FirstFrame::later);
    int jobs =
        cl.jobs > 0 ? cl.jobs : default_jobs(reader->width(), reader->height(), cl.threads, frontend::names_video_file(out));
    if (jobs > 1) return run_render_jobs(cl, std::move(reader), jobs);
    reader->decode_first_frame();  // all below is set up for the picture as it is

    host::SimHost h;
    h.threads = cl.threads;
    reader->use_threads(&h.pool());
    start_filter(h, filter_setup(cl), in, reader->width(), reader->height());
    if (cl.output.alpha) {
        if (h.check(CHECK_CHB_ALONE)) usage_error("--alpha needs the mask, which --chb-only does not show");
        if (h.check(CHECK_RANGE_MODE)) usage_error("--alpha needs the mask, which --show-ranges does not show");
        show_matte(h);  // the final mask, read back from every pixel
    }

    bool chb = h.check(CHECK_CHB_REPLACE) || h.check(CHECK_CHB_ALONE);
    int offset = chb ? h.track(TRACK_CHB_OFFSET) : 0;
    std::unique_ptr<FrameReader> chb_reader;
    if (offset > 0 && !reader->from_pipe()) chb_reader = open_reader(in);

    std::vector<FileId> loaded;  // OUT must not replace them either
    add_file_id(cl.tables, "the table file", &loaded);
    add_file_id(cl.corrections, "the correction file", &loaded);
    frontend::OutputOptions output = cl.output;
    output.first_frame = cl.first_frame;  // a sequence numbered as in the whole clip
    std::unique_ptr<FrameWriter> writer = open_writer(out, *reader, output, loaded);
    writer->use_threads(&h.pool());
    // A frame that is its own chB frame is fetched while it is edited, and
    // the alpha output needs the picture as it came: those frames go through
    // a copy, every other frame is edited where it was read.
    bool in_place = !(chb && offset == 0) && !cl.output.alpha;
    FrameWindow window(*reader, std::move(chb_reader), offset, cl.first_frame);
    h.frame_source = [&window](int n) { return window.get(n); };

    int written = 0, seen = -1;  // seen: the frames up to the range's end, where it ended the reading
    {
        Progress progress(range_total(cl, reader->frame_count()));
        while (window.advance()) {
            stop_if_interrupted();
            int n = window.current();
            if (n < cl.first_frame) continue;  // without random access the frames before the range are read, not processed
            if (cl.last_frame >= 0 && n > cl.last_frame) break;
            ++written;
            h.source_frame_count = std::max(reader->frame_count(), n + 1);
            if (in_place) {
                h.process_in_place(window.current_frame(), n);
                writer->write(window.current_frame());
            } else {
                const host::Frame& keyed = h.process(n);
                if (cl.output.alpha) {
                    // the picture the mask lies on: the frame itself, or the chB frame where the filter replaces it
                    const host::Frame* picture = chb ? window.get(n + offset) : nullptr;
                    if (!picture) picture = window.get(n);
                    writer->write(*picture, alpha_of_matte(keyed));
                } else {
                    writer->write(keyed);
                }
            }
            progress.frame_done();
            // the frame after the range is not read: it may be one that cannot be
            if (cl.last_frame >= 0 && n >= cl.last_frame) {
                seen = n + 1;
                break;
            }
        }
    }  // the progress line ends here, before anything else is said
    check_range(cl, in, seen >= 0 ? seen : window.current(), written);
    writer->finish();
    // a valid pass-through, but most likely a forgotten option
    if (cl.tables.empty()) warn("no table file was loaded (--tables), so no colour was keyed");
    return EXIT_OK;
}

}  // namespace cli
