// The frame pipeline's stages: the host frame converted to RGB once per frame
// number, the table map, the key mask, the range display and the output
// composition. The stage list itself is the plug-in's (process_frame).
#ifndef PELSKARI_PIPELINE_PIPELINE_H
#define PELSKARI_PIPELINE_PIPELINE_H

#include "core/frame.h"
#include "core/host_types.h"
#include "core/settings.h"
#include "tables/tables.h"

// The pipeline's module-wide state.
struct pipeline_record {
    int cached_frame_no;  // frame number whose conversion rgb_frame holds (-1 before the first)
    // Colours converted on every run.
    PIXEL_YC mask_color1_yc, mask_color2_yc;
    PIXEL_YC palette_yc[COLOR_CODE_COUNT];
};
extern pipeline_record pipeline_state;

// As at load: no frame converted.
void reset_pipeline_state(void);

// Stages, in pipeline order.
void convert_colors(FILTER* fp);
int convert_frame_to_rgb(const frame_run* run);
// The enabled tables' rectangles clipped to the frame, in table order, leaving
// out those that cover nothing; returns how many.
int clip_enabled_rects(int w, int h, int table[LAST_TABLE], table_rect clipped[LAST_TABLE]);
void build_table_map(int w, int h);
void show_table_ranges(const frame_run* run);
void build_key_mask(int w, int h);
void compose_output(const frame_run* run);
void fetch_chb_frame(const frame_run* run, int m);

// The PIXEL of colour code k: bit 0 blue, bit 1 red, bit 2 green.
PIXEL color_code_pixel(int k);

#endif
