// What teach's steps did, shown without a second command: per frame clicked
// on, the share of pixels keyed, and the colours each table holds, on
// standard error; and, where asked, preview pictures of those frames.
#ifndef PELSKARI_TOOLS_TEACH_FEEDBACK_H
#define PELSKARI_TOOLS_TEACH_FEEDBACK_H

#include <set>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "tools/pelskari/files.h"

namespace cli {

struct PreviewRequest {
    std::string path;  // a .png, or a sequence name with %d for every frame clicked on
    bool matte = false;  // the matte instead of the filter's tint
};

// Fails at once on a preview that could not be written: not a .png, one of
// the files read, or one of the files saved.
void check_preview(const PreviewRequest& preview, const std::vector<FileId>& inputs,
                   const std::vector<std::string>& saves);

// The number of colours in each of the tables of a table file.
std::vector<long> colours_per_table(const std::string& table_file);

// Reports on stderr and writes the previews; `shown` is the frame shown last,
// the one a single preview picture holds. The filter's look is changed for
// it: call after the files are saved.
void report_teaching(host::SimHost& h, const std::set<int>& frames, int shown, const std::string& table_file,
                     const std::vector<PreviewRequest>& previews);

}  // namespace cli

#endif
