// The table file: table_header, table_settings and color_table one after the
// other, byte for byte as held in memory. A save goes to a new file that
// replaces the old one only when complete; a load takes all three blocks from
// a complete file or changes nothing.
#include <stdio.h>
#include <string.h>

#include "core/buffers.h"
#include "core/file_dialog.h"
#include "core/replace_file.h"
#include "core/settings.h"
#include "core/texts.h"
#include "tables/tables.h"

static_assert(sizeof tables_state.table_header == 128 && sizeof tables_state.table_settings == 64, "the file's block sizes");
static_assert(TABLE_FILE_BYTES == 128 + 64 + ((size_t)1 << 24), "the table file's length");
static_assert((size_t)BASE_FRAME_SIDE * BASE_FRAME_SIDE * sizeof *pixel_list >= COLOR_TABLE_BYTES,
              "a loaded colour table is staged in pixel_list, at least this large in every geometry");

static file_command_start begin_table_command(FILTER* fp, void* editp, int saving, char name[FILE_NAME_BYTES]) {
    return begin_file_command(fp, editp, saving, TEXT_TABLE_FILE_FILTER, (int)sizeof TEXT_TABLE_FILE_FILTER,
                              TEXT_TABLE_FILE_SUFFIX, name);
}

int save_tables(FILTER* fp, void* editp) {
    char name[FILE_NAME_BYTES];
    file_command_start start = begin_table_command(fp, editp, 1, name);
    if (start != FILE_COMMAND_CHOSEN) return start == FILE_COMMAND_BUSY;

    replacement_file rf;
    if (!open_replacement(&rf, name, "wb")) {
        show_path_message(fp, TEXT_TABLE_SAVE_OPEN_FAILED, name);
        return 0;
    }
    int written = fwrite(&tables_state.table_header, sizeof tables_state.table_header, 1, rf.file) == 1 &&
                  fwrite(tables_state.table_settings, sizeof tables_state.table_settings, 1, rf.file) == 1 &&
                  fwrite(color_table, COLOR_TABLE_BYTES, 1, rf.file) == 1;
    if (!written) {
        abandon_replacement(&rf);
        show_path_message(fp, TEXT_TABLE_SAVE_WRITE_FAILED, name);
        return 0;
    }
    if (!commit_replacement(&rf)) {
        show_path_message(fp, TEXT_TABLE_SAVE_WRITE_FAILED, name);
        return 0;
    }
    return 1;
}

// The file's length, or -1 when it cannot be told; leaves the file at its start.
static long long file_length(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long long length = ftell(f);
    if (fseek(f, 0, SEEK_SET) != 0) return -1;
    return length;
}

enum load_outcome { LOADED, WRONG_SIZE, WRONG_FORMAT, READ_FAILED };

// Reads the whole file into the staging areas: the header into
// table_header_staging, the settings into `settings`, the colour table into
// pixel_list (free between frames, and at least as large). Nothing live changes.
static load_outcome read_table_file(FILE* f, int32_t settings[SETTINGS_WORDS]) {
    if (file_length(f) != (long long)TABLE_FILE_BYTES) return WRONG_SIZE;
    if (fread(tables_state.table_header_staging, sizeof tables_state.table_header_staging, 1, f) != 1) return READ_FAILED;
    if (memcmp(tables_state.table_header_staging, TABLE_MAGIC, TABLE_MAGIC_BYTES) != 0) return WRONG_FORMAT;
    if (fread(settings, sizeof(int32_t) * SETTINGS_WORDS, 1, f) != 1) return READ_FAILED;
    if (fread(pixel_list, COLOR_TABLE_BYTES, 1, f) != 1) return READ_FAILED;
    // The file may have grown since its length was taken.
    if (fgetc(f) != EOF || ferror(f)) return WRONG_SIZE;
    return LOADED;
}

int load_tables(FILTER* fp, void* editp) {
    char name[FILE_NAME_BYTES];
    file_command_start start = begin_table_command(fp, editp, 0, name);
    if (start != FILE_COMMAND_CHOSEN) return start == FILE_COMMAND_BUSY;
    if (!pixel_list || !color_table) return 0;

    FILE* f = fopen(name, "rb");
    if (!f) {
        show_path_message(fp, TEXT_TABLE_LOAD_OPEN_FAILED, name);
        return 0;
    }
    int32_t settings[SETTINGS_WORDS];
    load_outcome outcome = read_table_file(f, settings);
    fclose(f);
    switch (outcome) {
    case LOADED:
        break;
    case WRONG_SIZE:
        show_path_message(fp, TEXT_TABLE_WRONG_SIZE, name);
        return 0;
    case WRONG_FORMAT:
        show_message(fp, TEXT_TABLE_WRONG_FORMAT);
        return 0;
    case READ_FAILED:
        show_path_message(fp, TEXT_TABLE_READ_FAILED, name);
        return 0;
    }

    memcpy(&tables_state.table_header, tables_state.table_header_staging, sizeof tables_state.table_header);
    memcpy(tables_state.table_settings, settings, sizeof tables_state.table_settings);
    memcpy(color_table, pixel_list, COLOR_TABLE_BYTES);
    copy_settings_back(fp, settings);
    if (fp->exfunc->filter_window_update) fp->exfunc->filter_window_update(fp);
    return 1;
}

void clear_color_table(FILTER* fp) {
    if (!color_table) return;
    if (MessageBoxA(fp ? fp->hwnd : NULL, TEXT_TABLE_CLEAR_QUESTION, TEXT_CAPTION, MB_YESNO) != IDYES) return;
    memset(color_table, 0, COLOR_TABLE_BYTES);
}

int count_table_file_colors(const unsigned char* file, size_t bytes, long counts[TABLE_COUNT]) {
    if (bytes != TABLE_FILE_BYTES || memcmp(file, TABLE_MAGIC, TABLE_MAGIC_BYTES) != 0) return 0;
    // how often each entry occurs, then the tables each entry's bits are members of
    long occurs[256] = {0};
    const unsigned char* colors = file + TABLE_FILE_COLORS_AT;
    for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i) ++occurs[colors[i]];
    for (int t = 0; t < TABLE_COUNT; ++t) {
        counts[t] = 0;
        for (int value = 1; value < 256; ++value)
            if (value & (1 << t)) counts[t] += occurs[value];
    }
    return 1;
}
