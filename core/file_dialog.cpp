/*
 * Prepares a load or save and builds the messages that name a path. begin_file_command checks the
 * state, derives a default name from the video's through build_default_name, then opens the host's
 * dialog with core_state.dialog_busy set, so that a second command arriving meanwhile gets
 * FILE_COMMAND_BUSY. show_path_message formats into a local buffer and hands it to show_message.
 */
#include "core/file_dialog.h"

#include <string.h>

#include "core/buffers.h"
#include "core/texts.h"

// Longest path put into a message: the rest of the text always fits.
#define MESSAGE_PATH_BYTES 512

// The lead bytes of two-byte characters in Shift-JIS.
static int is_dbcs_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

void build_default_name(FILTER* fp, void* editp, const char* suffix, char out[FILE_NAME_BYTES]) {
    out[0] = 0;
    FILE_INFO info;
    memset(&info, 0, sizeof info);
    if (!fp->exfunc->get_file_info || !fp->exfunc->get_file_info(editp, &info) || !info.name) return;
    size_t name_len = strnlen(info.name, FILE_NAME_BYTES);
    // A length equal to the limit means no terminator was found; below it, name_len + 1 bytes
    // include the terminator.
    if (name_len >= FILE_NAME_BYTES) return;
    char stem[FILE_NAME_BYTES];
    memcpy(stem, info.name, name_len + 1);
    PathRemoveExtensionA(stem);
    size_t stem_len = strlen(stem), suffix_len = strlen(suffix);
    if (stem_len + suffix_len >= FILE_NAME_BYTES) return;
    memcpy(out, stem, stem_len);
    memcpy(out + stem_len, suffix, suffix_len + 1);
}

file_command_start begin_file_command(FILTER* fp, void* editp, int saving, const char* filter, int filter_bytes,
                                      const char* suffix, char name[FILE_NAME_BYTES]) {
    if (core_state.dialog_busy) return FILE_COMMAND_BUSY;
    if (!fp || !editp || !fp->exfunc) return FILE_COMMAND_REFUSED;
    if (!fp->exfunc->is_editing(editp) || fp->exfunc->is_saving(editp) != 0 || !buffers_ready())
        return FILE_COMMAND_REFUSED;

    char default_name[FILE_NAME_BYTES];
    build_default_name(fp, editp, suffix, default_name);
    // The host takes the texts as writable strings: hand it copies.
    char filter_text[64];
    if (filter_bytes > (int)sizeof filter_text) return FILE_COMMAND_REFUSED;
    // Copied by count, so zero bytes inside the filter survive.
    memcpy(filter_text, filter, filter_bytes);

    core_state.dialog_busy = 1;
    memset(name, 0, FILE_NAME_BYTES);
    BOOL chosen = saving ? fp->exfunc->dlg_get_save_name(name, filter_text, default_name)
                         : fp->exfunc->dlg_get_load_name(name, filter_text, default_name);
    core_state.dialog_busy = 0;
    name[FILE_NAME_BYTES - 1] = 0;
    return chosen == 1 ? FILE_COMMAND_CHOSEN : FILE_COMMAND_REFUSED;
}

void show_message(FILTER* fp, const char* text) { MessageBoxA(fp ? fp->hwnd : NULL, text, TEXT_CAPTION, MB_OK); }

void format_path_message(char out[MESSAGE_BYTES], const char* format, const char* path) {
    char shown[MESSAGE_PATH_BYTES + 1];
    size_t n = 0;
    while (path[n] && n < MESSAGE_PATH_BYTES) {
        // A lead byte right before the terminator counts as one byte, so the scan cannot jump over
        // the end.
        size_t step = is_dbcs_lead((unsigned char)path[n]) && path[n + 1] ? 2 : 1;
        // At n = 511 a two-byte character would end at 513, past 512, so the text stops at 511
        // bytes.
        if (n + step > MESSAGE_PATH_BYTES) break;
        n += step;
    }
    memcpy(shown, path, n);
    shown[n] = 0;
    wsprintfA(out, format, shown);
}

void show_path_message(FILTER* fp, const char* format, const char* path) {
    char text[MESSAGE_BYTES];
    format_path_message(text, format, path);
    show_message(fp, text);
}
