// The frame pipeline: the host frame, converted to RGB once per frame number,
// keyed by the colour tables, cleaned, corrected and composed back.
#ifndef PELSKARI_PIPELINE_PIPELINE_H
#define PELSKARI_PIPELINE_PIPELINE_H

#include "plugin/host_types.h"

// Working buffers (committed by alloc_buffers; geometry in plugin/buffers.h).
extern unsigned char* rgb_frame;  // PIXEL (b, g, r) at RGB_AT(x, y)
extern unsigned char* key_mask;   // 1 = keyed out, 0 = kept, at MASK_AT(x, y)
extern unsigned char* aux_map;    // table map while keying; visited marks of the fills later

// Size of the frame last processed (0 before the first).
extern int frame_w, frame_h;
// Frame number whose conversion rgb_frame holds (-1 before the first).
extern int cached_frame_no;
// Set while process_frame runs.
extern volatile long proc_busy;

// Colours converted on every run.
extern PIXEL_YC mask_color1_yc, mask_color2_yc;
extern PIXEL_YC palette_yc[8];

BOOL HOST_CALL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip);
void process_frame(FILTER* fp, FILTER_PROC_INFO* fpip);

// Stages, in pipeline order.
void take_settings_snapshot(FILTER* fp);
void convert_colors(FILTER* fp);
int convert_frame_to_rgb(FILTER* fp, FILTER_PROC_INFO* fpip, int w, int h);
void clear_mask_rows(unsigned char* mask, int h);
void build_table_map(int w, int h);
void show_table_ranges(FILTER_PROC_INFO* fpip, int w, int h);
void build_key_mask(int w, int h);
void compose_output(FILTER* fp, FILTER_PROC_INFO* fpip, int n);
void fetch_chb_frame(FILTER* fp, FILTER_PROC_INFO* fpip, int m);

// The PIXEL of colour code k: bit 0 blue, bit 1 red, bit 2 green.
PIXEL color_code_pixel(int k);

#endif
