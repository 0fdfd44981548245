// The pipeline's module-wide state.
#include "pipeline/pipeline.h"

unsigned char* rgb_frame;
unsigned char* key_mask;
unsigned char* aux_map;
int frame_w, frame_h;
int cached_frame_no = -1;
volatile long proc_busy;
PIXEL_YC mask_color1_yc, mask_color2_yc;
PIXEL_YC palette_yc[8];
