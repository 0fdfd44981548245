// Correction file: not built yet.
#include "corrections/corrections.h"

int load_corrections(FILTER*, void*) { return 0; }
int save_corrections(FILTER*, void*) { return 0; }
