// The six working buffers, committed together at start and kept until the
// end, so that no frame or message ever allocates. Their sizes follow the
// frame geometry; what each holds is the business of the stage using it.
#ifndef PELSKARI_CORE_BUFFERS_H
#define PELSKARI_CORE_BUFFERS_H

#include <stddef.h>
#include <stdint.h>

#include "core/geometry.h"

#define COLOR_TABLE_BYTES ((size_t)1 << 24)

// One manual correction as the log and the correction file hold it.
#pragma pack(push, 1)
struct correction_record {
    int32_t frame;     // first frame the stamp applies to
    int16_t duration;  // further frames it applies to
    int16_t pen;       // pen size 0..7, +100 when recorded with Ctrl
    int16_t x, y;      // the stamp's point
};
#pragma pack(pop)
static_assert(sizeof(correction_record) == 12, "correction records are packed in 12 bytes");

#define CORRECTION_LOG_CAPACITY 1048576
#define CORRECTION_LOG_BYTES ((size_t)CORRECTION_LOG_CAPACITY * sizeof(correction_record))

extern unsigned char* rgb_frame;            // PIXEL (b, g, r) at RGB_AT(x, y)
extern unsigned char* key_mask;             // 1 = keyed out, 0 = kept, at MASK_AT(x, y)
extern unsigned char* aux_map;              // table map while keying; visited marks of the fills later
extern unsigned char* color_table;          // bit t of entry b*65536 + g*256 + r: member of table t
extern uint32_t* pixel_list;                // key_mask positions: scratch of the clean-up stages and the table load
extern correction_record* correction_log;   // the recorded corrections, oldest first

// Commits the six buffers for frames up to the host's largest, host_max_w x
// host_max_h (at least the base geometry's; 0 when the host does not say),
// or, if those cannot be committed, for the base geometry. Afterwards either
// all are present (1) or none (0). Their contents are for the owners' resets
// to set.
int alloc_buffers(int host_max_w, int host_max_h);
// Releases whatever buffers are present.
void free_buffers(void);
// The buffers are committed (all or none are, so one stands for all).
inline int buffers_ready(void) { return rgb_frame != NULL; }

// Zeroes rows 0 .. h - 1 of a mask buffer (key_mask or aux_map).
void clear_mask_rows(unsigned char* mask, int h);

#endif
