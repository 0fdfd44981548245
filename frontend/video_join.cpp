/*
 * Joins video pieces into OUT through av::join_pieces(). The inputs are identified and opened once
 * first, the joined result goes into a staged file, and publish() moves it to OUT only after the
 * join has succeeded. A build without PELSKARI_WITH_AV keeps the same entry point, which then only
 * fails with a message.
 */
#include "frontend/video_join.h"

#include "frontend/errors.h"
#include "frontend/files.h"
#include "frontend/media_kinds.h"
#include "frontend/stopping.h"

#ifdef PELSKARI_WITH_AV
#include "frontend/av/remux.h"
#include "frontend/av/video_reader.h"
#endif

namespace frontend {

#ifdef PELSKARI_WITH_AV

void join_video_files(const std::string& out, const std::vector<std::string>& pieces,
                      const std::vector<long>& counts, const std::string& clip, bool no_audio) {
    std::vector<FileId> inputs;
    for (const std::string& p : pieces) add_file_id(p, "a piece", &inputs);
    if (!clip.empty()) add_file_id(clip, "the clip of --clip", &inputs);
    refuse_output(out, inputs);
    // Each file there and readable before OUT is begun, told as every read is.
    for (const std::string& p : pieces) fclose(open_to_read(p));
    if (!clip.empty()) fclose(open_to_read(clip));

    av::show_library_messages(false);  // every failure comes back as one line of ours
    StagedFile staged(out);
    av::JoinPieces join;
    join.pieces = pieces;
    join.counts = counts;
    join.clip = clip;
    join.audio = !no_audio;
    join.each_packet = [] { stop_if_interrupted(); };
    std::vector<std::string> warnings;
    std::string why;
    if (!av::join_pieces(join, staged.written_path(), out, warnings, why)) fail(why);
    for (const std::string& w : warnings) warn(w);
    // Made only now: a signal during the long join still ends the program at once, while from here
    // to the end of the function it is only noted.
    OutputsCommitted committing;
    staged.publish();
}

#else  // built without FFmpeg's libraries

void join_video_files(const std::string& out, const std::vector<std::string>&, const std::vector<long>&,
                      const std::string&, bool) {
    needs_video_libraries("cannot write " + out);
}

#endif

}  // namespace frontend
