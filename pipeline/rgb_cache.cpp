// The frame in RGB, converted by the host row by row, in bands on its threads.
#include "core/bands.h"
#include "core/buffers.h"
#include "pipeline/pipeline.h"

static void convert_rows(int from, int to, void* arg) {
    const frame_run* run = (const frame_run*)arg;
    for (int y = from; y < to; ++y)
        run->fp->exfunc->yc2rgb((PIXEL*)(rgb_frame + RGB_AT(0, y)), host_row(run, y), run->w);
}

int convert_frame_to_rgb(const frame_run* run) {
    run_in_bands(run->h, convert_rows, (void*)run);
    return 1;
}
