// Writing a file so that a failure never costs the old one: the new content
// goes to a file beside the target, which replaces the target only once every
// byte is written and the file closed cleanly.
#ifndef PELSKARI_CORE_REPLACE_FILE_H
#define PELSKARI_CORE_REPLACE_FILE_H

#include <stdio.h>

#include "core/file_dialog.h"

struct replacement_file {
    FILE* file;
    char temp_name[FILE_NAME_BYTES + 16];
    char target_name[FILE_NAME_BYTES];
};

// Opens the file beside target ("wb" or "w"); 1 on success.
int open_replacement(replacement_file* rf, const char* target, const char* mode);
// Closes it and moves it over the target; 1 on success. On any failure the
// new file is removed and the target is as it was.
int commit_replacement(replacement_file* rf);
// Closes and removes the new file.
void abandon_replacement(replacement_file* rf);

#endif
