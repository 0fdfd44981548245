// Replay of the corrections: not built yet; leaves the mask as it is.
#include "corrections/corrections.h"

void apply_corrections(FILTER*, FILTER_PROC_INFO*) {}
