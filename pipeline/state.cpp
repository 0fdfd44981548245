// The pipeline's module-wide state.
#include "pipeline/pipeline.h"

int cached_frame_no = -1;
PIXEL_YC mask_color1_yc, mask_color2_yc;
PIXEL_YC palette_yc[COLOR_CODE_COUNT];
