// Commits and releases the six working buffers, all or nothing.
#include "core/buffers.h"

#include <string.h>

#include "core/bands.h"
#include "platform/win32.h"

unsigned char* rgb_frame;
unsigned char* key_mask;
unsigned char* aux_map;
unsigned char* color_table;
uint32_t* pixel_list;
correction_record* correction_log;

frame_geometry buffer_geometry = base_geometry;

// The buffers in the order they are committed, with their sizes in the
// current geometry.
struct buffer_row {
    void** pointer;
    size_t bytes;
};
#define BUFFER_COUNT 6
static void list_buffers(buffer_row rows[BUFFER_COUNT]) {
    const buffer_row list[BUFFER_COUNT] = {
        {(void**)&rgb_frame, RGB_BYTES},
        {(void**)&key_mask, MASK_BYTES},
        {(void**)&aux_map, MASK_BYTES},
        {(void**)&color_table, COLOR_TABLE_BYTES},
        {(void**)&pixel_list, PIXEL_LIST_BYTES},
        {(void**)&correction_log, CORRECTION_LOG_BYTES},
    };
    for (int i = 0; i < BUFFER_COUNT; ++i) rows[i] = list[i];
}

static int commit_all(void) {
    buffer_row rows[BUFFER_COUNT];
    list_buffers(rows);
    for (const buffer_row& row : rows) {
        if (*row.pointer) continue;
        *row.pointer = VirtualAlloc(NULL, row.bytes, MEM_COMMIT, PAGE_READWRITE);
        if (!*row.pointer) {
            free_buffers();
            return 0;
        }
    }
    return 1;
}

static int same_geometry(const frame_geometry& a, const frame_geometry& b) {
    return a.max_w == b.max_w && a.max_h == b.max_h && a.mask_row_shift == b.mask_row_shift &&
           a.rgb_row_shift == b.rgb_row_shift;
}

static int commit_for(const frame_geometry& g) {
    buffer_geometry = g;
    return commit_all();
}

int alloc_buffers(int host_max_w, int host_max_h) {
    if (buffers_ready()) return 1;  // all or none are there: nothing to add
    frame_geometry wanted = geometry_for(host_max_w, host_max_h);
    if (commit_for(wanted)) return 1;
    // larger frames then pass unchanged, as they would on a host of 2048
    return !same_geometry(wanted, base_geometry) && commit_for(base_geometry);
}

void free_buffers(void) {
    buffer_row rows[BUFFER_COUNT];
    list_buffers(rows);
    for (const buffer_row& row : rows) {
        if (*row.pointer) VirtualFree(*row.pointer, 0, MEM_RELEASE);
        *row.pointer = NULL;
    }
    buffer_geometry = base_geometry;  // none committed: no larger frame fits
}

static void clear_rows(int from, int to, void* mask) {
    memset((unsigned char*)mask + ((size_t)from << MASK_ROW_SHIFT), 0, (size_t)(to - from) << MASK_ROW_SHIFT);
}

// In bands on the host's threads: at the largest frames this is megabytes a time.
void clear_mask_rows(unsigned char* mask, int h) { run_in_bands(h, clear_rows, mask); }
