/*
 * Plays the editor's side of the filter interface in memory. The record from the module's table
 * function is copied and wired to this host's settings and services, and the first frame or
 * message starts the filter. Frames go through func_proc on a copy or in place, and a message the
 * filter answers with nonzero processes the current frame again. The services are plain functions,
 * so they find their host through editp or the shared active_host, which is set on construction
 * and before each run or message.
 */
#include "host/sim_host.h"

#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>

#include "host/host_records.h"
#include "platform/headless/model.h"

namespace host {

// A pitch of zero or less means rows with no padding.
Frame::Frame(int w_, int h_, int pitch_) : w(w_), h(h_), pitch(pitch_ > 0 ? pitch_ : w_) {
    pixels.assign((size_t)pitch * h, PIXEL_YC{0, 0, 0});
}

bool Frame::same_image(const Frame& o) const {
    if (w != o.w || h != o.h) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PIXEL_YC &a = at(x, y), &b = o.at(x, y);
            if (a.y != b.y || a.cb != b.cb || a.cr != b.cr) return false;
        }
    return true;
}

// rgb holds at least w * h pixels, row after row from the top without padding.
Frame frame_from_rgb(int w, int h, const std::vector<PIXEL>& rgb) {
    Frame f(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.at(x, y) = rgb_to_yc(rgb[(size_t)w * y + x]);
    return f;
}

// ---- the host services ----

static SimHost* active_host;

struct Services {
    static SimHost* of(void* editp) { return static_cast<SimHost*>(editp); }

    static void* HOST_CALL get_ycp(void* editp, int n) {
        SimHost* h = of(editp);
        const Frame* f = h ? h->frame_at(n) : nullptr;
        // Points into the stored frame itself, so it lasts only as long as that frame stays put;
        // adding to the timeline may move it.
        return f ? const_cast<PIXEL_YC*>(f->pixels.data()) : nullptr;
    }
    static BOOL HOST_CALL is_editing(void* editp) { return of(editp) ? of(editp)->editing : 0; }
    static BOOL HOST_CALL is_saving(void* editp) { return of(editp) ? of(editp)->saving : 0; }
    static int HOST_CALL get_frame(void* editp) { return of(editp) ? of(editp)->current_frame : 0; }
    static BOOL HOST_CALL filter_window_update(void*) {
        if (active_host) ++active_host->window_updates;
        return TRUE;
    }
    static BOOL HOST_CALL get_file_info(void* editp, FILE_INFO* fip) {
        SimHost* h = of(editp);
        if (!h || !fip) return FALSE;
        const Frame* first = h->timeline.empty() ? nullptr : &h->timeline[0];
        fill_file_info(fip, h->video_name, first ? first->w : 0, first ? first->h : 0, h->frame_count());
        return TRUE;
    }
    static BOOL HOST_CALL is_filter_active(void*) { return active_host ? active_host->filter_active : 0; }
    static BOOL HOST_CALL rgb2yc(PIXEL_YC* ycp, PIXEL* pixelp, int w) {
        if (active_host && active_host->during_proc) {
            // Taken out and cleared before it runs, so a hook that leads back to this conversion
            // doesn't run again.
            auto hook = std::move(active_host->during_proc);
            active_host->during_proc = nullptr;
            hook();
        }
        rgb_to_yc_row(ycp, pixelp, w);
        return TRUE;
    }
    static BOOL HOST_CALL yc2rgb(PIXEL* pixelp, PIXEL_YC* ycp, int w) {
        // called from the filter's threads at once
        if (active_host) __atomic_fetch_add(&active_host->yc2rgb_calls, 1, __ATOMIC_RELAXED);
        yc_to_rgb_row(pixelp, ycp, w);
        return TRUE;
    }
    static BOOL dialog(bool saving, LPSTR name, LPSTR filter, LPSTR def) {
        SimHost* h = active_host;
        if (!h) return FALSE;
        // Recorded before the hook and the answer, so a cancelled dialog is listed too.
        h->dialog_calls.push_back(DialogCall{saving, dialog_filter_text(filter), def ? def : ""});
        if (h->during_dialog) {
            auto hook = std::move(h->during_dialog);
            h->during_dialog = nullptr;
            hook();
        }
        if (h->dialog_answers.empty()) return FALSE;
        DialogAnswer a = h->dialog_answers.front();
        h->dialog_answers.pop_front();
        // Other results are returned as they are and leave the name buffer untouched.
        if (a.result == 1) write_dialog_name(name, a.path);
        return a.result;
    }
    static BOOL HOST_CALL dlg_get_load_name(LPSTR name, LPSTR filter, LPSTR def) { return dialog(false, name, filter, def); }
    static BOOL HOST_CALL dlg_get_save_name(LPSTR name, LPSTR filter, LPSTR def) { return dialog(true, name, filter, def); }
    static BOOL HOST_CALL get_sys_info(void* editp, SYS_INFO* sip) {
        // A null editp falls back to the active host.
        SimHost* h = of(editp) ? of(editp) : active_host;
        if (!h || !sip) return FALSE;
        fill_sys_info(sip, h->version, h->largest_w, h->largest_h);
        return TRUE;
    }
    static BOOL HOST_CALL exec_multi_thread_func(MULTI_THREAD_FUNC func, void* p1, void* p2) {
        if (!active_host || !func) return FALSE;
        ++active_host->multi_thread_calls;
        // run returns only when every id is done, so p1 and p2 may point to the caller's locals.
        // Called from inside a job of the same pool, it makes a single call with id 0 of 1.
        active_host->pool().run([&](int id, int count) { func(id, count, p1, p2); });
        return TRUE;
    }
};

// ---- the host ----

SimHost::SimHost(GetFilterTableFunc get_table) { init_record(get_table); }

// The filter works on this host's copy of the record and its values, so the defaults in the module
// stay unchanged.
void SimHost::init_record(GetFilterTableFunc get_table) {
    active_host = this;
    record = get_table();
    fp = *record;
    tracks.assign(record->track_default, record->track_default + record->track_n);
    checks.assign(record->check_default, record->check_default + record->check_n);
    // The filter keeps these raw pointers: tracks and checks may change in value but must not be
    // resized after this.
    fp.track = tracks.data();
    fp.check = checks.data();
    exfunc = service_table<Services>();
    fp.exfunc = &exfunc;
    fp.dll_hinst = reinterpret_cast<HINSTANCE>(0x10000000);
}

std::unique_ptr<SimHost> SimHost::load_module(const std::string& path, std::string* error) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = dlerror();
        return nullptr;
    }
    auto get_table = reinterpret_cast<GetFilterTableFunc>(dlsym(lib, "GetFilterTable"));
    if (!get_table) {
        if (error) *error = "no GetFilterTable in " + path;
        dlclose(lib);
        return nullptr;
    }
    std::unique_ptr<SimHost> h(new SimHost(get_table));
    // From here the destructor closes the library.
    h->library = lib;
    return h;
}

