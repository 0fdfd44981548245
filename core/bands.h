// The per-pixel stages in row bands on the host's threads. Where the host
// offers exec_multi_thread_func, a stage's rows are dealt out in bands of
// BAND_ROWS rows to the host's threads as they come free, so a thread the
// machine holds up takes fewer bands instead of holding up the stage; without
// the host's threads the calling thread takes them all. Each band writes only
// its own rows (or its own part of a scratch buffer) and reads only the
// buffers and what the stage hands it, so the bytes come out as in one pass.
// Everything else, and all module-wide state, stays on func_proc's thread.
#ifndef PELSKARI_CORE_BANDS_H
#define PELSKARI_CORE_BANDS_H

#include "core/host_types.h"

#define BAND_ROWS 16
// The fewest pixels a stage hands to the host's threads (half a megapixel's
// quarter: 68 rows of 1920); a smaller stage, or one of a single band, runs on
// the calling thread alone. Rows are those of the frame being processed
// (core_state.frame_w wide).
#define HOST_THREADS_MIN_PIXELS (1LL << 17)

// A stage's work on rows from .. to - 1; arg is the stage's own.
typedef void (*band_work)(int from, int to, void* arg);

// The host whose threads the bands run on while func_proc runs (null: none).
// Set and cleared by func_proc's thread only.
void use_host_threads(FILTER* fp);

// Runs work over rows 0 .. rows - 1 in bands, on the host's threads where it
// offers them for this run and the stage is large enough to share. Returns
// when every band is done.
void run_in_bands(int rows, band_work work, void* arg);

// The bands of `rows` rows: their count, and the rows from .. to - 1 of band k.
int band_count(int rows);
void band_rows(int rows, int k, int* from, int* to);

#endif
