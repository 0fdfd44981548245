// The editor's filter plug-in records, declared by us with the byte layout the
// editor uses on 32-bit Windows (checked by the static assertions at the end).
#ifndef PELSKARI_CORE_HOST_TYPES_H
#define PELSKARI_CORE_HOST_TYPES_H

#include "platform/win32.h"

#if defined(_WIN32)
// The caller pops the arguments under __cdecl. A callback declared without HOST_CALL could take
// the build's default convention instead, and on 32-bit x86 a mismatch leaves the stack pointer
// wrong after the call.
#define HOST_CALL __cdecl
// Here the callee pops the arguments, so this macro and HOST_CALL cannot stand in for each other
// on 32-bit Windows.
#define HOST_EXPORT_CALL __stdcall
#define HOST_EXPORT extern "C" __declspec(dllexport)
#else
#define HOST_CALL
#define HOST_EXPORT_CALL
#define HOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Three shorts with no padding, 6 bytes a pixel. The fields are signed and wider than the ranges
// noted, so a sum can pass them without wrapping at once.
struct PIXEL_YC {
    short y;   // 0..4096
    short cb;  // -2048..2048
    short cr;  // -2048..2048
};

// Blue comes first, as in a 24-bit Windows bitmap, so red and blue swap if the bytes are read as
// RGB.
struct PIXEL {
    unsigned char b, g, r;
};

// Declared ahead because the callback types below take a FILTER* while FILTER itself holds
// pointers of those types.
struct FILTER;

struct FILTER_PROC_INFO {
    int flag;
    PIXEL_YC* ycp_edit;
    PIXEL_YC* ycp_temp;
    int w, h;
    int max_w, max_h;
    int frame;
    int frame_n;
    int org_w, org_h;
    short* audiop;
    int audio_n;
    int audio_ch;
    PIXEL* pixelp;
    void* editp;
    int yc_size;
    int line_size;
    // Eight words from offset 72 bring the record to its asserted 104 bytes.
    int reserve[8];
};

// Only flag and name have their offsets asserted, so the order and width of the later fields must
// be kept by hand.
struct FILE_INFO {
    int flag;
    LPSTR name;
    int w, h;
    int video_rate, video_scale;
    int audio_rate, audio_ch;
    int frame_n;
    DWORD video_decode_format;
    int video_decode_bit;
    int audio_n;
    int reserve[4];
};

struct SYS_INFO {
    int flag;
    LPSTR info;
    int filter_n;
    int min_w, min_h;
    int max_w, max_h;
    int max_frame;
    LPSTR edit_name;
    LPSTR project_name;
    LPSTR output_name;
    int vram_w, vram_h;
    int vram_yc_size;
    int vram_line_size;
    HFONT hfont;
    int build;
    int reserve[2];
};

// The two untyped pointers have the same names as those given to exec_multi_thread_func; the
// function has to cast them back to the types its caller passed.
typedef void(HOST_CALL* MULTI_THREAD_FUNC)(int thread_id, int thread_num, void* param1, void* param2);

// The host's service table. Slots the module does not call keep their place as
// untyped pointers; the slot number is the index in units of one pointer.
struct EXFUNC {
    void* slot0;
    void*(HOST_CALL* get_ycp)(void* editp, int n);                            // 1
    void* slot2;
    void* slot3;
    BOOL(HOST_CALL* is_editing)(void* editp);                                 // 4
    BOOL(HOST_CALL* is_saving)(void* editp);                                  // 5
    int(HOST_CALL* get_frame)(void* editp);                                   // 6
    // Slots 7 to 20 are 20 - 7 + 1 = 14 pointers, which puts filter_window_update at slot 21.
    // Giving one of them a type means splitting the array without changing the total.
    void* slot7_20[14];
    BOOL(HOST_CALL* filter_window_update)(void* fp);                          // 21
    void* slot22;
    BOOL(HOST_CALL* get_file_info)(void* editp, FILE_INFO* fip);              // 23
    void* slot24;
    BOOL(HOST_CALL* is_filter_active)(void* fp);                              // 25
    void* slot26_29[4];
    // The two converters take their pointers in opposite order: this one has the YC row first,
    // yc2rgb the RGB row.
    BOOL(HOST_CALL* rgb2yc)(PIXEL_YC* ycp, PIXEL* pixelp, int w);             // 30
    BOOL(HOST_CALL* yc2rgb)(PIXEL* pixelp, PIXEL_YC* ycp, int w);             // 31
    // No buffer size is passed along with name, so the caller must bring a buffer large enough for
    // a full path.
    BOOL(HOST_CALL* dlg_get_load_name)(LPSTR name, LPSTR filter, LPSTR def);  // 32
    BOOL(HOST_CALL* dlg_get_save_name)(LPSTR name, LPSTR filter, LPSTR def);  // 33
    void* slot34_39[6];
    BOOL(HOST_CALL* get_sys_info)(void* editp, SYS_INFO* sip);                // 40
    void* slot41_50[10];
    BOOL(HOST_CALL* exec_multi_thread_func)(MULTI_THREAD_FUNC func, void* param1, void* param2);  // 51
    void* slot52_63[12];
};