// func_exit is code in the library, so the filter is stopped before dlclose.
SimHost::~SimHost() {
    if (started_) stop();
    if (active_host == this) active_host = nullptr;
    if (library) dlclose(library);
}

void SimHost::start() {
    if (started_) return;
    active_host = this;
    // A null slot tells the filter that no threads are on offer; it is set before func_init can
    // look.
    exfunc.exec_multi_thread_func = multi_thread ? Services::exec_multi_thread_func : nullptr;
    main_window = headless::create_host_window("AviUtl", RECT{100, 50, 1380, 850}, nullptr);
    filter_window = headless::create_host_window(record->name, RECT{1400, 50, 1720, 600}, main_window);
    fp.hwnd = filter_window;
    if (fp.func_init) init_result = fp.func_init(&fp);
    // Set before WM_FILTER_INIT, so a handler that comes back into the host doesn't start it a
    // second time.
    started_ = true;
    if (fp.func_WndProc) fp.func_WndProc(filter_window, WM_FILTER_INIT, 0, 0, this, &fp);
}

void SimHost::stop() {
    if (!started_) return;
    if (fp.func_exit) fp.func_exit(&fp);
    // The next frame or message starts the filter again.
    started_ = false;
}

void SimHost::ensure_started() {
    active_host = this;
    if (!started_) start();
    // Read again on each use, so multi_thread can be switched between runs.
    exfunc.exec_multi_thread_func = multi_thread ? Services::exec_multi_thread_func : nullptr;
}

