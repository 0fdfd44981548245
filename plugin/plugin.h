// The filter's registration with the host and its lifecycle.
#ifndef PELSKARI_PLUGIN_PLUGIN_H
#define PELSKARI_PLUGIN_PLUGIN_H

#include "core/host_types.h"
#include "core/settings.h"

extern FILTER_DLL filter_record;

HOST_EXPORT FILTER_DLL* HOST_EXPORT_CALL GetFilterTable(void);
BOOL HOST_CALL func_init(FILTER* fp);
BOOL HOST_CALL func_exit(FILTER* fp);
BOOL HOST_CALL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip);

// Runs the stages on one frame; func_proc's work inside its guard.
void process_frame(FILTER* fp, FILTER_PROC_INFO* fpip);
// The plug-in's own module-wide state.
struct plugin_record {
    volatile long proc_busy;  // set while process_frame runs
};
extern plugin_record plugin_state;

// Every subsystem's state as at start, through each one's reset: used by
// start-up (after the buffers are committed, or failed to be), shut-down and the tests.
void reset_module_state(void);

#endif
