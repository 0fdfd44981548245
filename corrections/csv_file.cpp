// The correction file: one record per line, five comma-separated numbers in
// the order of the record's fields. Reading is lenient: any run of digits is a
// number and everything else separates numbers, so signs, points and spaces
// never stop a line from loading.
#include <stdio.h>

#include "core/file_dialog.h"
#include "core/file_size.h"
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

#define CSV_READ_CHUNK_BYTES 16384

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

static void show_too_large(FILTER* fp, const char* path) {
    char format[MESSAGE_BYTES];
    wsprintfA(format, TEXT_CSV_TOO_LARGE, (int)CORRECTION_FILE_LIMIT_BYTES, "%s");
    show_path_message(fp, format, path);
}

// The file as the pieces fgets would hand out into a CSV_LINE_BYTES buffer
// (a line and its end, or CSV_LINE_BYTES - 1 characters of a longer one),
// read a chunk at a time and never past CORRECTION_FILE_LIMIT_BYTES: a file that
// grows while it is read still ends.
struct csv_source {
    FILE* file;
    char chunk[CSV_READ_CHUNK_BYTES];
    size_t at, end;
    long long bytes_read;
    int too_large;
};

static int refill(csv_source* source) {
    if (source->too_large) return 0;
    size_t got = fread(source->chunk, 1, sizeof source->chunk, source->file);
    if (got == 0) return 0;
    if (source->bytes_read + (long long)got > CORRECTION_FILE_LIMIT_BYTES) {
        source->too_large = 1;
        return 0;
    }
    source->bytes_read += (long long)got;
    source->at = 0;
    source->end = got;
    return 1;
}

// The next piece into line, ended by a NUL; 0 when the file has no more.
static int next_piece(csv_source* source, char line[CSV_LINE_BYTES]) {
    int n = 0;
    while (n < CSV_LINE_BYTES - 1) {
        if (source->at == source->end && !refill(source)) break;
        char c = source->chunk[source->at++];
        line[n++] = c;
        if (c == '\n') break;
    }
    line[n] = 0;
    return n > 0;
}

enum csv_read_outcome { CSV_READ, CSV_LEFT_OUT, CSV_TOO_LARGE, CSV_READ_FAILED };

// Replaces the log with the records of the open file.
static csv_read_outcome read_records(csv_source* source) {
    corrections_state.correction_count = 0;
    char line[CSV_LINE_BYTES];
    uint32_t numbers[CSV_FIELDS];
    while (next_piece(source, line)) {
        if (!read_five_numbers(line, numbers)) continue;
        if (corrections_state.correction_count >= CSV_LOAD_LIMIT) return CSV_LEFT_OUT;
        correction_log[corrections_state.correction_count++] = record_from_numbers(numbers);
    }
    if (ferror(source->file)) return CSV_READ_FAILED;
    return source->too_large ? CSV_TOO_LARGE : CSV_READ;
}

int load_corrections(FILTER* fp, void* editp) {
    char name[FILE_NAME_BYTES];
    int result;
    if (!choose_csv_file(fp, editp, 0, name, &result)) return result;
    // Only a regular file is opened: a pipe would block the open, a device
    // or a folder has no end or no text.
    long long size = regular_file_size(name);
    if (size < 0) {
        show_path_message(fp, TEXT_CSV_OPEN_FAILED, name);
        return 0;
    }
    if (size > CORRECTION_FILE_LIMIT_BYTES) {
        show_too_large(fp, name);
        return 0;
    }
    FILE* file = fopen(name, "r");
    if (!file) {
        show_path_message(fp, TEXT_CSV_OPEN_FAILED, name);
        return 0;
    }
    csv_source source;
    source.file = file;
    source.at = source.end = 0;
    source.bytes_read = 0;
    source.too_large = 0;
    int32_t old_count = corrections_state.correction_count;
    csv_read_outcome outcome = read_records(&source);
    fclose(file);
    if (outcome == CSV_READ_FAILED || outcome == CSV_TOO_LARGE) {
        // Until the first record is stored the old log is untouched: keep it.
        if (corrections_state.correction_count == 0) corrections_state.correction_count = old_count;
        if (outcome == CSV_TOO_LARGE)
            show_too_large(fp, name);
        else
            show_path_message(fp, TEXT_CSV_READ_FAILED, name);
        return 0;
    }
    if (outcome == CSV_LEFT_OUT) show_too_many(fp, corrections_state.correction_count, name);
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
