// The per-pixel stages in row bands on the host's threads. Where the host
// offers exec_multi_thread_func, a stage's rows are split into one band per
// host thread, contiguous and in order; each band writes only its own rows
// (or its own part of a scratch buffer) and reads only the buffers and what
// the stage hands it, so the bytes come out as in one pass. Everything else,
// and all module-wide state, stays on func_proc's thread.
#ifndef PELSKARI_CORE_BANDS_H
#define PELSKARI_CORE_BANDS_H

#include "core/host_types.h"

// A stage's work on rows from .. to - 1; arg is the stage's own.
typedef void (*band_work)(int from, int to, void* arg);

// The host whose threads the bands run on while func_proc runs (null: none).
// Set and cleared by func_proc's thread only.
void use_host_threads(FILTER* fp);

// Runs work over rows 0 .. rows - 1: one band per host thread where the host
// offers them for this run, else one band on the calling thread. Returns the
// number of bands the rows were split into (band_rows gives each band).
int run_in_bands(int rows, band_work work, void* arg);

// Rows from .. to - 1 of band k of n over `rows` rows.
void band_rows(int rows, int k, int n, int* from, int* to);

#endif
