// The core layer's module-wide state in one record, with its reset.
#ifndef PELSKARI_CORE_STATE_H
#define PELSKARI_CORE_STATE_H

#include "core/host_types.h"

struct core_record {
    // Size of the frame last processed (0 before the first): the bounds of
    // pointer positions for the mouse paths and of the chords between frames.
    int frame_w, frame_h;
    // Set while one of the module's file dialogs is open.
    volatile int dialog_busy;
    // The host whose threads the stages' bands run on while func_proc runs
    // (null: none; see core/bands.h).
    FILTER* band_host;
};
extern core_record core_state;

// Everything as at load.
void reset_core_state(void);

#endif
