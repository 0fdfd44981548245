// The records every host of ours hands the module, built one way for the
// simulated host, the Windows test host and the fuzz host, so that the module
// sees the same thing from each and their results can be compared byte for byte.
#ifndef PELSKARI_HOST_HOST_RECORDS_H
#define PELSKARI_HOST_HOST_RECORDS_H

#include <string.h>

#include <string>

#include "core/host_types.h"

namespace host {

// The name buffer the editor hands its file dialogs (MAX_PATH).
constexpr int kDialogNameBytes = 260;
// The largest frame the editor reports in SYS_INFO, per direction, unless told otherwise.
constexpr int kLargestFrameSide = 2048;

// The record func_proc gets for frame `frame` of `frame_count`: w x h pixels
// in rows `pitch` pixels apart at `edit`, the editor's scratch frame at `temp`.
inline FILTER_PROC_INFO proc_info(PIXEL_YC* edit, PIXEL_YC* temp, int w, int h, int pitch, int frame,
                                  int frame_count, void* editp) {
    FILTER_PROC_INFO info{};
    info.ycp_edit = edit;
    info.ycp_temp = temp;
    info.w = w;
    info.h = h;
    info.max_w = pitch;
    info.max_h = h;
    info.frame = frame;
    info.frame_n = frame_count;
    info.org_w = w;
    info.org_h = h;
    info.editp = editp;
    info.yc_size = sizeof(PIXEL_YC);
    info.line_size = pitch * (int)sizeof(PIXEL_YC);
    return info;
}

// The service table from a struct of static functions, one for each service
// the module calls, named as the table's slots.
template <typename Services>
EXFUNC service_table() {
    EXFUNC exfunc{};
    exfunc.get_ycp = Services::get_ycp;
    exfunc.is_editing = Services::is_editing;
    exfunc.is_saving = Services::is_saving;
    exfunc.get_frame = Services::get_frame;
    exfunc.filter_window_update = Services::filter_window_update;
    exfunc.get_file_info = Services::get_file_info;
    exfunc.is_filter_active = Services::is_filter_active;
    exfunc.rgb2yc = Services::rgb2yc;
    exfunc.yc2rgb = Services::yc2rgb;
    exfunc.dlg_get_load_name = Services::dlg_get_load_name;
    exfunc.dlg_get_save_name = Services::dlg_get_save_name;
    exfunc.get_sys_info = Services::get_sys_info;
    exfunc.exec_multi_thread_func = Services::exec_multi_thread_func;
    return exfunc;
}

// What get_sys_info fills in: the version text and the largest frame.
inline void fill_sys_info(SYS_INFO* sip, const std::string& version, int max_w, int max_h) {
    memset(sip, 0, sizeof *sip);
    sip->info = const_cast<LPSTR>(version.c_str());
    sip->max_w = max_w;
    sip->max_h = max_h;
}

// What get_file_info fills in for a video of `frames` frames whose first frame is w x h.
inline void fill_file_info(FILE_INFO* fip, const std::string& name, int w, int h, int frames) {
    memset(fip, 0, sizeof *fip);
    fip->name = const_cast<LPSTR>(name.c_str());
    fip->w = w;
    fip->h = h;
    fip->frame_n = frames;
}

// A file dialog's filter text as pairs of strings, each with its zero, up to
// and including the empty string that ends it.
inline std::string dialog_filter_text(const char* filter) {
    std::string text;
    for (const char* p = filter; p && *p; p += strlen(p) + 1) text.append(p, strlen(p) + 1);
    text.push_back('\0');
    return text;
}

// A chosen file written into the dialog's name buffer, cut to its size.
inline void write_dialog_name(LPSTR name, const std::string& path) {
    strncpy(name, path.c_str(), kDialogNameBytes - 1);
    name[kDialogNameBytes - 1] = 0;
}

}  // namespace host

#endif
