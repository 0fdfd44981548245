// Scenarios that drive the filter the way a user would (frames, settings,
// clicks, keys, buttons, file dialogs, message boxes) and write everything
// the user would see or get into files: the output frames, the files the
// module wrote, and a log of results, message boxes, dialogs and titles.
// The same scenario runs through the simulated host and through the real
// plug-in under Windows; the two result folders must agree byte for byte.
#ifndef PELSKARI_TESTS_SCENARIOS_SCENARIO_H
#define PELSKARI_TESTS_SCENARIOS_SCENARIO_H

#include <stdio.h>

#include <string>
#include <vector>

#include "core/host_types.h"

namespace scenario {

// A frame as the host holds it: rows of PIXEL_YC, `pitch` pixels apart.
struct Frame {
    int w = 0, h = 0, pitch = 0;
    std::vector<PIXEL_YC> pixels;
};

// The edit buffer pitch a host gives frames: the requested pitch (never less
// than the width), or the width plus a margin when none is requested.
int frame_pitch(int requested, int w);

struct MessageBoxSeen {
    std::string caption, text;
    std::string buttons;  // "ok" or "yesno" (or what else the box offered)
    bool owned_by_filter_window = false;
    int answer = 0;  // IDOK, IDYES, IDNO ...
};

struct DialogSeen {
    bool saving = false;
    std::string filter;  // all strings with their NULs, the empty last one included
    std::string default_name;
};

// What a host must offer to run scenarios.
class Host {
public:
    virtual ~Host() {}
    virtual void set_pitch(int pitch) = 0;  // for frames added later; 0 = width plus a margin
    virtual void add_frame(const Frame& frame) = 0;
    virtual void set_version(const std::string& text) = 0;
    // The largest frame the host edits (its system information), read when the filter starts.
    virtual void set_largest_frame(int w, int h) = 0;
    virtual void set_video_name(const std::string& path) = 0;
    virtual void set_editing(int v) = 0;
    virtual void set_saving(int v) = 0;
    virtual void set_filter_active(int v) = 0;
    virtual void set_current_frame(int n) = 0;
    virtual void set_track(int i, int v) = 0;  // kept within the record's bounds, as the window does
    virtual void set_check(int i, int v) = 0;
    virtual int track(int i) = 0;
    virtual int check(int i) = 0;
    virtual int track_count() = 0;
    virtual int check_count() = 0;

    // func_proc on frame n (which becomes the current one); the visible pixels.
    virtual Frame process(int n) = 0;
    // What the host shows now: the output of the last run of func_proc.
    virtual Frame shown() = 0;
    // The messages, each returning func_WndProc's result; a nonzero result
    // makes the host process the current frame again.
    virtual int mouse(bool down, int x, int y, int flags) = 0;
    virtual int key(int virtual_key) = 0;
    virtual int button(int control_id) = 0;

    virtual void queue_dialog_answer(int result, const std::string& path) = 0;
    virtual void queue_box_answer(int answer) = 0;
    virtual std::vector<MessageBoxSeen> take_message_boxes() = 0;
    virtual std::vector<DialogSeen> take_dialogs() = 0;
    virtual std::string filter_window_title() = 0;
    virtual int window_updates() = 0;
};

// Runs the scenario text on the host; results go to files out_* in the
// current folder. Returns 0 when every line ran, otherwise 1 with the reason
// written to err.
int run(const std::string& text, Host& host, FILE* err);

// The runners' thread argument: "none" (no exec_multi_thread_func offered)
// or a count of threads from 1; false for anything else.
bool parse_threads(const std::string& text, bool* offered, int* threads);

// Reads a whole file; false if it cannot be read.
bool read_file(const std::string& path, std::string* out);

}  // namespace scenario

#endif
