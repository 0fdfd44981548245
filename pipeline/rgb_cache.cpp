// The frame in RGB, converted by the host row by row.
#include "core/buffers.h"
#include "pipeline/pipeline.h"

int convert_frame_to_rgb(const frame_run* run) {
    for (int y = 0; y < run->h; ++y)
        run->fp->exfunc->yc2rgb((PIXEL*)(rgb_frame + RGB_AT(0, y)), host_row(run, y), run->w);
    return 1;
}
