// What the two file commands share: the dialog flag, the default file name
// beside the video, the host's file dialog and the messages that name a path.
#ifndef PELSKARI_CORE_FILE_DIALOG_H
#define PELSKARI_CORE_FILE_DIALOG_H

#include <stddef.h>

#include "core/host_types.h"
#include "core/state.h"

#define FILE_NAME_BYTES 260  // the host dialog's name buffer
#define MESSAGE_BYTES 1024   // wsprintfA writes at most this much

enum file_command_start {
    FILE_COMMAND_BUSY,     // a dialog is already open: the command does nothing and reports 1
    FILE_COMMAND_REFUSED,  // not possible now, or the dialog was cancelled: report 0
    FILE_COMMAND_CHOSEN,   // name holds the chosen file
};

// The common start of a load or save: the guards, the default name (video path
// without extension plus suffix), the host's dialog with dialog_busy set.
file_command_start begin_file_command(FILTER* fp, void* editp, int saving, const char* filter, int filter_bytes,
                                      const char* suffix, char name[FILE_NAME_BYTES]);

// The default name; empty when the host gives no name or the result would not fit.
void build_default_name(FILTER* fp, void* editp, const char* suffix, char out[FILE_NAME_BYTES]);

// A message box owned by the filter window with the filter's caption and OK.
void show_message(FILTER* fp, const char* text);
// The same with a path put in place of the format's %s, cut short if need be
// (never inside a double-byte character) so the text always fits.
void show_path_message(FILTER* fp, const char* format, const char* path);
// Formats a message with a path (and, where the format has one, a number before it).
void format_path_message(char out[MESSAGE_BYTES], const char* format, const char* path);

#endif
