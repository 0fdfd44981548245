#include "core/replace_file.h"

#include <string.h>

#define TEMP_SUFFIX ".pelskari-new"
#define SHORT_TEMP_SUFFIX "~"
#define NAME_PART_BYTES 255  // the longest name of one file or folder

static int is_dbcs_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// Where the last path element starts; a double-byte character's trail byte
// is never a separator.
static size_t name_start(const char* path) {
    size_t start = 0;
    for (size_t i = 0; path[i]; ++i) {
        unsigned char c = (unsigned char)path[i];
        if (is_dbcs_lead(c) && path[i + 1]) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':') start = i + 1;
    }
    return start;
}

// The longest head of name[0, len) of at most limit bytes that ends between characters.
static size_t whole_characters(const char* name, size_t len, size_t limit) {
    size_t n = 0;
    while (n < len) {
        size_t step = is_dbcs_lead((unsigned char)name[n]) && n + 1 < len ? 2 : 1;
        if (n + step > limit) break;
        n += step;
    }
    return n;
}

// The name beside target: target plus the suffix where that fits, and where
// it would not, target with the end of its last element given up for the
// suffix, so the new file fits wherever the target does.
static int build_temp_name(char* temp, size_t temp_bytes, const char* target, size_t len) {
    size_t base = name_start(target), base_len = len - base;
    size_t suffix_len = sizeof TEMP_SUFFIX - 1;
    if (base_len + suffix_len <= NAME_PART_BYTES && len + suffix_len < FILE_NAME_BYTES) {
        memcpy(temp, target, len);
        memcpy(temp + len, TEMP_SUFFIX, suffix_len + 1);
        return 1;
    }
    const char* suffix = base_len > suffix_len ? TEMP_SUFFIX : SHORT_TEMP_SUFFIX;
    suffix_len = strlen(suffix);
    if (base_len < suffix_len) return 0;
    size_t keep = base + whole_characters(target + base, base_len, base_len - suffix_len);
    if (keep + suffix_len + 1 > temp_bytes) return 0;
    memcpy(temp, target, keep);
    memcpy(temp + keep, suffix, suffix_len + 1);
    return 1;
}

int open_replacement(replacement_file* rf, const char* target, const char* mode) {
    rf->file = NULL;
    size_t len = strlen(target);
    if (len == 0 || len >= sizeof rf->target_name) return 0;
    if (!build_temp_name(rf->temp_name, sizeof rf->temp_name, target, len)) return 0;
    memcpy(rf->target_name, target, len + 1);
    rf->file = fopen(rf->temp_name, mode);
    return rf->file != NULL;
}

int commit_replacement(replacement_file* rf) {
    if (!rf->file) return 0;
    int ok = fflush(rf->file) == 0 && !ferror(rf->file);
    ok = (fclose(rf->file) == 0) && ok;
    rf->file = NULL;
    // ReplaceFileA keeps what the old file had (its attributes, its access
    // rights); a target that does not exist yet is simply moved into place.
    if (ok)
        ok = ReplaceFileA(rf->target_name, rf->temp_name, NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL) != 0 ||
             MoveFileExA(rf->temp_name, rf->target_name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) remove(rf->temp_name);
    return ok;
}

void abandon_replacement(replacement_file* rf) {
    if (rf->file) fclose(rf->file);
    rf->file = NULL;
    remove(rf->temp_name);
}
