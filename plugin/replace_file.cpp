/*
 * Writes go to a temporary name beside the target, which is renamed over it only after a clean
 * flush and close, so a failed save leaves the old file intact.
 */
#include "plugin/replace_file.h"

#include <string.h>

#define TEMP_SUFFIX ".pelskari-new"

int open_replacement(replacement_file* rf, const char* target, const char* mode) {
    rf->file = NULL;
    size_t len = strlen(target);
    // The suffix's sizeof is 14, counting its terminating zero.
    if (len == 0 || len >= sizeof rf->target_name || len + sizeof TEMP_SUFFIX > sizeof rf->temp_name) return 0;
    memcpy(rf->target_name, target, len + 1);
    memcpy(rf->temp_name, target, len);
    memcpy(rf->temp_name + len, TEMP_SUFFIX, sizeof TEMP_SUFFIX);
    rf->file = fopen(rf->temp_name, mode);
    return rf->file != NULL;
}

int commit_replacement(replacement_file* rf) {
    if (!rf->file) return 0;
    int ok = fflush(rf->file) == 0 && !ferror(rf->file);
    // fclose stands first so the file is closed even when flushing failed.
    ok = (fclose(rf->file) == 0) && ok;
    rf->file = NULL;
    if (ok) ok = MoveFileExA(rf->temp_name, rf->target_name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) remove(rf->temp_name);
    return ok;
}

void abandon_replacement(replacement_file* rf) {
    if (rf->file) fclose(rf->file);
    rf->file = NULL;
    remove(rf->temp_name);
}
