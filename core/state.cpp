/*
 * Defines the shared core record and the reset that zeroes it.
 */
#include "core/state.h"

core_record core_state;

void reset_core_state(void) {
    core_state.frame_w = core_state.frame_h = 0;
    core_state.dialog_busy = 0;
    core_state.band_host = 0;
}
