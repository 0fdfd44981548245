// Commits and releases the six working buffers, all or nothing. Memory is
// committed once at start and kept, so no frame or message ever allocates.
#include "plugin/buffers.h"

#include <string.h>

#include "cleanup/cleanup.h"
#include "corrections/corrections.h"
#include "pipeline/pipeline.h"
#include "tables/tables.h"

static void* commit(size_t bytes) { return VirtualAlloc(NULL, bytes, MEM_COMMIT, PAGE_READWRITE); }

// Takes the pointer by reference so that the buffer variable itself becomes NULL; releasing it a
// second time then does nothing.
template <typename T>
static void release(T*& buffer) {
    if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
    buffer = NULL;
}

// The undo step for a failure after color_table is in place; the earlier failures release just
// what precedes them.
static void release_first_four(void) {
    release(rgb_frame);
    release(key_mask);
    release(aux_map);
    release(color_table);
}

// A buffer already present is kept and only absent ones are committed, in a fixed order, so each
// failure branch knows which ones to give back.
void alloc_buffers(void) {
    if (!rgb_frame && !(rgb_frame = (unsigned char*)commit(RGB_BYTES))) return;
    if (!key_mask && !(key_mask = (unsigned char*)commit(MASK_BYTES))) {
        release(rgb_frame);
        return;
    }
    if (!aux_map && !(aux_map = (unsigned char*)commit(MASK_BYTES))) {
        release(rgb_frame);
        release(key_mask);
        return;
    }
    if (!color_table && !(color_table = (unsigned char*)commit(COLOR_TABLE_BYTES))) {
        release(rgb_frame);
        release(key_mask);
        release(aux_map);
        return;
    }
    // This runs on each call that gets this far, so a table that was already present is emptied
    // too.
    memset(color_table, 0, COLOR_TABLE_BYTES);
    write_table_magic();
    if (!pixel_list && !(pixel_list = (uint32_t*)commit(PIXEL_LIST_BYTES))) {
        release_first_four();
        return;
    }
    if (!correction_log) {
        correction_log = (correction_record*)commit(CORRECTION_LOG_BYTES);
        // The count restarts only with a newly committed log; an existing log keeps its records.
        correction_count = 0;
        if (!correction_log) {
            release_first_four();
            release(pixel_list);
            return;
        }
    }
}

void free_buffers(void) {
    if (correction_log) correction_count = 0;
    release(correction_log);
    release(pixel_list);
    release(color_table);
    release(key_mask);
    release(aux_map);
    release(rgb_frame);
    cached_frame_no = -1;  // the conversion it held is gone with it
}
