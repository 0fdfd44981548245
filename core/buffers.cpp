// Commits and releases the six working buffers, all or nothing.
#include "core/buffers.h"

#include <string.h>

#include "platform/win32.h"

unsigned char* rgb_frame;
unsigned char* key_mask;
unsigned char* aux_map;
unsigned char* color_table;
uint32_t* pixel_list;
correction_record* correction_log;

// The buffers in the order they are committed.
struct buffer_row {
    void** pointer;
    size_t bytes;
};
static const buffer_row buffer_rows[] = {
    {(void**)&rgb_frame, RGB_BYTES},
    {(void**)&key_mask, MASK_BYTES},
    {(void**)&aux_map, MASK_BYTES},
    {(void**)&color_table, COLOR_TABLE_BYTES},
    {(void**)&pixel_list, PIXEL_LIST_BYTES},
    {(void**)&correction_log, CORRECTION_LOG_BYTES},
};

int alloc_buffers(void) {
    for (const buffer_row& row : buffer_rows) {
        if (*row.pointer) continue;
        *row.pointer = VirtualAlloc(NULL, row.bytes, MEM_COMMIT, PAGE_READWRITE);
        if (!*row.pointer) {
            free_buffers();
            return 0;
        }
    }
    return 1;
}

void free_buffers(void) {
    for (const buffer_row& row : buffer_rows) {
        if (*row.pointer) VirtualFree(*row.pointer, 0, MEM_RELEASE);
        *row.pointer = NULL;
    }
}

void clear_mask_rows(unsigned char* mask, int h) { memset(mask, 0, (size_t)h << MASK_ROW_SHIFT); }
