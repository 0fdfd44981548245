// What a user would see of the headless Win32 layer, for hosts and tests to
// inspect and drive: windows with their text, place, owner and parent; the
// cursor; every message box, answered by a handler the caller sets; the memory
// commits, with a way to make one of them fail.
#ifndef PELSKARI_PLATFORM_HEADLESS_MODEL_H
#define PELSKARI_PLATFORM_HEADLESS_MODEL_H

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/win32_api.h"

struct HWND__ {
    std::string class_name;
    std::string text;
    DWORD style = 0;
    DWORD ex_style = 0;
    RECT rect{};  // screen coordinates for top-level windows, client coordinates of the parent for children
    HWND parent = nullptr;
    HWND owner = nullptr;
    int id = 0;  // child identifier (the menu argument of a child window)
    HINSTANCE instance = nullptr;
    HFONT font = nullptr;
    int font_messages = 0;  // WM_SETFONT messages received
    int set_text_calls = 0;
};

struct HFONT__ {
    int height, width, escapement, orientation, weight;
    DWORD italic, underline, strike_out, charset, out_precision, clip_precision, quality, pitch_and_family;
    std::string face;
};

// A cursor of the module's resources (LoadCursorA serves the .cur files of
// resources/). The image is 32 x 32 pixels row by row:
// 0 transparent, 1 white, 2 black, 3 inverting the screen.
struct HCURSOR__ {
    int resource_id = 0;
    HINSTANCE instance = nullptr;
    int hot_x = 0, hot_y = 0;
    bool has_image = false;
    unsigned char pixels[32 * 32] = {};
};

namespace headless {

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
};
using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;

// Forget every window, font, message box, cursor state and commit failure.
void reset();

// windows
HWND create_host_window(const char* text, RECT rect, HWND owner);
std::vector<HWND> child_windows(HWND parent);
int windows_created_by_module();

// cursor
void set_cursor_pos(int x, int y);
HCURSOR current_cursor();
int set_cursor_calls();

// message boxes: without a handler, OK and Yes are pressed
void set_message_box_handler(MessageBoxHandler handler);
const std::vector<MessageBoxCall>& message_boxes();
void clear_message_boxes();

// memory: make the k-th commit from now fail (1 = the next one; 0 = none)
void fail_commit_at(int k);
size_t committed_bytes();
int live_commits();

}  // namespace headless

#endif
