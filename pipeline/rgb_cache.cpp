// The frame in RGB, converted by the host row by row.
#include "pipeline/pipeline.h"
#include "plugin/buffers.h"

int convert_frame_to_rgb(FILTER* fp, FILTER_PROC_INFO* fpip, int w, int h) {
    for (int y = 0; y < h; ++y)
        fp->exfunc->yc2rgb((PIXEL*)(rgb_frame + RGB_AT(0, y)), fpip->ycp_edit + (size_t)fpip->max_w * y, w);
    return 1;
}
