// One frame's run through the stages: the host's records, the frame number
// asked of the host once, and the frame's size. Stages that need only the
// size take (w, h); those that touch the host's frame or ask the host take
// the record.
#ifndef PELSKARI_CORE_FRAME_H
#define PELSKARI_CORE_FRAME_H

#include <stddef.h>

#include "core/host_types.h"
#include "core/state.h"  // the size of the frame last processed

struct frame_run {
    FILTER* fp;
    FILTER_PROC_INFO* fpip;
    void* editp;
    int number;    // the host's current frame number
    int w, h;      // the frame's size, within the buffers' geometry
    size_t pitch;  // pixels from one row of the host's frame to the next
};

// Fills the record from the host's (number -1, asked later); 0 when the
// record does not describe a frame the buffers hold.
int describe_frame(FILTER* fp, FILTER_PROC_INFO* fpip, frame_run* run);

// Row y of the host's frame.
inline PIXEL_YC* host_row(const frame_run* run, int y) { return run->fpip->ycp_edit + run->pitch * (size_t)y; }

#endif
