// The filter started on the simulated host for a clip and set up as a user
// would set it up in the editor: the table and correction files through its
// load buttons, then its track bars and check boxes one after another.
#ifndef PELSKARI_FRONTEND_FILTER_SETUP_H
#define PELSKARI_FRONTEND_FILTER_SETUP_H

#include <functional>
#include <string>
#include <vector>

#include "host/sim_host.h"

namespace frontend {

// A track bar or a check box and its value; `origin` is what the user gave
// for it, which messages about it name.
struct Setting {
    std::string origin;
    bool is_check = false;
    int index = 0, value = 0;
};

struct FilterSetup {
    std::string tables, corrections;  // loaded first; empty: none
    std::vector<Setting> settings;    // then applied in their order
};

// Applies a setting as the filter window would, after testing it against
// the filter's own bounds; fails with a usage error naming its origin.
void apply_setting(host::SimHost& h, const Setting& setting);

// Starts the filter in h for a clip named video_name of frame_w x frame_h
// frames (the host's largest frame is made to fit them), loads the setup's
// files and applies its settings, telling `applied` (when given) of each.
void start_filter(host::SimHost& h, const FilterSetup& setup, const std::string& video_name, int frame_w, int frame_h,
                  const std::function<void(const Setting&)>& applied = nullptr);

}  // namespace frontend

#endif
