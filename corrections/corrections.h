// Manual corrections: the log of pen stamps, its replay onto the key mask and
// the correction file.
#ifndef PELSKARI_CORRECTIONS_CORRECTIONS_H
#define PELSKARI_CORRECTIONS_CORRECTIONS_H

#include <stdint.h>

#include "plugin/host_types.h"

#define CORRECTION_LOG_CAPACITY 1048576
#define CORRECTION_LOG_LIMIT 1000000  // recording stops here
#define CORRECTION_LOG_BYTES ((size_t)CORRECTION_LOG_CAPACITY * 12)
#define PEN_CODE_CTRL 100  // added to the pen size of a stamp recorded with Ctrl

#pragma pack(push, 1)
struct correction_record {
    int32_t frame;     // first frame the stamp applies to
    int16_t duration;  // further frames it applies to
    int16_t pen;       // pen size 0..7, +100 when recorded with Ctrl
    int16_t x, y;      // the stamp's point
};
#pragma pack(pop)
static_assert(sizeof(correction_record) == 12, "correction records are packed in 12 bytes");

extern correction_record* correction_log;
extern int32_t correction_count;

int record_correction(FILTER* fp, void* editp, WPARAM wparam, LPARAM position);
int undo_correction(FILTER* fp, void* editp);
void apply_corrections(FILTER* fp, FILTER_PROC_INFO* fpip);
int load_corrections(FILTER* fp, void* editp);
int save_corrections(FILTER* fp, void* editp);

#endif
