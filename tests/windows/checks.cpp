// What only the real plug-in under the real Win32 functions can show: the
// export and the record as the editor reads them, the resources, the texts
// round-tripping through the Windows-932 code page, frames through func_proc,
// message boxes answered without a user. Outputs are compared with the
// simulated host's by the scenarios.
#include "tests/windows/checks.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/texts.h"
#include "host/yc_convert.h"
#include "plugin/plugin.h"
#include "tests/windows/win_host.h"
#include "ui/ui.h"

#include <commctrl.h>

namespace checks {

namespace {

// Totals for the whole run, not for one group: run_all compares failures before and after a group
// to judge it.
int failures = 0, passes = 0;
std::string current_group;

// A failed check is printed and counted but does not end the group. A caller that goes on to use
// the checked thing has to return or continue by itself.
void expect(bool ok, const std::string& what) {
    if (ok) {
        ++passes;
        return;
    }
    ++failures;
    printf("FAIL [%s] %s\n", current_group.c_str(), what.c_str());
}

// Makes Windows-932 bytes readable whatever the console's code page: the letter A followed by byte
// 0x83 comes out as A\x83. The loop variable is unsigned char because a negative char would widen
// to int and print as ffffff83.
std::string hex(const std::string& bytes) {
    std::string out;
    char b[8];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        out += b;
    }
    return out;
}

// Compares byte for byte. want must not be null, since a std::string is built from it even when
// the check passes; callers with a pointer that may be null replace it first.
void expect_text(const std::string& got, const char* want, const std::string& what) {
    expect(got == want, what + ": got \"" + hex(got) + "\", want \"" + hex(want) + "\"");
}

// The zeroed buffer makes a window without readable text yield an empty string, so a missing
// control shows up as a text mismatch. Texts longer than 1023 bytes are cut.
std::string window_text(HWND w) {
    char text[1024] = {0};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// A host with the module loaded; null (and a failure) if it does not load.
std::unique_ptr<winhost::WinHost> loaded(const std::string& path) {
    // The constructor makes this host the active one for the whole program, and the caller's
    // unique_ptr unloads the module when the group ends. Groups therefore hold one host at a time.
    std::unique_ptr<winhost::WinHost> h(new winhost::WinHost());
    std::string error;
    if (!h->load(path, &error)) {
        expect(false, error);
        return nullptr;
    }
    return h;
}

// The pitch equals the width here; add_frame lays the rows out again at the host's own pitch.
scenario::Frame solid(int w, int h, PIXEL rgb) {
    scenario::Frame f;
    f.w = w;
    f.h = h;
    f.pitch = w;
    f.pixels.assign((size_t)w * h, host::rgb_to_yc(rgb));
    return f;
}

// Exact equality without tolerance, so an expected value has to come from the same integer
// conversion and rounding as the actual one.
bool same(PIXEL_YC a, PIXEL_YC b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// ---- the checks ----

void export_and_record(const std::string& path) {
    // The host is loaded but not started: the record is read as the module exports it, before a
    // window exists or func_init has run.
    auto h = loaded(path);
    if (!h) return;
    // A 32-bit stdcall function is normally exported with an underscore and its argument size, as
    // in _GetFilterTable@0. A lookup by the plain name works only if the export is undecorated,
    // and neither decorated form may remain beside it.
    expect(GetProcAddress(h->module, "_GetFilterTable@0") == nullptr &&
               GetProcAddress(h->module, "GetFilterTable@0") == nullptr,
           "the export is undecorated only");
    FILTER_DLL* r = h->record;
    // Compares addresses, not contents: a second call must lead to the record that load already
    // holds.
    expect(r == ((FILTER_DLL * (HOST_EXPORT_CALL*)(void))(void*)GetProcAddress(h->module, "GetFilterTable"))(),
           "GetFilterTable hands out the same record every time");
    expect(r->flag == (FILTER_FLAG_MAIN_MESSAGE | FILTER_FLAG_EX_INFORMATION), "flags");
    expect_text(r->name, TEXT_FILTER_NAME, "name");
    // A null information pointer becomes an empty text, which fails the comparison instead of
    // being dereferenced.
    expect_text(r->information ? r->information : "", TEXT_FILTER_INFORMATION, "information");
    expect(r->track_n == TRACK_COUNT && r->check_n == CHECK_COUNT, "eleven tracks and fifteen check boxes");
    struct track_row {
        const char* label;
        int initial, low, high;
    };
    // Each row holds the label, the default, the lower and the upper bound; the row's position is
    // the track index. A track moved in the plug-in's numbering has to move here too.
    static const track_row tracks[TRACK_COUNT] = {
        {TEXT_TRACK_COLOR_WIDTH, 16, 0, 50},  {TEXT_TRACK_WIDTH_AID, 64, 0, 128}, {TEXT_TRACK_PEN, 5, 1, 5},
        {TEXT_TRACK_HOLD_FRAMES, 0, 0, 999},  {TEXT_TRACK_GRAIN_SIZE, 16, 1, 999}, {TEXT_TRACK_ROUNDING, 5, 1, 20},
        {TEXT_TRACK_MASK_TYPE, 1, 0, 3},      {TEXT_TRACK_MASK_COLOR1, 1, 0, 7},  {TEXT_TRACK_MASK_COLOR2, 2, 0, 7},
        {TEXT_TRACK_TABLE_NO, 1, 1, 7},       {TEXT_TRACK_CHB_OFFSET, 0, 0, 9999},
    };
    // Bounded by both counts: if the module reports fewer tracks than expected, which the check
    // above has already noted, the loop does not read past the record's arrays.
    for (int i = 0; i < TRACK_COUNT && i < r->track_n; ++i) {
        std::string n = "track " + std::to_string(i);
        expect_text(r->track_name[i], tracks[i].label, n + " label");
        expect(r->track_default[i] == tracks[i].initial && r->track_s[i] == tracks[i].low &&
                   r->track_e[i] == tracks[i].high,
               n + " default and bounds");
    }
    static const char* const checks[CHECK_COUNT] = {
        TEXT_CHECK_PICK_MODE, TEXT_CHECK_RECORD_MODE, TEXT_CHECK_RANGE_MODE, TEXT_CHECK_SNAP,
        TEXT_CHECK_TABLE1,    TEXT_CHECK_TABLE2,      TEXT_CHECK_TABLE3,     TEXT_CHECK_TABLE4,
        TEXT_CHECK_TABLE5,    TEXT_CHECK_TABLE6,      TEXT_CHECK_TABLE7,     TEXT_CHECK_GRAINS,
        TEXT_CHECK_ROUNDING,  TEXT_CHECK_CHB_REPLACE, TEXT_CHECK_CHB_ALONE,
    };
    for (int i = 0; i < CHECK_COUNT && i < r->check_n; ++i) {
        expect_text(r->check_name[i], checks[i], "check " + std::to_string(i) + " label");
        expect(r->check_default[i] == 0, "check " + std::to_string(i) + " starts off");
    }
    expect(r->func_proc && r->func_init && r->func_exit && r->func_WndProc, "the four callbacks");
    expect(!r->func_update && !r->func_save_start && !r->func_save_end && !r->func_is_saveframe &&
               !r->func_project_load && !r->func_project_save && !r->func_modify_title && !r->ex_data_ptr &&
               !r->ex_data_size && !r->x && !r->y,
           "no other callback, no window size, no project data");
}

// The texts reach the host through the ANSI calls: with the Windows-932 code
// page they come back byte for byte.
void code_page(const std::string& path) {
    // Checked first and without returning, so a wrong code page is reported ahead of the garbled
    // labels that it causes.
    expect(GetACP() == 932, "the ANSI code page is 932 (got " + std::to_string(GetACP()) + ")");
    auto h = loaded(path);
    if (!h) return;
    // start creates the windows from the record's texts. Each text is converted to Unicode on the
    // way in and back on the way out, so a character the code page cannot hold changes the bytes.
    h->start();
    expect_text(window_text(h->filter_window), TEXT_FILTER_NAME, "filter window title read back");
    for (int i = 0; i < CHECK_COUNT; ++i)
        expect_text(window_text(GetDlgItem(h->filter_window, 1200 + i)), h->record->check_name[i],
                    "check box " + std::to_string(i) + " label read back");
}

void resources(const std::string& path) {
    char file[MAX_PATH] = {0};
    // Copies at most MAX_PATH - 1 bytes into a zeroed buffer, which keeps the terminating zero
    // even for a path that is too long.
    strncpy(file, path.c_str(), MAX_PATH - 1);
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(file, &ignored);
    expect(size > 0, "version information present");
    // Without a size there is no block to query, so the remaining checks are skipped after the one
    // failure.
    if (!size) return;
    std::vector<char> info(size);
    expect(GetFileVersionInfoA(file, 0, size, info.data()), "version information readable");
    // Looks a name up in one fixed language and code page block. A missing entry, or one stored
    // under another block, gives an empty string and so a printed mismatch.
    auto value = [&](const char* name) {
        char key[128];
        snprintf(key, sizeof key, "\\StringFileInfo\\040904B0\\%s", name);
        char* text = nullptr;
        UINT len = 0;
        // The pointer returned by VerQueryValueA leads into info, so the text is copied out before
        // it is used further.
        return VerQueryValueA(info.data(), key, (void**)&text, &len) && text ? std::string(text) : std::string();
    };
    expect_text(value("OriginalFilename"), "PelsKari.auf", "original file name");
    expect_text(value("ProductName"), "PelsKari", "product name");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The path of a single backslash asks for the fixed root record. The order of the conditions
    // matters: fixed is dereferenced only after the query succeeded and the pointer is set.
    expect(VerQueryValueA(info.data(), "\\", (void**)&fixed, &len) && fixed &&
               (fixed->dwFileType == VFT_DLL),
           "fixed version information says DLL");
}

void frames(const std::string& path) {
    auto h = loaded(path);
    if (!h) return;
    const PIXEL grey = {90, 100, 110};
    // Set before add_frame, because the row layout of a stored frame is decided when it is added.
    // A pitch above the width of 32 leaves padding after each row, which exposes code that takes
    // width for pitch.
    h->set_pitch(40);
    h->add_frame(solid(32, 24, grey));
    PIXEL_YC before = host::rgb_to_yc(grey);

    h->set_editing(0);
    // The second pixel compared is the last one of the frame, row 23 and column 31. With a pitch
    // of 40 its index is 40 * 23 + 31 = 951.
    scenario::Frame out = h->process(0);
    expect(same(out.pixels[0], before) && same(out.pixels[(size_t)out.pitch * 23 + 31], before),
           "with no video open the frame passes unchanged");

    // range mode with table 1 on: all seven rectangles are still zero, so
    // pixel (0, 0) shows tinted half-way toward blue, everything else unchanged
    h->set_editing(1);
    h->set_check(CHECK_RANGE_MODE, 1);
    h->set_check(CHECK_TABLE1, 1);
    // process hands the module a fresh copy of the stored frame, so the effect of one call does
    // not carry over into the next.
    out = h->process(0);
    // PIXEL lists blue first, then green and red, so {255, 0, 0} is pure blue.
    PIXEL_YC blue = host::rgb_to_yc(PIXEL{255, 0, 0});
    // The mean of each component in integer arithmetic, which drops the fraction toward zero: (3 +
    // -6) / 2 gives -1, not -2. The filter has to round the same way to pass.
    PIXEL_YC want = {(short)((before.y + blue.y) / 2), (short)((before.cb + blue.cb) / 2),
                     (short)((before.cr + blue.cr) / 2)};
    expect(same(out.pixels[0], want), "range mode tints the rectangle of table 1");
    // The neighbours to the right and below are untouched, so a rectangle whose corners are all
    // zero covers exactly one pixel.
    expect(same(out.pixels[1], before) && same(out.pixels[(size_t)out.pitch], before),
           "range mode leaves the rest unchanged");

    // mask type 3 with nothing keyed: every pixel painted in mask colour 2 (red)
    h->set_check(CHECK_RANGE_MODE, 0);
    h->set_track(TRACK_MASK_TYPE, 3);
    out = h->process(0);
    PIXEL_YC red = host::rgb_to_yc(PIXEL{0, 0, 255});
    // Walks rows by the pitch but stops at the width, so the padding columns do not take part.
    bool all_red = true;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) all_red = all_red && same(out.pixels[(size_t)out.pitch * y + x], red);
    expect(all_red, "mask type 3 with nothing keyed paints every pixel in mask colour 2");
    expect(same(out.pixels[32], scenario::Frame(h->shown()).pixels[32]), "the host shows what func_proc wrote");

    // a host without exec_multi_thread_func gets every frame processed as well
    h->multi_thread = false;
    // A colour other than the red used above: if the output were left over from the previous call,
    // the comparison with green would fail.
    h->set_track(TRACK_MASK_COLOR2, 4);
    out = h->process(0);
    expect(same(out.pixels[5], host::rgb_to_yc(PIXEL{0, 255, 0})), "without the multi-thread service too");
}

// The hook answers every message box of the thread: none can wait for a user.
void message_boxes(const std::string& path) {
    auto h = loaded(path);
    if (!h) return;
    h->start();
    // Queued before the call, because MessageBoxA returns only after the box is closed; the hook
    // takes the answer while the box is being activated.
    h->queue_box_answer(IDNO);
    int answer = MessageBoxA(h->filter_window, TEXT_TABLE_CLEAR_QUESTION, TEXT_CAPTION, MB_YESNO | MB_ICONQUESTION);
    expect(answer == IDNO, "the queued answer is pressed");
    int second = MessageBoxA(h->filter_window, TEXT_CSV_OPEN_FAILED, TEXT_CAPTION, MB_OK);
    // The first box used up the single queued answer, so this one falls back to the default.
    expect(second == IDOK, "without an answer queued the first button is pressed");
    auto boxes = h->take_message_boxes();
    expect(boxes.size() == 2, "both boxes seen");
    // The checks below index both entries, so a wrong count ends the group here.
    if (boxes.size() != 2) return;
    expect_text(boxes[0].caption, TEXT_CAPTION, "caption read back");
    expect_text(boxes[0].text, TEXT_TABLE_CLEAR_QUESTION, "text read back");
    expect(boxes[0].buttons == "yesno" && boxes[1].buttons == "ok", "buttons seen");
    expect(boxes[0].owned_by_filter_window, "owner seen");
}


BOOL CALLBACK collect_window(HWND w, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    // A return of FALSE would end the enumeration after this window.
    return TRUE;
}

std::vector<HWND> children_of(HWND parent) {
    std::vector<HWND> out;
    // EnumChildWindows calls back before it returns, so passing the address of a local vector is
    // enough. It also goes down into children of children.
    EnumChildWindows(parent, collect_window, (LPARAM)&out);
    return out;
}

// The seven buttons are real child windows of the filter window, with their
// labels, ids, places and font, in the layout that fits the host's version.
void buttons(const std::string& path) {
    // Only the exact text 0.99c expects the taller spacing; 0.99c1, which merely starts with it,
    // and the older 0.98c expect the common layout. A prefix or order comparison of versions in
    // the plug-in would fail here.
    static const struct {
        const char* version;
        int top, step;
    } layouts[] = {{"0.99k", 276, 20}, {"0.99c", 310, 22}, {"1.10", 276, 20}, {"0.99c1", 276, 20}, {"0.98c", 276, 20}};
    // The slot is the button's place counted in steps from the top. Slots 3 and 7 are unused,
    // which leaves gaps between the table, correction and chB groups.
    static const struct {
        int id;
        const char* label;
        int slot;
    } rows[BUTTON_COUNT] = {
        {BUTTON_TABLE_CLEAR, TEXT_BUTTON_TABLE_CLEAR, 0}, {BUTTON_TABLE_LOAD, TEXT_BUTTON_TABLE_LOAD, 1},
        {BUTTON_TABLE_SAVE, TEXT_BUTTON_TABLE_SAVE, 2},   {BUTTON_CSV_UNDO, TEXT_BUTTON_CSV_UNDO, 4},
        {BUTTON_CSV_LOAD, TEXT_BUTTON_CSV_LOAD, 5},       {BUTTON_CSV_SAVE, TEXT_BUTTON_CSV_SAVE, 6},
        {BUTTON_CHB_FROM_FRAME, TEXT_BUTTON_CHB_FROM_FRAME, 8},
    };
    for (const auto& layout : layouts) {
        // A fresh host for each version: the version has to be set before start, since the module
        // is initialised there and the windows are created once.
        auto h = loaded(path);
        if (!h) return;
        h->set_version(layout.version);
        h->start();
        std::string at = std::string(" (version ") + layout.version + ")";
        // Everything under the filter window that the host did not create itself must have come
        // from the module.
        std::vector<HWND> added;
        for (HWND w : children_of(h->filter_window))
            if (std::find(h->host_controls.begin(), h->host_controls.end(), w) == h->host_controls.end())
                added.push_back(w);
        expect(added.size() == BUTTON_COUNT, "the module adds seven windows, got " + std::to_string(added.size()) + at);
        // Holds the font of the first button found; the others must report the same handle, not
        // merely a font that looks alike.
        HFONT first_font = nullptr;
        for (const auto& row : rows) {
            std::string n = "button " + std::to_string(row.id) + at;
            HWND b = GetDlgItem(h->filter_window, row.id);
            expect(b != nullptr, n + " exists");
            if (!b) continue;
            char cls[32] = {0};
            GetClassNameA(b, cls, sizeof cls);
            expect(_stricmp(cls, "Button") == 0, n + " is a button");
            expect(GetDlgCtrlID(b) == row.id, n + " id");
            expect_text(window_text(b), row.label, n + " label read back");
            RECT r;
            GetWindowRect(b, &r);
            // GetWindowRect gives screen coordinates. The rectangle is converted as two points,
            // which puts both corners into the filter window's client area.
            MapWindowPoints(nullptr, h->filter_window, (POINT*)&r, 2);
            // For 0.99c the button in slot 8 starts at 310 + 8 * 22 = 486 and ends 18 pixels
            // lower, at 504.
            int top = layout.top + row.slot * layout.step;
            expect(r.left == 206 && r.top == top && r.right == 306 && r.bottom == top + 18,
                   n + " rectangle " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                       std::to_string(r.right) + "," + std::to_string(r.bottom));
            LONG style = GetWindowLongA(b, GWL_STYLE);
            LONG want = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_VCENTER;
            // BS_PUSHBUTTON is zero, so testing its bit would prove nothing; the type bits are
            // masked out and compared as a whole.
            expect((style & want) == want && (style & BS_TYPEMASK) == BS_PUSHBUTTON, n + " style");
            // A control that was given no font answers null, which is why the handle is tested as
            // well as compared.
            HFONT font = (HFONT)SendMessageA(b, WM_GETFONT, 0, 0);
            if (!first_font) first_font = font;
            expect(font && font == first_font, n + " has the shared button font");
        }
        LOGFONTA lf = {};
        // If no button was found, lf stays zeroed and the checks below fail without reading
        // undefined values.
        expect(first_font && GetObjectA(first_font, sizeof lf, &lf) == sizeof lf, "button font readable" + at);
        expect(lf.lfHeight == 12 && lf.lfWeight == FW_MEDIUM && lf.lfCharSet == SHIFTJIS_CHARSET &&
                   lf.lfQuality == PROOF_QUALITY && lf.lfPitchAndFamily == (DEFAULT_PITCH | FF_MODERN) && !lf.lfItalic,
               "button font settings" + at);
        expect_text(lf.lfFaceName, TEXT_BUTTON_FONT_FACE, "button font face read back" + at);
    }
}

// The ten cursors are resources of the DLL, and the pointer over the preview
// takes the one of the pen at the preview's zoom.
void cursors(const std::string& path) {
    auto h = loaded(path);
    if (!h) return;
    // hot is the hotspot in pixels from the top left, the same for both axes.
    static const struct {
        int id, hot;
    } images[] = {{50011, 1}, {50012, 1}, {50021, 1}, {50022, 1}, {50031, 2},
                  {50032, 3}, {50041, 3}, {50042, 5}, {50051, 4}, {50052, 7}};
    for (const auto& c : images) {
        std::string n = "cursor " + std::to_string(c.id);
        expect(FindResourceA(h->module, MAKEINTRESOURCEA(c.id), (LPCSTR)RT_GROUP_CURSOR) != nullptr, n + " resource");
        HCURSOR cur = LoadCursorA(h->module, MAKEINTRESOURCEA(c.id));
        ICONINFO info = {};
        // GetIconInfo creates new bitmaps for the caller, which are deleted at the end of the loop
        // body. The cursor itself is a shared resource and is not destroyed.
        expect(cur && GetIconInfo(cur, &info), n + " loads");
        if (!cur) continue;
        expect(!info.fIcon && (int)info.xHotspot == c.hot && (int)info.yHotspot == c.hot, n + " hotspot");
        BITMAP bm = {};
        // A monochrome cursor keeps its AND mask above its XOR mask in one bitmap, so a 32 pixel
        // high image reads as 64, and there is no colour bitmap.
        expect(info.hbmMask && GetObjectA(info.hbmMask, sizeof bm, &bm) && bm.bmWidth == 32 && bm.bmHeight == 64 &&
                   !info.hbmColor,
               n + " is a 32 x 32 monochrome cursor");
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }

    h->add_frame(solid(64, 48, PIXEL{90, 100, 110}));
    h->start();
    h->set_check(CHECK_PICK_MODE, 1);
    HCURSOR arrow = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    // The resource ids by pen and zoom, as the resource script numbers them.
    const int kCursorIds[5][2] = {{50011, 50012}, {50021, 50022}, {50031, 50032}, {50041, 50042}, {50051, 50052}};
    for (int pen = 1; pen <= 5; ++pen)
        for (int zoom = 1; zoom <= 3; ++zoom) {
            h->zoom = zoom;
            h->set_track(TRACK_PEN, pen);
            // Starting from the arrow keeps the cursor of the previous round from passing as this
            // round's result. At zoom 3 it shows that the arrow is still there after the move.
            SetCursor(arrow);
            int result = h->mouse(false, 10, 7, 0);
            // Pen 3 at zoom 2 reads row 2, column 1, which is 50032. Loading the same cursor
            // resource again returns the same shared handle, so handles can be compared directly.
            HCURSOR want = zoom <= 2 ? LoadCursorA(h->module, MAKEINTRESOURCEA(kCursorIds[pen - 1][zoom - 1])) : arrow;
            std::string n = "pen " + std::to_string(pen) + " at zoom " + std::to_string(zoom);
            expect(result == 0, n + ": a move without a button asks for no redraw");
            POINT at{0, 0};
            // Read only for the failure text: it tells a wrong cursor from a pointer that was not
            // where the test meant it to be.
            GetCursorPos(&at);
            POINT meant = h->preview_point(10, 7);
            expect(GetCursor() == want, n + ": cursor (pointer at " + std::to_string(at.x) + "," +
                                            std::to_string(at.y) + ", meant " + std::to_string(meant.x) + "," +
                                            std::to_string(meant.y) + ")");
        }
}

std::string step_title(int count) {
    char text[1024];
    // Uses the format text the plug-in's own sources define, so the expected title changes along
    // with it. wsprintfA writes at most 1024 bytes, which is the size of the buffer.
    wsprintfA(text, TEXT_STEP_COUNT_TITLE, count);
    return text;
}

// Keys and buttons as the user gives them: the key reaches the module through
// the main window, each button sends its own WM_COMMAND when clicked.
void messages(const std::string& path) {
    auto h = loaded(path);
    if (!h) return;
    // The blue values 0, 40, 80 and 120 make the four frames differ.
    for (int i = 0; i < 4; ++i) h->add_frame(solid(40, 30, PIXEL{(unsigned char)(40 * i), 100, 110}));
    h->start();
    std::string host_title = window_text(h->filter_window);
    // U changes the title and still returns 0: the result tells only whether the frame has to be
    // processed again.
    expect(h->key('U') == 0, "U with no corrections asks for no redraw");
    expect_text(window_text(h->filter_window), step_title(0).c_str(), "U shows the step count");
    expect(h->key('V') == 0 && window_text(h->filter_window) == step_title(0), "another key does nothing");

    // the host passes on other messages of its windows too: none asks for anything
    static const UINT others[] = {WM_PAINT, WM_SIZE, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN, WM_TIMER, WM_CLOSE,
                                  WM_FILTER_INIT + 1, WM_FILTER_MAIN_MOUSE_DOWN + 1};
    bool quiet = true;
    // Sent straight to the module's func_WndProc, past the host's windows. Once one message has
    // returned something else, the && skips the remaining ones.
    for (UINT m : others) quiet = quiet && h->send_to_module(m, 1, 0x00050005) == 0;
    expect(quiet, "other messages return 0");

    h->set_check(CHECK_RECORD_MODE, 1);
    // Remembered because the counter runs on from earlier messages; the stamp must add exactly one
    // to it.
    int redraws = h->redraws;
    expect(h->mouse(true, 5, 5, MOUSE_FLAG_LBUTTON) == 1 && h->redraws == redraws + 1,
           "a recorded stamp asks for a redraw and the host processes the frame again");
    expect_text(window_text(h->filter_window), step_title(1).c_str(), "the title counts the stamp");
    expect(h->button(BUTTON_CSV_UNDO) == 1, "the undo button undoes the stamp");
    expect_text(window_text(h->filter_window), step_title(0).c_str(), "the title after undo");

    // the correction file is text: on Windows its lines end in CR LF
    h->mouse(true, 7, 8, MOUSE_FLAG_LBUTTON);
    // These two stamps are the two lines expected in the saved file; the earlier one was undone.
    h->mouse(true, 9, 9, MOUSE_FLAG_LBUTTON);
    // A file left by an earlier run could otherwise pass for the one written now.
    DeleteFileA("check_lines.csv");
    // Dialog answers have to be queued before the click, since the module asks for the name while
    // the click is still being handled.
    h->queue_dialog_answer(1, "check_lines.csv");
    expect(h->button(BUTTON_CSV_SAVE) == 1, "the correction save button");
    std::string csv;
    expect(scenario::read_file("check_lines.csv", &csv) && csv.size() > 4, "the correction file is written");
    // Counts all line feeds and those preceded by a carriage return; equal counts rule out a bare
    // line feed.
    size_t lines = 0, crlf = 0;
    for (size_t i = 0; i < csv.size(); ++i)
        if (csv[i] == '\n') {
            ++lines;
            if (i > 0 && csv[i - 1] == '\r') ++crlf;
        }
    expect(lines == 2 && crlf == 2, "two lines, each ending in CR LF");
    DeleteFileA("check_lines.csv");
    // Throws away the record of the save dialog, so the count taken after the load button covers
    // that button alone.
    h->take_dialogs();

    // Frames count from zero, so 3 is the last of the four, and it is the value the chB start
    // track must take.
    h->set_current_frame(3);
    int updates = h->window_updates();
    expect(h->button(BUTTON_CHB_FROM_FRAME) == 1, "the chB button asks for a redraw");
    expect(h->track(TRACK_CHB_OFFSET) == 3 && h->window_updates() == updates + 1,
           "the chB button stores the current frame and has the window updated");
    // Asks the trackbar control itself, not the stored value: this proves that the module's write
    // into the record reached the screen. The base 1000 must match host_track_id in win_host.cpp.
    expect(SendMessageA(GetDlgItem(h->filter_window, 1000 + TRACK_CHB_OFFSET), TBM_GETPOS, 0, 0) == 3,
           "the filter window shows the new chB start");

    h->queue_dialog_answer(1, "missing.kari");
    // The button reports 1 even though the file cannot be opened; the failure shows in the message
    // box.
    expect(h->button(BUTTON_TABLE_LOAD) == 1, "the table load button");
    auto boxes = h->take_message_boxes();
    char want[1024];
    wsprintfA(want, TEXT_TABLE_LOAD_OPEN_FAILED, "missing.kari");
    expect(boxes.size() == 1, "a missing table file is reported");
    if (boxes.size() == 1) {
        expect_text(boxes[0].text, want, "its message");
        expect_text(boxes[0].caption, TEXT_CAPTION, "its caption");
        expect(boxes[0].buttons == "ok" && boxes[0].owned_by_filter_window, "an OK box owned by the filter window");
    }
    auto dialogs = h->take_dialogs();
    expect(dialogs.size() == 1 && !dialogs[0].saving && dialogs[0].default_name == "take1_ColorTable.kari",
           "the load dialog offers the name beside the video");

    h->queue_box_answer(IDNO);
    expect(h->button(BUTTON_TABLE_CLEAR) == 1, "the clear button");
    boxes = h->take_message_boxes();
    expect(boxes.size() == 1 && boxes[0].buttons == "yesno" && boxes[0].answer == IDNO &&
               boxes[0].text == TEXT_TABLE_CLEAR_QUESTION,
           "clearing asks first, and No is pressed");
    (void)host_title;
}

}  // namespace

int run_all(const std::string& path) {
    static const struct {
        const char* name;
        void (*run)(const std::string&);
    } groups[] = {
        {"export and record", export_and_record},
        {"code page", code_page},
        {"resources", resources},
        {"frames", frames},
        {"message boxes", message_boxes},
        {"buttons", buttons},
        {"cursors", cursors},
        {"messages", messages},
    };
    printf("host records: FILTER %u bytes, FILTER_PROC_INFO %u bytes, EXFUNC %u bytes\n", (unsigned)sizeof(FILTER),
           (unsigned)sizeof(FILTER_PROC_INFO), (unsigned)sizeof(EXFUNC));
    for (const auto& g : groups) {
        current_group = g.name;
        // The failure count before the group; if it is unchanged afterwards, the group prints ok.
        int before = failures;
        g.run(path);
        printf("%s %s\n", failures == before ? "ok  " : "FAIL", g.name);
    }
    printf("%d checks passed, %d failed\n", passes, failures);
    return failures ? 1 : 0;
}

}  // namespace checks