typedef BOOL(HOST_CALL* FILTER_PROC_FUNC)(FILTER* fp, FILTER_PROC_INFO* fpip);
// One type serves both func_init and func_exit.
typedef BOOL(HOST_CALL* FILTER_INIT_FUNC)(FILTER* fp);
// Not a Win32 WNDPROC: it returns BOOL, takes two more arguments and uses HOST_CALL, so it cannot
// be registered as a window procedure.
typedef BOOL(HOST_CALL* FILTER_WNDPROC_FUNC)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                             void* editp, FILTER* fp);

struct FILTER {
    int flag;
    int x, y;
    LPSTR name;
    // Gives the length of the four parallel arrays that follow; entry i of each describes track
    // bar i.
    int track_n;
    LPSTR* track_name;
    int* track_default;
    int* track_s;
    int* track_e;
    int check_n;
    LPSTR* check_name;
    int* check_default;
    FILTER_PROC_FUNC func_proc;
    FILTER_INIT_FUNC func_init;
    FILTER_INIT_FUNC func_exit;
    BOOL(HOST_CALL* func_update)(FILTER* fp, int status);
    FILTER_WNDPROC_FUNC func_WndProc;
    // Indexed by track_index, as check below is by check_index.
    int* track;
    int* check;
    void* ex_data_ptr;
    int ex_data_size;
    LPSTR information;
    BOOL(HOST_CALL* func_save_start)(FILTER* fp, int s, int e, void* editp);
    BOOL(HOST_CALL* func_save_end)(FILTER* fp, void* editp);
    EXFUNC* exfunc;
    HWND hwnd;
    HINSTANCE dll_hinst;
    void* ex_data_def;
    BOOL(HOST_CALL* func_is_saveframe)(FILTER* fp, void* editp, int saveno, int frame, int fps, int edit_flag,
                                       int inter);
    BOOL(HOST_CALL* func_project_load)(FILTER* fp, void* editp, void* data, int size);
    // The size is a pointer here but a plain int in func_project_load, so a save can report a
    // length back.
    BOOL(HOST_CALL* func_project_save)(FILTER* fp, void* editp, void* data, int* size);
    BOOL(HOST_CALL* func_modify_title)(FILTER* fp, void* editp, int frame, LPSTR title, int max_title);
    LPSTR dll_path;
    int reserve[2];
};

// The registration record the export hands over has the same layout.
typedef FILTER FILTER_DLL;

// Registration flags.
enum : int {
    // Each flag is a single bit, so they combine with | in FILTER::flag.
    FILTER_FLAG_EX_INFORMATION = 0x00040000,
    FILTER_FLAG_MAIN_MESSAGE = 0x40000000,
};

// Messages the host sends to func_WndProc.
enum : UINT {
    // These values lie above WM_USER (0x400), in the range Windows leaves to private messages.
    WM_FILTER_INIT = 0x467,
    WM_FILTER_MAIN_MOUSE_DOWN = 0x478,
    WM_FILTER_MAIN_MOUSE_MOVE = 0x47a,
    WM_FILTER_MAIN_KEY_DOWN = 0x47b,
};

// Mouse key flags in wparam of the main-window mouse messages.
enum : int {
    // Same bits as MK_LBUTTON, MK_SHIFT and MK_CONTROL. Test them with &, since Shift with the
    // left button arrives as 0x5.
    MOUSE_FLAG_LBUTTON = 0x1,
    MOUSE_FLAG_SHIFT = 0x4,
    MOUSE_FLAG_CONTROL = 0x8,
};

