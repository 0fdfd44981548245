// A simulated editor: a timeline of in-memory frames, the host services the
// filter relies on, a main window that owns the filter window, file dialogs
// and message boxes answered from a script. It knows the module only through
// GetFilterTable and the callbacks, as the real editor does.
#ifndef PELSKARI_HOST_SIM_HOST_H
#define PELSKARI_HOST_SIM_HOST_H

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host_types.h"
#include "host/host_records.h"
#include "host/thread_pool.h"
#include "host/yc_convert.h"

HOST_EXPORT FILTER_DLL* HOST_EXPORT_CALL GetFilterTable(void);

namespace host {

// A frame as rows of PIXEL_YC, `pitch` pixels apart.
struct Frame {
    int w = 0, h = 0, pitch = 0;
    std::vector<PIXEL_YC> pixels;

    Frame() = default;
    Frame(int w, int h, int pitch = 0);
    PIXEL_YC& at(int x, int y) { return pixels[(size_t)pitch * y + x]; }
    const PIXEL_YC& at(int x, int y) const { return pixels[(size_t)pitch * y + x]; }
    // Same visible pixels (padding right of w ignored).
    bool same_image(const Frame& other) const;
};

Frame frame_from_rgb(int w, int h, const std::vector<PIXEL>& rgb);

struct DialogCall {
    bool saving;
    std::string filter;  // the filter text up to and including its empty last string
    std::string default_name;
};

struct DialogAnswer {
    int result;        // what the dialog returns; 1 = a file was chosen
    std::string path;  // copied into the name buffer
};

typedef FILTER_DLL*(HOST_EXPORT_CALL* GetFilterTableFunc)(void);

class SimHost {
public:
    // The module linked into this program.
    SimHost() : SimHost(GetFilterTable) {}
    // Any module's GetFilterTable, such as one found in a loaded PelsKari.so.
    explicit SimHost(GetFilterTableFunc get_table);
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Opens PelsKari.so (or another module) with dlopen; null if it cannot.
    static std::unique_ptr<SimHost> load_module(const std::string& path, std::string* error = nullptr);

    // func_init, the windows, WM_FILTER_INIT. The host calls this itself on first use.
    void start();
    // func_exit.
    void stop();
    bool started() const { return started_; }
    BOOL init_result = FALSE;  // what func_init returned

    // timeline; set max_w before adding frames
    void add_frame(const Frame& frame);
    int frame_count() const { return frame_source ? source_frame_count : (int)timeline.size(); }
    void set_current_frame(int n) { current_frame = n; }

    // Runs func_proc on a copy of the current frame (or frame n) and returns
    // the result, which stays in last_output until the next run.
    const Frame& process();
    const Frame& process(int n);
    // Runs func_proc for frame n on `frame` itself as the edit buffer, with no
    // copy: `frame` holds frame n's pixels (or is what frame_source hands out
    // for n, when no other frame is fetched from it during the run) and gets
    // the output. last_output is left alone.
    void process_in_place(Frame& frame, int n);

    // settings, kept within the record's bounds as the filter window does
    void set_track(int i, int v);
    void set_check(int i, int v);
    int track(int i) const { return tracks[i]; }
    int check(int i) const { return checks[i]; }

    // messages: the result of func_WndProc; nonzero makes the host process the frame again
    int send(UINT message, WPARAM wparam, LPARAM lparam);
    int mouse_down(int x, int y, int flags = MOUSE_FLAG_LBUTTON);
    int mouse_move(int x, int y, int flags = MOUSE_FLAG_LBUTTON);
    int key_down(int virtual_key);
    int command(int control_id, int notification = 0);
    static LPARAM pack_position(int x, int y);

    // What the host shows.
    Frame last_output;
    int redraws = 0;
    int yc2rgb_calls = 0;  // rows the module had converted to RGB
    int window_updates = 0;
    std::string filter_window_title() const;

    // Host state the module asks about.
    int editing = 1;
    int saving = 0;
    int filter_active = 1;
    bool multi_thread = true;  // offers exec_multi_thread_func
    int threads = 0;           // the threads it runs a filter's job on; 0 = the machine's cores
    int multi_thread_calls = 0;  // the filter's calls of exec_multi_thread_func
    int current_frame = 0;
    int max_w = 0;  // the edit buffer's pitch; 0 = the frame's width plus a margin
    // The largest frame the host edits (get_sys_info's max_w, max_h), read by
    // the module when it starts.
    int largest_w = kLargestFrameSide, largest_h = kLargestFrameSide;
    std::string video_name = "take1.avi";
    std::string version = "0.99k";
    std::vector<Frame> timeline;

    // Frames served by the caller instead of the timeline, for clips too long
    // to hold at once: frame n (all with one pitch), or null when there is none.
    // The host then reports source_frame_count frames.
    std::function<const Frame*(int n)> frame_source;
    int source_frame_count = 0;
    const Frame* frame_at(int n) const;

    // The host's worker threads (`threads` of them), also for its own conversions.
    ThreadPool& pool();

    // File dialogs, answered in order; an empty queue cancels.
    std::deque<DialogAnswer> dialog_answers;
    std::vector<DialogCall> dialog_calls;
    void answer_dialog(const std::string& path, int result = 1) { dialog_answers.push_back({result, path}); }

    FILTER fp{};
    EXFUNC exfunc{};
    HWND main_window = nullptr;
    HWND filter_window = nullptr;

    // Run once from inside the next func_proc (from the host's colour conversion),
    // as a second thread of the host would run: tests of the busy flag.
    std::function<void()> during_proc;
    // Run once from inside the next file dialog, as the host's own message loop
    // would deliver messages and frames while the dialog is open.
    std::function<void()> during_dialog;

private:
    friend struct Services;
    void init_record(GetFilterTableFunc get_table);
    void ensure_started();
    void run_proc(Frame& edit, int n);

    FILTER_DLL* record = nullptr;
    std::vector<int> tracks, checks;
    bool started_ = false;
    void* library = nullptr;
    std::vector<PIXEL_YC> edit_buffer;
    std::unique_ptr<ThreadPool> pool_;
};

}  // namespace host

#endif
