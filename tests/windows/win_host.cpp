/*
 * Plays the editor's part on real Windows: it loads the filter module, gives it a table of
 * services and real windows, and drives it with real messages. A WinHost hands itself to the
 * module as the edit handle; services and callbacks that receive no handle find it through
 * active_host. load has to succeed before start, which most entry points trigger on demand through
 * ensure_started. Input is sent to the main or filter window, whose procedure forwards it to
 * send_to_module; a non-zero answer makes the current frame run through func_proc again and be
 * repainted. Message boxes and file dialogs take their answers from queues filled beforehand and
 * are recorded for the caller.
 */
#include "tests/windows/win_host.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "host/host_records.h"
#include "host/yc_convert.h"

namespace winhost {

namespace {

// Set by the constructor, start and ensure_started, so the host used last is the one served.
// Window procedures and the hook have no other way to reach their host.
WinHost* active_host;

const char main_class[] = "PelsKariTestMain";
const char filter_class[] = "PelsKariTestFilter";

// The host's own controls in the filter window.
const int host_track_id = 1000;  // + track index; its value at + 100, its label at + 300
const int host_check_id = 1200;  // + check index
// Eleven tracks end at 4 + 10 * 22 + 20 = 244, just above the check boxes at 252. Fifteen check
// boxes end at 252 + 14 * 18 + 16 = 520, inside the client height of 540.
const int track_row = 22, check_row = 18, check_top = 252;
const int filter_client_w = 320, filter_client_h = 540;
const RECT main_rect = {0, 0, 700, 560};
const int preview_left = 5;  // the preview's frame starts this far right of the window's left edge

}  // namespace

// ---- the host services ----

struct Services {
    // editp is the WinHost pointer that send_to_module and run_proc pass out as the edit handle;
    // it may be null, so callers test the result.
    static WinHost* of(void* editp) { return static_cast<WinHost*>(editp); }

