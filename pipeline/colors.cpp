// The eight-colour palette of mask and table colours, converted by the host.
#include "core/settings.h"
#include "pipeline/pipeline.h"

// Each of a code's low three bits switches one channel fully on, so 6 gives red plus green;
// convert_colors stores the host's conversions in pipeline_state and must run before
// compose_output or show_table_ranges reads them.
PIXEL color_code_pixel(int k) {
    PIXEL p;
    p.b = (k & 1) ? 255 : 0;
    p.r = (k & 2) ? 255 : 0;
    p.g = (k & 4) ? 255 : 0;
    return p;
}

static PIXEL_YC to_yc(FILTER* fp, int code) {
    PIXEL p = color_code_pixel(code);
    PIXEL_YC yc = {0, 0, 0};
    fp->exfunc->rgb2yc(&yc, &p, 1);
    return yc;
}

void convert_colors(FILTER* fp) {
    pipeline_state.mask_color1_yc = to_yc(fp, fp->track[TRACK_MASK_COLOR1]);
    pipeline_state.mask_color2_yc = to_yc(fp, fp->track[TRACK_MASK_COLOR2]);
    for (int k = 0; k < COLOR_CODE_COUNT; ++k) pipeline_state.palette_yc[k] = to_yc(fp, k);
}
