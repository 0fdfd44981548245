// Manual corrections: the log of pen stamps, its replay onto the key mask and
// the correction file.
#ifndef PELSKARI_CORRECTIONS_CORRECTIONS_H
#define PELSKARI_CORRECTIONS_CORRECTIONS_H

#include <stdint.h>

#include "core/buffers.h"
#include "core/frame.h"
#include "core/host_types.h"

#define CORRECTION_LOG_LIMIT 1000000  // recording stops here
// The largest correction file a load reads: a line of 64 bytes for each
// record recording can reach (a saved line has at most 43), so whatever a
// save wrote loads, and an endless or runaway file is refused, never read
// for ever.
#define CORRECTION_FILE_LIMIT_BYTES ((long long)CORRECTION_LOG_LIMIT * 64)
#define PEN_CODE_CTRL 100  // added to the pen size of a stamp recorded with Ctrl

// The corrections' module-wide state (correction_log is a working buffer).
struct corrections_record {
    int32_t correction_count;  // records in use in correction_log
};
extern corrections_record corrections_state;

// As at start: the log empty.
void reset_corrections_state(void);

int record_correction(FILTER* fp, void* editp, WPARAM wparam, LPARAM position);
int undo_correction(FILTER* fp, void* editp);
// Replays the log onto key_mask for the frame of the run.
void apply_corrections(const frame_run* run);
int load_corrections(FILTER* fp, void* editp);
int save_corrections(FILTER* fp, void* editp);

#endif