    // Gives a pointer into the stored frame itself, not a copy, so writing through it would change
    // the timeline. A frame number outside the timeline gives null.
    static void* HOST_CALL get_ycp(void* editp, int n) {
        WinHost* h = of(editp);
        if (!h || n < 0 || n >= (int)h->timeline_.size()) return nullptr;
        return h->timeline_[n].pixels.data();
    }
    static BOOL HOST_CALL is_editing(void* editp) { return of(editp) ? of(editp)->editing_ : 0; }
    static BOOL HOST_CALL is_saving(void* editp) { return of(editp) ? of(editp)->saving_ : 0; }
    static int HOST_CALL get_frame(void* editp) { return of(editp) ? of(editp)->current_frame_ : 0; }
    // fp.track and fp.check point into tracks_ and checks_, so what the module wrote is already
    // stored there. Passing the values through set_track and set_check brings them into range and
    // shows them in the controls.
    static BOOL HOST_CALL filter_window_update(void* fp) {
        WinHost* h = active_host;
        // Accepts only this host's own working copy of the record, not the record inside the
        // module.
        if (!h || fp != &h->fp) return FALSE;
        ++h->window_updates_;
        // the window shows what the module wrote into the record
        for (size_t i = 0; i < h->tracks_.size(); ++i) h->set_track((int)i, h->tracks_[i]);
        for (size_t i = 0; i < h->checks_.size(); ++i) h->set_check((int)i, h->checks_[i]);
        return TRUE;
    }
    static BOOL HOST_CALL get_file_info(void* editp, FILE_INFO* fip) {
        WinHost* h = of(editp);
        if (!h || !fip) return FALSE;
        // Size and frame count come from the timeline, the size from its first frame; an empty
        // timeline reports zeros.
        const scenario::Frame* first = h->timeline_.empty() ? nullptr : &h->timeline_[0];
        host::fill_file_info(fip, h->video_name_, first ? first->w : 0, first ? first->h : 0, (int)h->timeline_.size());
        return TRUE;
    }
    static BOOL HOST_CALL is_filter_active(void*) { return active_host ? active_host->filter_active_ : 0; }
    static BOOL HOST_CALL rgb2yc(PIXEL_YC* ycp, PIXEL* pixelp, int w) {
        for (int i = 0; i < w; ++i) ycp[i] = host::rgb_to_yc(pixelp[i]);
        return TRUE;
    }
    static BOOL HOST_CALL yc2rgb(PIXEL* pixelp, PIXEL_YC* ycp, int w) {
        for (int i = 0; i < w; ++i) pixelp[i] = host::yc_to_rgb(ycp[i]);
        return TRUE;
    }
    // Common body of the load and save dialogs; no dialog appears on screen. The request is
    // recorded before an answer is looked for, so one that nobody answered is still seen. An empty
    // queue acts like a cancelled dialog.
    static BOOL dialog(bool saving, LPSTR name, LPSTR filter, LPSTR def) {
        WinHost* h = active_host;
        if (!h || !name) return FALSE;
        scenario::DialogSeen call;
        call.saving = saving;
        call.filter = host::dialog_filter_text(filter);
        call.default_name = def ? def : "";
        h->dialogs_.push_back(call);
        if (h->dialog_answers_.empty()) return FALSE;
        WinHost::DialogAnswer a = h->dialog_answers_.front();
        h->dialog_answers_.pop_front();
        // The caller's name buffer is written only for result 1; otherwise it keeps what the
        // module put there.
        if (a.result == 1) host::write_dialog_name(name, a.path);
        return a.result;
    }
    static BOOL HOST_CALL dlg_get_load_name(LPSTR name, LPSTR filter, LPSTR def) {
        return dialog(false, name, filter, def);
    }
    static BOOL HOST_CALL dlg_get_save_name(LPSTR name, LPSTR filter, LPSTR def) {
        return dialog(true, name, filter, def);
    }
    static BOOL HOST_CALL get_sys_info(void* editp, SYS_INFO* sip) {
        // A call without an edit handle is served by the active host.
        WinHost* h = of(editp) ? of(editp) : active_host;
        if (!h || !sip) return FALSE;
        host::fill_sys_info(sip, h->version_, h->largest_w_, h->largest_h_);
        return TRUE;
    }
    static BOOL HOST_CALL exec_multi_thread_func(MULTI_THREAD_FUNC func, void* p1, void* p2) {
        WinHost* h = active_host;
        if (!h || !func) return FALSE;
        // A thread count of zero or less means as many as the machine offers. The pool is kept
        // between calls and rebuilt only when the wanted number changes.
        int want = h->threads > 0 ? h->threads : machine_threads();
        if (!h->pool_ || h->pool_->size() != want) h->pool_.reset(new WinThreads(want));
        h->pool_->run(func, p1, p2);
        return TRUE;
    }
};

// ---- message boxes ----

// Every message box of this thread is seen when it is activated: its caption,
// text and buttons are recorded and the wanted button is pressed.
LRESULT CALLBACK message_box_hook(int code, WPARAM wparam, LPARAM lparam) {
    WinHost* h = active_host;
    // HCBT_ACTIVATE comes just before a window is activated, with its handle in wparam.
    if (code == HCBT_ACTIVATE && h) {
        HWND w = (HWND)wparam;
        char cls[32] = {0};
        GetClassNameA(w, cls, sizeof cls);
        // #32770 is the window class of system dialogs, message boxes included. Comparing with
        // last_box_ keeps a box that is activated a second time from being recorded again and
        // using up another queued answer.
        if (strcmp(cls, "#32770") == 0 && w != h->last_box_) h->answer_message_box(w);
    }
    return CallNextHookEx(h ? h->hook_ : nullptr, code, wparam, lparam);
}

void WinHost::answer_message_box(HWND box) {
    // Noted before anything else, so another activation of this box during the steps below is
    // ignored by the hook.
    last_box_ = box;
    scenario::MessageBoxSeen seen;
    char text[2048] = {0};
    GetWindowTextA(box, text, sizeof text);
    seen.caption = text;
    text[0] = 0;
    GetDlgItemTextA(box, 0xffff, text, sizeof text);  // the message box's text control
    seen.text = text;
    seen.owned_by_filter_window = filter_window && GetWindow(box, GW_OWNER) == filter_window;
    bool has_ok = GetDlgItem(box, IDOK), has_yes = GetDlgItem(box, IDYES), has_no = GetDlgItem(box, IDNO),
         has_cancel = GetDlgItem(box, IDCANCEL);
    // The kind of box is told from which buttons exist, since the flags given to MessageBoxA are
    // not visible from here. Other combinations are spelled out, for example other+ok+cancel.
    if (has_yes && has_no && !has_ok && !has_cancel) seen.buttons = "yesno";
    else if (has_ok && !has_yes && !has_no && !has_cancel) seen.buttons = "ok";
    else seen.buttons = std::string("other") + (has_ok ? "+ok" : "") + (has_yes ? "+yes" : "") + (has_no ? "+no" : "") +
                        (has_cancel ? "+cancel" : "");
    int first = has_yes ? IDYES : IDOK;
    int answer = first;
    if (!box_answers_.empty()) {
        answer = box_answers_.front();
        box_answers_.pop_front();
    }
    // The queued answer is used up even when it does not fit the box.
    if (!GetDlgItem(box, answer)) answer = first;  // a button the box lacks cannot be pressed
    seen.answer = answer;
    boxes_.push_back(seen);
    // Posted, not sent: the box is still being activated inside the hook, and the command waits in
    // the queue until the box's own message loop runs.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), (LPARAM)GetDlgItem(box, answer));
}

// ---- windows ----

// The preview: what the host shows, at the zoom, from preview_left.
static void paint_preview(HWND hwnd, const scenario::Frame& f, int zoom) {
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as painted; without it Windows would go on sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &ps);
    FillRect(dc, &ps.rcPaint, (HBRUSH)GetStockObject(GRAY_BRUSH));
    // Before the first processed frame last_output_ is empty, and just the grey background is
    // drawn.
    if (f.w > 0 && f.h > 0) {
        // Four bytes a pixel keep every bitmap row a multiple of four bytes long, as a DIB
        // requires, without extra padding.
        std::vector<unsigned char> bgr((size_t)f.w * 4 * f.h);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                // The source row is found by the pitch, the target row by the width: the padding
                // is dropped here.
                PIXEL p = host::yc_to_rgb(f.pixels[(size_t)f.pitch * y + x]);
                unsigned char* d = &bgr[((size_t)f.w * y + x) * 4];
                d[0] = p.b;
                d[1] = p.g;
                d[2] = p.r;
                d[3] = 0;
            }
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = f.w;
        // A negative height declares the rows as running from top to bottom, the order in which
        // they were filled.
        bi.bmiHeader.biHeight = -f.h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        // Uses the same origin as the mouse code, so a click lands on the pixel that is drawn
        // there. It is measured from the window's edge: with a client area that starts 8 pixels
        // further in, x becomes 5 - 8 = -3.
        POINT origin = active_host->preview_point(0, 0);
        ScreenToClient(hwnd, &origin);
        StretchDIBits(dc, origin.x, 0, f.w * zoom, f.h * zoom, 0, 0, f.w, f.h, bgr.data(), &bi, DIB_RGB_COLORS,
                      SRCCOPY);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WinHost* h = active_host;
    // While CreateWindowExA is still running, main_window is not yet set, so the messages of
    // creation go to the default handling.
    if (h && hwnd == h->main_window) {
        switch (msg) {
        case WM_PAINT:
            paint_preview(hwnd, h->last_output_, h->zoom);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE: {
            // client point -> frame pixel, as the editor maps its preview
            POINT s = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
            ClientToScreen(hwnd, &s);
            POINT origin = h->preview_point(0, 0);
            // Undoes the zoom by integer division, so all screen pixels of one enlarged frame
            // pixel give the same result: at zoom 2 the offsets 20 and 21 both become 10.
            int fx = (s.x - origin.x) / h->zoom, fy = (s.y - origin.y) / h->zoom;
            UINT m = msg == WM_LBUTTONDOWN ? WM_FILTER_MAIN_MOUSE_DOWN : WM_FILTER_MAIN_MOUSE_MOVE;
            // Packs y into the high and x into the low 16 bits: (10, 7) becomes 0x0007000A. The
            // casts to unsigned short keep the sign bits of a negative x from spilling into y.
            LPARAM pos = (LPARAM)(int)(((unsigned)(unsigned short)fy << 16) | (unsigned short)fx);
            // The module's result is not returned from here; send_to_module leaves it in
            // last_result, where mouse reads it.
            h->send_to_module(m, wparam & (MK_LBUTTON | MK_SHIFT | MK_CONTROL), pos);
            return 0;
        }
        case WM_KEYDOWN:
            h->send_to_module(WM_FILTER_MAIN_KEY_DOWN, wparam, 0);
            return 0;
        }
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK filter_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WinHost* h = active_host;
    if (h && hwnd == h->filter_window) {
        if (msg == WM_COMMAND) {
            int id = LOWORD(wparam);
            // The host's own check boxes are handled here and not passed on. They toggle
            // themselves before they send the command, so BM_GETCHECK already gives the new state.
            if (id >= host_check_id && id < host_check_id + (int)h->checks_.size()) {
                h->checks_[id - host_check_id] = SendMessageA((HWND)lparam, BM_GETCHECK, 0, 0) == BST_CHECKED;
                return 0;
            }
            // Commands from other controls, the module's buttons among them, go to the module.
            h->send_to_module(WM_COMMAND, wparam, lparam);
            return 0;
        }
        // A trackbar sends its own handle in lparam, while a window's built-in scroll bar sends
        // zero. set_track stores the new position and refreshes the number beside the bar.
        if (msg == WM_HSCROLL && lparam) {
            int id = GetDlgCtrlID((HWND)lparam);
            if (id >= host_track_id && id < host_track_id + (int)h->tracks_.size())
                h->set_track(id - host_track_id, (int)SendMessageA((HWND)lparam, TBM_GETPOS, 0, 0));
            return 0;
        }
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

WinHost::WinHost() {
    active_host = this;
    // The hook covers the calling thread alone, so the host has to be created on the thread whose
    // message boxes it is to answer.
    hook_ = SetWindowsHookExA(WH_CBT, message_box_hook, nullptr, GetCurrentThreadId());
}

// stop comes first because func_exit and the closing windows still need the module's code; the
// library is unloaded after that. A host that has since become active in place of this one stays
// active.
WinHost::~WinHost() {
    stop();
    if (hook_) UnhookWindowsHookEx(hook_);
    if (module) FreeLibrary(module);
    if (active_host == this) active_host = nullptr;
}

// On a failure after LoadLibraryA the handle stays in module, and the destructor frees it. error
// may be null.
bool WinHost::load(const std::string& path, std::string* error) {
    module = LoadLibraryA(path.c_str());
    if (!module) {
        if (error) *error = "LoadLibraryA failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    typedef FILTER_DLL*(HOST_EXPORT_CALL * get_table_func)(void);
    get_table_func get_table = (get_table_func)(void*)GetProcAddress(module, "GetFilterTable");
    if (!get_table) {
        if (error) *error = "no export GetFilterTable in " + path;
        return false;
    }
    record = get_table();
    if (!record) {
        if (error) *error = "GetFilterTable returned null";
        return false;
    }
    // The host works on its own copy. The module's record keeps its defaults and bounds, which
    // set_track goes on reading through record.
    fp = *record;
    tracks_.assign(record->track_default, record->track_default + record->track_n);
    checks_.assign(record->check_default, record->check_default + record->check_n);
    // The module reads and writes the values through these pointers, so both vectors must keep
    // their size from here on; later code changes elements only.
    fp.track = tracks_.data();
    fp.check = checks_.data();
    exfunc = host::service_table<Services>();
    fp.exfunc = &exfunc;
    fp.dll_hinst = module;
    return true;
}

void WinHost::create_windows() {
    HINSTANCE self = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    // Registers the trackbar class, without which the bars below could not be created.
    InitCommonControlsEx(&icc);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = self;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = main_class;
    // A later host in the same process finds both classes registered already and uses them, so the
    // result is not examined.
    RegisterClassA(&wc);
    wc.lpfnWndProc = filter_window_proc;
    wc.lpszClassName = filter_class;
    RegisterClassA(&wc);

    main_window = CreateWindowExA(0, main_class, "AviUtl", WS_OVERLAPPEDWINDOW | WS_VISIBLE, main_rect.left,
                                  main_rect.top, main_rect.right - main_rect.left, main_rect.bottom - main_rect.top,
                                  nullptr, nullptr, self, nullptr);
    // the filter window: a top-level window owned by the main window, titled with the filter's name
    RECT fr = {0, 0, filter_client_w, filter_client_h};
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN;
    // Grows the rectangle by caption and borders so that the client area is exactly 320 by 540.
    // Its left and top become negative, which is why the size is taken as a difference.
    AdjustWindowRectEx(&fr, style, FALSE, 0);
    filter_window = CreateWindowExA(0, filter_class, record->name, style, main_rect.right + 10, 0, fr.right - fr.left,
                                    fr.bottom - fr.top, main_window, nullptr, self, nullptr);
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    // Creates one of the host's controls and notes it in host_controls, by which the checks tell
    // them from the windows the module adds. For a child window the menu argument carries the
    // control id.
    auto child = [&](const char* cls, const char* text, DWORD st, int x, int y, int w, int h, int id) {
        HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | st, x, y, w, h, filter_window,
                                 (HMENU)(INT_PTR)id, self, nullptr);
        SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
        host_controls.push_back(c);
        return c;
    };
    for (int i = 0; i < record->track_n; ++i) {
        int y = 4 + i * track_row;
        child("STATIC", record->track_name[i], SS_LEFT, 4, y + 2, 70, 16, host_track_id + 300 + i);
        HWND bar = child(TRACKBAR_CLASSA, "", TBS_HORZ | TBS_NOTICKS, 76, y, 180, 20, host_track_id + i);
        // The range is set before a position: a trackbar starts out with 0 to 100 and would cut a
        // value such as 999.
        SendMessageA(bar, TBM_SETRANGEMIN, FALSE, record->track_s[i]);
        SendMessageA(bar, TBM_SETRANGEMAX, FALSE, record->track_e[i]);
        child("STATIC", "", SS_RIGHT, 260, y + 2, 50, 16, host_track_id + 100 + i);
    }
    for (int i = 0; i < record->check_n; ++i)
        child("BUTTON", record->check_name[i], BS_AUTOCHECKBOX, 4, check_top + i * check_row, 200, 16,
              host_check_id + i);
    // Runs after all controls exist, since set_track and set_check write to them by id.
    for (size_t i = 0; i < tracks_.size(); ++i) set_track((int)i, tracks_[i]);
    for (size_t i = 0; i < checks_.size(); ++i) set_check((int)i, checks_[i]);
    // Filled in before start calls func_init, so the module finds its window handle in the record.
    fp.hwnd = filter_window;
}

// Windows come first, then func_init, then WM_FILTER_INIT. started_ is set before that message so
// that a call back into ensure_started cannot start the host twice. A second call, or one without
// a loaded record, does nothing.
void WinHost::start() {
    if (started_ || !record) return;
    active_host = this;
    exfunc.exec_multi_thread_func = multi_thread ? Services::exec_multi_thread_func : nullptr;
    create_windows();
    if (fp.func_init) fp.func_init(&fp);
    started_ = true;
    // Called directly, not through send_to_module, so a non-zero result here does not process a
    // frame.
    if (fp.func_WndProc) last_result = fp.func_WndProc(filter_window, WM_FILTER_INIT, 0, 0, this, &fp);
}

void WinHost::stop() {
    if (!started_) return;
    // The module takes its leave while its windows still exist.
    if (fp.func_exit) fp.func_exit(&fp);
    started_ = false;
    DestroyWindow(filter_window);
    DestroyWindow(main_window);
    // With the handles cleared, set_track and set_check store values without touching controls,
    // and a later start can create new windows.
    filter_window = main_window = nullptr;
    host_controls.clear();
}

void WinHost::ensure_started() {
    active_host = this;
    if (!started_) start();
    // Renewed on each call, so a change of multi_thread takes effect even while the host is
    // running.
    exfunc.exec_multi_thread_func = multi_thread ? Services::exec_multi_thread_func : nullptr;
}

void WinHost::set_track(int i, int v) {
    if (i < 0 || i >= (int)tracks_.size()) return;
    // Values outside the bounds are clamped: 1200 on a track from 0 to 999 is stored as 999. An
    // unknown index is ignored.
    tracks_[i] = std::min(std::max(v, record->track_s[i]), record->track_e[i]);
    // Before start there are no controls yet; the stored value is shown once create_windows has
    // made them.
    if (!filter_window) return;
    SendMessageA(GetDlgItem(filter_window, host_track_id + i), TBM_SETPOS, TRUE, tracks_[i]);
    SetDlgItemInt(filter_window, host_track_id + 100 + i, (UINT)tracks_[i], TRUE);
}

// Any non-zero value is stored as 1. BM_SETCHECK sends no click notification, so this does not
// come back through filter_window_proc.
void WinHost::set_check(int i, int v) {
    if (i < 0 || i >= (int)checks_.size()) return;
    checks_[i] = v ? 1 : 0;
    if (filter_window)
        SendMessageA(GetDlgItem(filter_window, host_check_id + i), BM_SETCHECK, checks_[i] ? BST_CHECKED : BST_UNCHECKED,
                     0);
}

// Frames are held with the edit buffer's pitch, so get_ycp hands out rows
// addressed like those of the frame being processed.
void WinHost::add_frame(const scenario::Frame& f) {
    scenario::Frame held;
    held.w = f.w;
    held.h = f.h;
    held.pitch = scenario::frame_pitch(pitch_, f.w);
    held.pixels.assign((size_t)held.pitch * f.h, PIXEL_YC{0, 0, 0});
    // Copied row by row because the two pitches may differ: with 32 in the source and 40 in the
    // stored frame, row 1 moves from index 32 to 40. The padding stays zero.
    for (int y = 0; y < f.h; ++y)
        std::copy_n(&f.pixels[(size_t)f.pitch * y], f.w, &held.pixels[(size_t)held.pitch * y]);
    timeline_.push_back(held);
}

scenario::Frame WinHost::run_proc(int n) {
    ensure_started();
    const scenario::Frame& src = timeline_.at(n);
    // The module edits this copy in place, so the stored frame stays as it was added and can be
    // processed again. An invalid frame number makes at() throw just above.
    scenario::Frame out = src;
    temp_buffer_.assign(out.pixels.size(), PIXEL_YC{0, 0, 0});
    FILTER_PROC_INFO info =
        host::proc_info(out.pixels.data(), temp_buffer_.data(), src.w, src.h, src.pitch, n, (int)timeline_.size(), this);
    fp.func_proc(&fp, &info);
    // Stored before the repaint, because UpdateWindow sends WM_PAINT at once and the preview draws
    // last_output_.
    last_output_ = out;
    InvalidateRect(main_window, nullptr, FALSE);
    UpdateWindow(main_window);
    return out;
}

scenario::Frame WinHost::process(int n) {
    // A negative number processes the current frame again; any other becomes the current frame
    // first.
    if (n >= 0) current_frame_ = n;
    return run_proc(current_frame_);
}

int WinHost::send_to_module(UINT message, WPARAM wparam, LPARAM lparam) {
    ensure_started();
    int r = fp.func_WndProc ? fp.func_WndProc(filter_window, message, wparam, lparam, this, &fp) : 0;
    // The window procedures return 0 to Windows, so key, mouse and button fetch the module's
    // result from here.
    last_result = r;
    // A non-zero result asks for the frame again. It is counted and run only if the current frame
    // exists, so with an empty timeline the request has no effect.
    if (r && current_frame_ >= 0 && current_frame_ < (int)timeline_.size()) {
        ++redraws;
        run_proc(current_frame_);
    }
    return r;
}

POINT WinHost::preview_point(int x, int y) {
    RECT wr;
    GetWindowRect(main_window, &wr);
    POINT origin = {0, 0};
    ClientToScreen(main_window, &origin);
    // x counts from the window's outer left edge, y from the top of the client area. At zoom 2 the
    // frame pixel (10, 7) lies 5 + 20 = 25 to the right and 14 down.
    POINT p = {wr.left + preview_left + x * zoom, origin.y + y * zoom};
    return p;
}

// Moving the pointer reaches the X server later; until then GetCursorPos may
// still give an old place. Wait until the new one holds for a few reads.
static void place_pointer(POINT s) {
    int steady = 0;
    for (int attempt = 0; attempt < 400 && steady < 3; ++attempt) {
        POINT now;
        if (GetCursorPos(&now) && now.x == s.x && now.y == s.y) {
            ++steady;
        } else {
            steady = 0;
            SetCursorPos(s.x, s.y);
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(2);
    }
    if (steady < 3) fprintf(stderr, "the pointer does not stay at %ld,%ld\n", s.x, s.y);
}

// Goes the whole way a user's input takes: frame pixel to screen, to client point, and back to the
// frame pixel in main_window_proc.
int WinHost::mouse(bool down, int x, int y, int flags) {
    ensure_started();
    POINT s = preview_point(x, y);
    place_pointer(s);
    POINT c = s;
    ScreenToClient(main_window, &c);
    // Cleared after the pointer is in place, since messages handled on the way may have set it.
    // SendMessageA returns when the module is done, so the value is then final.
    last_result = 0;
    SendMessageA(main_window, down ? WM_LBUTTONDOWN : WM_MOUSEMOVE, (WPARAM)flags,
                 MAKELPARAM((unsigned short)c.x, (unsigned short)c.y));
    return last_result;
}

int WinHost::key(int vk) {
    ensure_started();
    // Stays 0 if the message does not reach the module.
    last_result = 0;
    SendMessageA(main_window, WM_KEYDOWN, (WPARAM)vk, 0);
    return last_result;
}

// Presses the module's button like a user: the button itself sends WM_COMMAND
// to the filter window. A button that is missing is reached by the command alone.
int WinHost::button(int id) {
    ensure_started();
    last_result = 0;
    HWND b = GetDlgItem(filter_window, id);
    if (b) SendMessageA(b, BM_CLICK, 0, 0);
    else SendMessageA(filter_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return last_result;
}

// Answers are used in the order they were queued, one for each dialog; path counts only with
// result 1.
void WinHost::queue_dialog_answer(int result, const std::string& path) { dialog_answers_.push_back({result, path}); }

std::vector<scenario::MessageBoxSeen> WinHost::take_message_boxes() {
    std::vector<scenario::MessageBoxSeen> out;
    // Swapping hands over the records and empties the list, so the next call returns just what
    // came after this one.
    out.swap(boxes_);
    return out;
}

std::vector<scenario::DialogSeen> WinHost::take_dialogs() {
    std::vector<scenario::DialogSeen> out;
    out.swap(dialogs_);
    return out;
}

std::string WinHost::filter_window_title() {
    ensure_started();
    char text[1024] = {0};
    GetWindowTextA(filter_window, text, sizeof text);
    return text;
}

static DWORD WINAPI watchdog(LPVOID seconds) {
    // Runs on a thread of its own, so it still works when the main thread hangs. ExitProcess then
    // ends the whole process with code 3.
    Sleep((DWORD)(INT_PTR)seconds * 1000);
    fprintf(stderr, "still running after %d seconds: stopped\n", (int)(INT_PTR)seconds);
    fflush(stderr);
    ExitProcess(3);
    return 0;
}

void start_watchdog(int seconds) {
    // The number of seconds travels inside the pointer argument itself, so no memory has to
    // outlive the call. Closing the handle does not end the thread.
    HANDLE t = CreateThread(nullptr, 0, watchdog, (LPVOID)(INT_PTR)seconds, 0, nullptr);
    if (t) CloseHandle(t);
}

}  // namespace winhost
