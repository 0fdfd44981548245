// Windows, fonts, cursors and message boxes of the headless layer, kept in a
// model that hosts and tests inspect (model.h).
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/headless/cursor_resources.h"
#include "platform/headless/model.h"

namespace headless {
// Defined in memory.cpp and absent from model.h, so it is declared here for reset() to call.
void reset_memory_failures();
}

namespace {
// Each object sits in its own heap block, so the raw pointers handed out as handles stay valid
// while the vector grows.
std::vector<std::unique_ptr<HWND__>> windows;
std::vector<std::unique_ptr<HFONT__>> fonts;
std::map<int, std::unique_ptr<HCURSOR__>> cursors;
// Counts successful CreateWindowExA calls only; windows from create_host_window are left out.
int module_windows = 0;
POINT cursor_pos{0, 0};
HCURSOR cursor = nullptr;
int cursor_sets = 0;
std::vector<headless::MessageBoxCall> boxes;
headless::MessageBoxHandler box_handler;

// The list owns the window and the caller gets a bare pointer, valid until reset(). Null strings
// are stored as empty ones.
HWND make_window(const char* cls, const char* text, DWORD style, RECT rect, HWND parent, HWND owner, int id,
                 HINSTANCE instance) {
    windows.push_back(std::make_unique<HWND__>());
    HWND w = windows.back().get();
    w->class_name = cls ? cls : "";
    w->text = text ? text : "";
    w->style = style;
    w->rect = rect;
    w->parent = parent;
    w->owner = owner;
    w->id = id;
    w->instance = instance;
    return w;
}
}  // namespace

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID) {
    // WS_CHILD decides what two arguments mean. With it, parent is the containing window and menu
    // carries the child's identifier; without it, parent becomes the owner and menu is ignored.
    // The size turns into edges: x = 10 with width 80 gives right = 90.
    bool child = (style & WS_CHILD) != 0;
    if (child && !parent) return nullptr;
    HWND w = make_window(class_name, window_name, style, RECT{x, y, x + width, y + height}, child ? parent : nullptr,
                         child ? nullptr : parent, child ? (int)(uintptr_t)menu : 0, instance);
    w->ex_style = ex_style;
    ++module_windows;
    return w;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM) {
    if (!hwnd) return 0;
    // Only WM_SETFONT has an effect; other messages are dropped and also return 0. The window
    // stores the font handle without owning it.
    if (message == WM_SETFONT) {
        hwnd->font = (HFONT)wparam;
        ++hwnd->font_messages;
    }
    return 0;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    if (!hwnd || cmd != GW_OWNER) return nullptr;
    return hwnd->owner;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!hwnd || !rect) return FALSE;
    *rect = hwnd->rect;
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!hwnd) return FALSE;
    hwnd->text = text ? text : "";
    ++hwnd->set_text_calls;
    return TRUE;
}

// Serves the module's cursor resources: the files of resources/, embedded at
// build time; NULL for an id that is none of them.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // A resource id travels as a pointer value below 65536; anything larger would be a name
    // string, which is not served.
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = (int)(uintptr_t)name;
    // A repeated load returns the same handle, which keeps the instance given at the first load.
    // Failed loads are not remembered.
    auto found = cursors.find(id);
    if (found != cursors.end()) return found->second.get();
    headless::decoded_cursor image;
    if (!headless::load_cursor_resource(id, &image)) return nullptr;
    auto slot = std::make_unique<HCURSOR__>();
    slot->resource_id = id;
    slot->instance = instance;
    slot->has_image = true;
    slot->hot_x = image.hot_x;
    slot->hot_y = image.hot_y;
    for (int i = 0; i < 32 * 32; ++i) slot->pixels[i] = image.pixels[i];
    // Moving the unique_ptr into the map does not move the cursor itself, so the returned handle
    // stays good until reset().
    return (cursors[id] = std::move(slot)).get();
}

// Null is accepted and leaves no current cursor; every call counts, even one that sets the same
// cursor again.
HCURSOR SetCursor(HCURSOR c) {
    HCURSOR previous = cursor;
    cursor = c;
    ++cursor_sets;
    return previous;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = cursor_pos;
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    headless::MessageBoxCall call{owner, text ? text : "", caption ? caption : "", type, 0};
    // The mask strips the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 4 and so
    // answers IDYES. Every other button set answers IDOK.
    int first_button = (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    call.answer = box_handler ? box_handler(call) : first_button;
    // Recorded after the handler returns, so a handler looking at message_boxes() does not find
    // its own call there yet, and the answer it sees in its argument is 0.
    boxes.push_back(call);
    return call.answer;
}

int wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(out, 1024, format, ap);
    va_end(ap);
    if (n < 0) {
        out[0] = 0;
        return 0;
    }
    // vsnprintf returns the length the full text would have had. A 2000-character result is cut to
    // 1023 plus the NUL, and 1023 is returned to match what was written.
    return n > 1023 ? 1023 : n;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCSTR face) {
    // Each call makes a new font, even for equal arguments, and the list keeps it until reset().
    fonts.push_back(std::make_unique<HFONT__>(HFONT__{height, width, escapement, orientation, weight, italic,
                                                      underline, strike_out, charset, out_precision, clip_precision,
                                                      quality, pitch_and_family, face ? face : ""}));
    return fonts.back().get();
}

namespace headless {

// Destroys every window, font and cursor, so handles obtained earlier must not be used afterwards;
// the current cursor is cleared for the same reason. Memory commits stay live: only the pending
// commit failure is cancelled.
void reset() {
    windows.clear();
    fonts.clear();
    cursors.clear();
    module_windows = 0;
    cursor_pos = POINT{0, 0};
    cursor = nullptr;
    cursor_sets = 0;
    boxes.clear();
    box_handler = nullptr;
    reset_memory_failures();
}

HWND create_host_window(const char* text, RECT rect, HWND owner) {
    return make_window("host", text, 0, rect, nullptr, owner, 0, nullptr);
}

// Lists direct children in creation order; a null parent yields the top-level windows instead.
std::vector<HWND> child_windows(HWND parent) {
    std::vector<HWND> out;
    for (auto& w : windows)
        if (w->parent == parent) out.push_back(w.get());
    return out;
}

int windows_created_by_module() { return module_windows; }

void set_cursor_pos(int x, int y) { cursor_pos = POINT{x, y}; }
HCURSOR current_cursor() { return cursor; }
int set_cursor_calls() { return cursor_sets; }

// An empty handler brings back the default answers.
void set_message_box_handler(MessageBoxHandler handler) { box_handler = std::move(handler); }
// This refers to the live list, so later boxes and clear_message_boxes() change what the caller
// sees.
const std::vector<MessageBoxCall>& message_boxes() { return boxes; }
void clear_message_boxes() { boxes.clear(); }

}  // namespace headless
