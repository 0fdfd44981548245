/*
 * Checks settings against the bounds the filter itself declares and brings the filter up in a
 * fixed order: start, size check, tables, corrections, settings. The first failure throws out of
 * the sequence, leaving the steps before it applied to the host.
 */
#include "frontend/filter_setup.h"

#include <algorithm>

#include "core/geometry.h"
#include "frontend/errors.h"
#include "frontend/module_files.h"

namespace frontend {

void apply_setting(host::SimHost& h, const Setting& s) {
    const FILTER& fp = h.fp;
    if (s.is_check) {
        // Bounds come first: with check_n of 3, indexes 0 to 2 pass.
        if (s.index < 0 || s.index >= fp.check_n)
            usage_error(s.origin + ": there is no check box " + std::to_string(s.index) + " (0.." +
                        std::to_string(fp.check_n - 1) + ")");
        if (s.value != 0 && s.value != 1) usage_error(s.origin + ": a check box is 0 or 1");
        h.set_check(s.index, s.value);
        return;
    }
    // This must precede the reads of track_s and track_e, which the index would otherwise overrun.
    if (s.index < 0 || s.index >= fp.track_n)
        usage_error(s.origin + ": there is no track bar " + std::to_string(s.index) + " (0.." +
                    std::to_string(fp.track_n - 1) + ")");
    int low = fp.track_s[s.index], high = fp.track_e[s.index];
    // Both ends are allowed values.
    if (s.value < low || s.value > high)
        usage_error(s.origin + ": " + std::to_string(s.value) + " is outside " + std::to_string(low) + ".." +
                    std::to_string(high));
    h.set_track(s.index, s.value);
}

void start_filter(host::SimHost& h, const FilterSetup& setup, const std::string& video_name, int w, int ht,
                  const std::function<void(const Setting&)>& applied) {
    h.video_name = video_name;
    // The host's largest size only grows here, and must be set before start().
    h.largest_w = std::max(h.largest_w, w);
    h.largest_h = std::max(h.largest_h, ht);
    h.start();
    // a filter that could not commit its buffers for frames this large would pass them unchanged
    if (w > MAX_FRAME_W || ht > MAX_FRAME_H)
        fail("the filter could not commit its working memory for frames of " + std::to_string(w) + "x" +
             std::to_string(ht) + " (it holds " + std::to_string(MAX_FRAME_W) + "x" + std::to_string(MAX_FRAME_H) +
             "); scale the clip down first");
    if (!setup.tables.empty()) load_tables(h, setup.tables);
    if (!setup.corrections.empty()) load_corrections(h, setup.corrections);
    // A later setting for the same control overrides an earlier one. The callback hears of a
    // setting only after it passed its checks and was applied; an empty one is skipped, since
    // calling it would throw.
    for (const Setting& s : setup.settings) {
        apply_setting(h, s);
        if (applied) applied(s);
    }
}

}  // namespace frontend
