// The correction log: not built yet; refuses every recording.
#include "corrections/corrections.h"

correction_record* correction_log;
int32_t correction_count;

int record_correction(FILTER*, void*, WPARAM, LPARAM) { return 0; }
int undo_correction(FILTER*, void*) { return 0; }
