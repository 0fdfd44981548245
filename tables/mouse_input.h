// What colour picking and range setting read from a mouse message.
#ifndef PELSKARI_TABLES_MOUSE_INPUT_H
#define PELSKARI_TABLES_MOUSE_INPUT_H

#include <stdint.h>

#include "core/host_types.h"

// The packed pointer position: x in the low 16 bits, y in the high, each signed.
inline int position_x(LPARAM position) { return (int16_t)((uint32_t)position & 0xffff); }
inline int position_y(LPARAM position) { return (int16_t)(((uint32_t)position >> 16) & 0xffff); }

// Mouse paths refuse while the host writes its output (is_saving exactly 1)
// and unless the filter is switched on (is_filter_active exactly 1).
inline int mouse_path_allowed(FILTER* fp, void* editp) {
    return fp && fp->exfunc && fp->exfunc->is_editing(editp) && fp->exfunc->is_saving(editp) != 1 &&
           fp->exfunc->is_filter_active(fp) == 1;
}

#endif
