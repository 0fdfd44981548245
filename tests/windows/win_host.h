// A small editor for 32-bit Windows that loads PelsKari.auf like the real one:
// LoadLibraryA, GetProcAddress("GetFilterTable"), the host's records with their
// real layout, the host services over frames in memory, a main (preview)
// window that owns the filter window, the filter window with the host's own
// controls, file dialogs answered from a script and message boxes answered by
// a CBT hook, so that nothing can wait for a user.
#ifndef PELSKARI_TESTS_WINDOWS_WIN_HOST_H
#define PELSKARI_TESTS_WINDOWS_WIN_HOST_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/host_types.h"
#include "host/host_records.h"
#include "tests/scenarios/scenario.h"
#include "tests/windows/win_threads.h"

namespace winhost {

class WinHost : public scenario::Host {
public:
    WinHost();
    ~WinHost() override;

    // Loads the module and takes its registration record; false with a reason.
    bool load(const std::string& path, std::string* error);
    // func_init, the windows, WM_FILTER_INIT (done by every other call if need be).
    void start();
    // func_exit and the windows destroyed.
    void stop();

    HMODULE module = nullptr;
    FILTER_DLL* record = nullptr;
    FILTER fp{};
    EXFUNC exfunc{};
    HWND main_window = nullptr;
    HWND filter_window = nullptr;
    std::vector<HWND> host_controls;  // the track bars and check boxes the host made
    int zoom = 1;                     // preview screen pixels per frame pixel
    bool multi_thread = true;         // offers exec_multi_thread_func
    int threads = 0;                  // the threads it runs a filter's job on; 0 = the machine's
    int redraws = 0;
    int last_result = 0;  // of the last func_WndProc call

    // scenario::Host
    void set_pitch(int pitch) override { pitch_ = pitch; }
    void add_frame(const scenario::Frame& frame) override;
    void set_version(const std::string& text) override { version_ = text; }
    void set_largest_frame(int w, int h) override {
        largest_w_ = w;
        largest_h_ = h;
    }
    void set_video_name(const std::string& path) override { video_name_ = path; }
    void set_editing(int v) override { editing_ = v; }
    void set_saving(int v) override { saving_ = v; }
    void set_filter_active(int v) override { filter_active_ = v; }
    void set_current_frame(int n) override { current_frame_ = n; }
    void set_track(int i, int v) override;
    void set_check(int i, int v) override;
    int track(int i) override { return tracks_[i]; }
    int check(int i) override { return checks_[i]; }
    int track_count() override { return (int)tracks_.size(); }
    int check_count() override { return (int)checks_.size(); }
    scenario::Frame process(int n) override;
    scenario::Frame shown() override { return last_output_; }
    int mouse(bool down, int x, int y, int flags) override;
    int key(int virtual_key) override;
    int button(int control_id) override;
    void queue_dialog_answer(int result, const std::string& path) override;
    void queue_box_answer(int answer) override { box_answers_.push_back(answer); }
    std::vector<scenario::MessageBoxSeen> take_message_boxes() override;
    std::vector<scenario::DialogSeen> take_dialogs() override;
    std::string filter_window_title() override;
    int window_updates() override { return window_updates_; }

    // The screen point of a frame pixel in the preview.
    POINT preview_point(int x, int y);
    // Sends a message to func_WndProc as the host does; a nonzero result
    // makes the host process the current frame again.
    int send_to_module(UINT message, WPARAM wparam, LPARAM lparam);

private:
    friend struct Services;
    friend LRESULT CALLBACK main_window_proc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK filter_window_proc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK message_box_hook(int, WPARAM, LPARAM);
    void ensure_started();
    void create_windows();
    void answer_message_box(HWND box);
    scenario::Frame run_proc(int n);

    std::vector<int> tracks_, checks_;
    std::vector<scenario::Frame> timeline_;
    std::vector<PIXEL_YC> temp_buffer_;
    scenario::Frame last_output_;
    int pitch_ = 0;
    int largest_w_ = host::kLargestFrameSide, largest_h_ = host::kLargestFrameSide;
    std::string version_ = "0.99k", video_name_ = "take1.avi";
    int editing_ = 1, saving_ = 0, filter_active_ = 1, current_frame_ = 0;
    int window_updates_ = 0;
    bool started_ = false;
    struct DialogAnswer {
        int result;
        std::string path;
    };
    std::deque<DialogAnswer> dialog_answers_;
    std::vector<scenario::DialogSeen> dialogs_;
    std::deque<int> box_answers_;
    std::vector<scenario::MessageBoxSeen> boxes_;
    std::unique_ptr<WinThreads> pool_;
    HHOOK hook_ = nullptr;
    HWND last_box_ = nullptr;
};

// Ends the process with a message if it is still running after `seconds`:
// a test that waits for something that never comes fails instead of hanging.
void start_watchdog(int seconds);

}  // namespace winhost

#endif