#if defined(_WIN32) && !defined(_WIN64)
#include <stddef.h>
// A field that moves stops the build with its name, such as "FILTER.track". The checks are limited
// to 32-bit Windows because the offsets count pointers as 4 bytes.
#define HOST_LAYOUT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)
HOST_LAYOUT(FILTER, flag, 0);
HOST_LAYOUT(FILTER, x, 4);
HOST_LAYOUT(FILTER, y, 8);
HOST_LAYOUT(FILTER, name, 12);
HOST_LAYOUT(FILTER, track_n, 16);
HOST_LAYOUT(FILTER, track_name, 20);
HOST_LAYOUT(FILTER, track_default, 24);
HOST_LAYOUT(FILTER, track_s, 28);
HOST_LAYOUT(FILTER, track_e, 32);
HOST_LAYOUT(FILTER, check_n, 36);
HOST_LAYOUT(FILTER, check_name, 40);
HOST_LAYOUT(FILTER, check_default, 44);
HOST_LAYOUT(FILTER, func_proc, 48);
HOST_LAYOUT(FILTER, func_init, 52);
HOST_LAYOUT(FILTER, func_exit, 56);
HOST_LAYOUT(FILTER, func_update, 60);
HOST_LAYOUT(FILTER, func_WndProc, 64);
HOST_LAYOUT(FILTER, track, 68);
HOST_LAYOUT(FILTER, check, 72);
HOST_LAYOUT(FILTER, ex_data_ptr, 76);
HOST_LAYOUT(FILTER, ex_data_size, 80);
HOST_LAYOUT(FILTER, information, 84);
HOST_LAYOUT(FILTER, func_save_start, 88);
HOST_LAYOUT(FILTER, func_save_end, 92);
HOST_LAYOUT(FILTER, exfunc, 96);
HOST_LAYOUT(FILTER, hwnd, 100);
HOST_LAYOUT(FILTER, dll_hinst, 104);
HOST_LAYOUT(FILTER, ex_data_def, 108);
HOST_LAYOUT(FILTER, func_is_saveframe, 112);
HOST_LAYOUT(FILTER, func_project_load, 116);
HOST_LAYOUT(FILTER, func_project_save, 120);
HOST_LAYOUT(FILTER, func_modify_title, 124);
HOST_LAYOUT(FILTER, dll_path, 128);
// Catches what the offsets cannot, a change after dll_path: 128 + 4 + two reserved ints of 4 =
// 140.
static_assert(sizeof(FILTER) == 140, "FILTER size");
HOST_LAYOUT(FILTER_PROC_INFO, flag, 0);
HOST_LAYOUT(FILTER_PROC_INFO, ycp_edit, 4);
HOST_LAYOUT(FILTER_PROC_INFO, ycp_temp, 8);
HOST_LAYOUT(FILTER_PROC_INFO, w, 12);
HOST_LAYOUT(FILTER_PROC_INFO, h, 16);
HOST_LAYOUT(FILTER_PROC_INFO, max_w, 20);
HOST_LAYOUT(FILTER_PROC_INFO, max_h, 24);
HOST_LAYOUT(FILTER_PROC_INFO, frame, 28);
HOST_LAYOUT(FILTER_PROC_INFO, frame_n, 32);
HOST_LAYOUT(FILTER_PROC_INFO, org_w, 36);
HOST_LAYOUT(FILTER_PROC_INFO, org_h, 40);
HOST_LAYOUT(FILTER_PROC_INFO, audiop, 44);
HOST_LAYOUT(FILTER_PROC_INFO, audio_n, 48);
HOST_LAYOUT(FILTER_PROC_INFO, audio_ch, 52);
HOST_LAYOUT(FILTER_PROC_INFO, pixelp, 56);
HOST_LAYOUT(FILTER_PROC_INFO, editp, 60);
HOST_LAYOUT(FILTER_PROC_INFO, yc_size, 64);
HOST_LAYOUT(FILTER_PROC_INFO, line_size, 68);
static_assert(sizeof(FILTER_PROC_INFO) == 104, "FILTER_PROC_INFO size");
// Slot number times pointer size. These lines also prove the lengths of the placeholder arrays:
// one entry too few in slot7_20 would put filter_window_update at 80 instead of 84.
HOST_LAYOUT(EXFUNC, get_ycp, 4 * 1);
HOST_LAYOUT(EXFUNC, is_editing, 4 * 4);
HOST_LAYOUT(EXFUNC, is_saving, 4 * 5);
HOST_LAYOUT(EXFUNC, get_frame, 4 * 6);
HOST_LAYOUT(EXFUNC, filter_window_update, 4 * 21);
HOST_LAYOUT(EXFUNC, get_file_info, 4 * 23);
HOST_LAYOUT(EXFUNC, is_filter_active, 4 * 25);
HOST_LAYOUT(EXFUNC, rgb2yc, 4 * 30);
HOST_LAYOUT(EXFUNC, yc2rgb, 4 * 31);
HOST_LAYOUT(EXFUNC, dlg_get_load_name, 4 * 32);
HOST_LAYOUT(EXFUNC, dlg_get_save_name, 4 * 33);
HOST_LAYOUT(EXFUNC, get_sys_info, 4 * 40);
HOST_LAYOUT(EXFUNC, exec_multi_thread_func, 4 * 51);
HOST_LAYOUT(FILE_INFO, flag, 0);
HOST_LAYOUT(FILE_INFO, name, 4);
HOST_LAYOUT(SYS_INFO, flag, 0);
HOST_LAYOUT(SYS_INFO, info, 4);
// Padding in either record would shift each pixel after the first in a row.
static_assert(sizeof(PIXEL_YC) == 6 && sizeof(PIXEL) == 3, "pixel sizes");
#undef HOST_LAYOUT
#endif

#endif
