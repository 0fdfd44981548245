/*
 * Accepts a frame only if it has pixel data and fits the buffers; otherwise the record is left
 * untouched.
 */
#include "core/frame.h"

#include "core/geometry.h"

int describe_frame(FILTER* fp, FILTER_PROC_INFO* fpip, frame_run* run) {
    if (!fpip->ycp_edit || !frame_fits_buffers(fpip->w, fpip->h, fpip->max_w)) return 0;
    run->fp = fp;
    run->fpip = fpip;
    run->editp = fpip->editp;
    run->number = -1;
    run->w = fpip->w;
    run->h = fpip->h;
    run->pitch = (size_t)fpip->max_w;
    return 1;
}
