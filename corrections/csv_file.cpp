// The correction file: one record per line, five comma-separated numbers in
// the order of the record's fields. Reading is lenient: any run of digits is a
// number and everything else separates numbers, so signs, points and spaces
// never stop a line from loading.
#include <stdio.h>

#include "core/file_dialog.h"
#include "core/replace_file.h"
#include "core/texts.h"
#include "corrections/corrections.h"

#define CSV_LINE_FORMAT "%6d, %5d, %3d, %4d, %4d\n"
#define CSV_LINE_BYTES 512  // a longer line is read, and parsed, in pieces of 511 characters
#define CSV_FIELDS 5
#define LOW_15_BITS 0x7fff
#define LOW_8_BITS 0xff

// Loading stops at the number of records recording may reach, so a loaded log
// behaves like a recorded one: full at this count, recordable after an undo.
#define CSV_LOAD_LIMIT CORRECTION_LOG_LIMIT

// 1 when the user chose a file; otherwise *result is what the command reports
// (1 while another dialog is open, else 0).
static int choose_csv_file(FILTER* fp, void* editp, int saving, char name[FILE_NAME_BYTES], int* result) {
    file_command_start start = begin_file_command(fp, editp, saving, TEXT_CSV_FILE_FILTER,
                                                  (int)sizeof TEXT_CSV_FILE_FILTER, TEXT_CSV_FILE_SUFFIX, name);
    *result = start == FILE_COMMAND_BUSY;
    return start == FILE_COMMAND_CHOSEN;
}

// The first five numbers of a line; 0 when it holds fewer. Numbers wrap at 32 bits.
static int read_five_numbers(const char* line, uint32_t numbers[CSV_FIELDS]) {
    int count = 0, in_number = 0;
    uint32_t value = 0;
    for (const char* p = line;; ++p) {
        unsigned c = (unsigned char)*p;
        if (c >= '0' && c <= '9') {
            value = value * 10u + (c - '0');
            in_number = 1;
            continue;
        }
        if (in_number) {
            numbers[count++] = value;
            if (count == CSV_FIELDS) return 1;
            value = 0;
            in_number = 0;
        }
        if (c == 0) return 0;
    }
}

static correction_record record_from_numbers(const uint32_t n[CSV_FIELDS]) {
    correction_record r;
    r.frame = (int32_t)n[0];
    r.duration = (int16_t)(n[1] & LOW_15_BITS);
    r.pen = (int16_t)(n[2] & LOW_8_BITS);
    r.x = (int16_t)(n[3] & LOW_15_BITS);
    r.y = (int16_t)(n[4] & LOW_15_BITS);
    return r;
}

static void show_too_many(FILTER* fp, int loaded, const char* path) {
    // Put the count in first; the path then goes through the bounded path message.
    char format[MESSAGE_BYTES];
    wsprintfA(format, TEXT_CSV_TOO_MANY, loaded, "%s");
    show_path_message(fp, format, path);
}

int load_corrections(FILTER* fp, void* editp) {
    char name[FILE_NAME_BYTES];
    int result;
    if (!choose_csv_file(fp, editp, 0, name, &result)) return result;
    FILE* file = fopen(name, "r");
    if (!file) {
        show_path_message(fp, TEXT_CSV_OPEN_FAILED, name);
        return 0;
    }
    int32_t old_count = corrections_state.correction_count;
    corrections_state.correction_count = 0;
    int left_out = 0;
    char line[CSV_LINE_BYTES];
    uint32_t numbers[CSV_FIELDS];
    while (fgets(line, sizeof line, file)) {
        if (!read_five_numbers(line, numbers)) continue;
        if (corrections_state.correction_count >= CSV_LOAD_LIMIT) {
            left_out = 1;
            break;
        }
        correction_log[corrections_state.correction_count++] = record_from_numbers(numbers);
    }
    int read_failed = ferror(file);
    fclose(file);
    if (read_failed) {
        // Until the first record is stored the old log is untouched: keep it.
        if (corrections_state.correction_count == 0) corrections_state.correction_count = old_count;
        show_path_message(fp, TEXT_CSV_READ_FAILED, name);
        return 0;
    }
    if (left_out) show_too_many(fp, corrections_state.correction_count, name);
    return 1;
}

// Writes the log into a new file beside the chosen one, which replaces it only
// when every line is written: a failed save keeps the old file.
int save_corrections(FILTER* fp, void* editp) {
    char name[FILE_NAME_BYTES];
    int result;
    if (!choose_csv_file(fp, editp, 1, name, &result)) return result;
    replacement_file out;
    if (!open_replacement(&out, name, "w")) {
        show_path_message(fp, TEXT_CSV_OPEN_FAILED, name);
        return 0;
    }
    int written = 1;
    for (int32_t i = 0; i < corrections_state.correction_count && written; ++i) {
        const correction_record* r = &correction_log[i];
        written = fprintf(out.file, CSV_LINE_FORMAT, r->frame, r->duration, r->pen, r->x, r->y) > 0;
    }
    if (!written) {
        abandon_replacement(&out);
    } else if (commit_replacement(&out)) {
        return 1;
    }
    show_path_message(fp, TEXT_CSV_WRITE_FAILED, name);
    return 0;
}