// Frames are held with the edit buffer's pitch, so get_ycp hands out rows
// addressed like those of the frame being processed.
void SimHost::add_frame(const Frame& frame) {
    // With max_w 0 a frame 640 wide gets a pitch of 648; with max_w 2048 it gets 2048. A frame
    // wider than max_w keeps its own width as pitch.
    int pitch = max_w > 0 ? std::max(max_w, frame.w) : frame.w + 8;
    Frame held(frame.w, frame.h, pitch);
    for (int y = 0; y < frame.h; ++y) std::copy_n(&frame.at(0, y), frame.w, &held.at(0, y));
    timeline.push_back(held);
}

ThreadPool& SimHost::pool() {
    int want = threads > 0 ? threads : machine_threads();
    // A changed thread count replaces the pool, which ends references handed out earlier.
    if (!pool_ || pool_->size() != want) pool_.reset(new ThreadPool(want));
    return *pool_;
}

const Frame* SimHost::frame_at(int n) const {
    // No range check is made here: the source itself returns null for frames it lacks.
    if (frame_source) return frame_source(n);
    if (n < 0 || n >= frame_count()) return nullptr;
    return &timeline[n];
}

void SimHost::run_proc(Frame& edit, int n) {
    ensure_started();
    // the host's scratch frame; its contents are the filter's business
    if (edit_buffer.size() != edit.pixels.size()) edit_buffer.assign(edit.pixels.size(), PIXEL_YC{0, 0, 0});
    FILTER_PROC_INFO info =
        proc_info(edit.pixels.data(), edit_buffer.data(), edit.w, edit.h, edit.pitch, n, frame_count(), this);
    fp.func_proc(&fp, &info);
}

const Frame& SimHost::process() { return process(current_frame); }
const Frame& SimHost::process(int n) {
    // Stays at n even if the lookup below throws.
    current_frame = n;
    ensure_started();
    const Frame* at = frame_at(n);
    if (!at) throw std::out_of_range("no frame " + std::to_string(n));
    Frame edit = *at;  // the held frame stays as it was, for get_ycp
    run_proc(edit, n);
    last_output = std::move(edit);
    // The next process call, also one made by send, overwrites the frame behind this reference.
    return last_output;
}

void SimHost::process_in_place(Frame& frame, int n) {
    current_frame = n;
    run_proc(frame, n);
}

void SimHost::set_track(int i, int v) {
    // With bounds 0 to 100, 150 becomes 100 and -5 becomes 0. The filter sees the value at its
    // next call, through fp.track; i must be a valid index.
    tracks[i] = std::min(std::max(v, record->track_s[i]), record->track_e[i]);
}
void SimHost::set_check(int i, int v) { checks[i] = v ? 1 : 0; }

int SimHost::send(UINT message, WPARAM wparam, LPARAM lparam) {
    ensure_started();
    int result = fp.func_WndProc ? fp.func_WndProc(filter_window, message, wparam, lparam, this, &fp) : 0;
    // The range check keeps a message sent with an empty timeline from throwing in process.
    if (result && current_frame >= 0 && current_frame < frame_count()) {
        ++redraws;
        process();
    }
    return result;
}

LPARAM SimHost::pack_position(int x, int y) {
    // y goes in the high 16 bits, x in the low. The 16-bit casts keep a negative x from spilling
    // into y: (-1, 2) gives 0x0002FFFF. The int32_t cast carries a negative y's sign into a wider
    // LPARAM.
    return (LPARAM)(int32_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x);
}
int SimHost::mouse_down(int x, int y, int flags) { return send(WM_FILTER_MAIN_MOUSE_DOWN, flags, pack_position(x, y)); }
int SimHost::mouse_move(int x, int y, int flags) { return send(WM_FILTER_MAIN_MOUSE_MOVE, flags, pack_position(x, y)); }
int SimHost::key_down(int vk) { return send(WM_FILTER_MAIN_KEY_DOWN, vk, 0); }
int SimHost::command(int id, int notification) {
    // The control id goes in the low word and the notification in the high one, as WM_COMMAND has
    // them.
    return send(WM_COMMAND, ((WPARAM)(uint16_t)notification << 16) | (uint16_t)id, 0);
}

// Empty until start has made the window.
std::string SimHost::filter_window_title() const { return filter_window ? filter_window->text : ""; }

}  // namespace host
