// The pipeline's module-wide state.
#include "pipeline/pipeline.h"

// Before the first frame no frame number matches, so the first run converts.
#define NO_FRAME_CONVERTED (-1)

pipeline_record pipeline_state = {NO_FRAME_CONVERTED, {}, {}, {}};

void reset_pipeline_state(void) { pipeline_state = pipeline_record{NO_FRAME_CONVERTED, {}, {}, {}}; }
