// What teach's steps did, shown without a second command: per frame clicked
// on, the share of pixels keyed, and the colours each table holds, on
// standard error; and, where asked, preview pictures of those frames.
#ifndef PELSKARI_TOOLS_TEACH_FEEDBACK_H
#define PELSKARI_TOOLS_TEACH_FEEDBACK_H

#include <set>
#include <string>
#include <vector>

#include "frontend/files.h"
#include "host/sim_host.h"

namespace cli {

struct PreviewRequest {
    std::string path;  // a .png, or a sequence name with %d for every frame clicked on
    bool matte = false;  // the matte instead of the filter's tint
};

// What the previews show: the frames clicked on, the one shown last (the
// one a single preview picture holds), and the number of the picture of
// frame 0 in a numbered preview, as render numbers an output sequence.
struct PreviewFrames {
    std::set<int> frames;
    int shown = 0;
    long first_number = 1;
};

// The files a preview writes: its one picture, or one per frame clicked on.
std::vector<std::string> preview_files(const PreviewRequest& preview, const PreviewFrames& frames);

// Fails at once, before anything is saved, on a preview that could not be
// written: not a .png, a file it could not replace or make (as every output
// is refused), one of the files read, a file saved, or one another preview
// writes too.
void check_previews(const std::vector<PreviewRequest>& previews, const PreviewFrames& frames,
                    const std::vector<frontend::FileId>& inputs, const std::vector<std::string>& saves);

// The number of colours in each of the tables of a table file.
std::vector<long> colours_per_table(const std::string& table_file);

// Reports on stderr and writes the previews. The filter's look is changed
// for them: call after the files are saved.
void report_teaching(host::SimHost& h, const PreviewFrames& frames, const std::string& table_file,
                     const std::vector<PreviewRequest>& previews);

}  // namespace cli

#endif
