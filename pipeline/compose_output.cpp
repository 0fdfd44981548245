// Output composition: optionally the chB frame instead of the image, then the
// final key mask shown as flat mask colours or a tint.
#include <string.h>

#include "pipeline/pipeline.h"
#include "plugin/buffers.h"
#include "plugin/plugin.h"

void fetch_chb_frame(FILTER* fp, FILTER_PROC_INFO* fpip, int m) {
    const PIXEL_YC* src = (const PIXEL_YC*)fp->exfunc->get_ycp(fpip->editp, m);
    if (!src) return;
    size_t pitch = (size_t)fpip->max_w;
    for (int y = 0; y < fpip->h; ++y)
        memcpy(fpip->ycp_edit + pitch * y, src + pitch * y, (size_t)fpip->w * sizeof(PIXEL_YC));
}

static void paint(FILTER_PROC_INFO* fpip, int type) {
    const int paint_keyed = type & 1, paint_kept = type & 2;
    for (int y = 0; y < fpip->h; ++y) {
        const unsigned char* mask = key_mask + MASK_AT(0, y);
        PIXEL_YC* row = fpip->ycp_edit + (size_t)fpip->max_w * y;
        for (int x = 0; x < fpip->w; ++x) {
            if (mask[x]) {
                if (paint_keyed) row[x] = mask_color1_yc;
            } else if (paint_kept) {
                row[x] = mask_color2_yc;
            }
        }
    }
}

static void tint_keyed(FILTER_PROC_INFO* fpip) {
    const PIXEL_YC p = mask_color1_yc;
    for (int y = 0; y < fpip->h; ++y) {
        const unsigned char* mask = key_mask + MASK_AT(0, y);
        PIXEL_YC* row = fpip->ycp_edit + (size_t)fpip->max_w * y;
        for (int x = 0; x < fpip->w; ++x) {
            if (!mask[x]) continue;
            row[x].y = (short)((row[x].y + p.y) / 2);
            row[x].cb = (short)((row[x].cb + p.cb) / 2);
            row[x].cr = (short)((row[x].cr + p.cr) / 2);
        }
    }
}

void compose_output(FILTER* fp, FILTER_PROC_INFO* fpip, int n) {
    // The chB frame number wraps like the host's own 32-bit arithmetic would.
    int m = (int)((unsigned)n + (unsigned)fp->track[TRACK_CHB_OFFSET]);
    if (fp->check[CHECK_CHB_REPLACE] || fp->check[CHECK_CHB_ALONE]) fetch_chb_frame(fp, fpip, m);
    if (fp->check[CHECK_CHB_ALONE]) return;
    int type = fp->track[TRACK_MASK_TYPE];
    if (type != 0)
        paint(fpip, type);
    else
        tint_keyed(fpip);
}
