// What only the real plug-in under the real Win32 functions can show: the
// export and the record as the editor reads them, the resources, the texts
// round-tripping through the Windows-932 code page, frames through func_proc,
// message boxes answered without a user. Outputs are compared with the
// simulated host's by the scenarios.
#include "tests/windows/checks.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/yc_convert.h"
#include "plugin/plugin.h"
#include "plugin/texts.h"
#include "tests/windows/win_host.h"

namespace checks {

namespace {

int failures = 0, passes = 0;
std::string current_group;

void expect(bool ok, const std::string& what) {
    if (ok) {
        ++passes;
        return;
    }
    ++failures;
    printf("FAIL [%s] %s\n", current_group.c_str(), what.c_str());
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[8];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        out += b;
    }
    return out;
}

void expect_text(const std::string& got, const char* want, const std::string& what) {
    expect(got == want, what + ": got \"" + hex(got) + "\", want \"" + hex(want) + "\"");
}

std::string window_text(HWND w) {
    char text[1024] = {0};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// A host with the module loaded; null (and a failure) if it does not load.
std::unique_ptr<winhost::WinHost> loaded(const std::string& path) {
    std::unique_ptr<winhost::WinHost> h(new winhost::WinHost());
    std::string error;
    if (!h->load(path, &error)) {
        expect(false, error);
        return nullptr;
    }
    return h;
}

scenario::Frame solid(int w, int h, PIXEL rgb) {
    scenario::Frame f;
    f.w = w;
    f.h = h;
    f.pitch = w;
    f.pixels.assign((size_t)w * h, host::rgb_to_yc(rgb));
    return f;
}

bool same(PIXEL_YC a, PIXEL_YC b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// ---- the checks ----

void export_and_record(const std::string& path) {
    auto h = loaded(path);
    if (!h) return;
    expect(GetProcAddress(h->module, "_GetFilterTable@0") == nullptr &&
               GetProcAddress(h->module, "GetFilterTable@0") == nullptr,
           "the export is undecorated only");
    FILTER_DLL* r = h->record;
    expect(r == ((FILTER_DLL * (HOST_EXPORT_CALL*)(void))(void*)GetProcAddress(h->module, "GetFilterTable"))(),
           "GetFilterTable hands out the same record every time");
    expect(r->flag == (FILTER_FLAG_MAIN_MESSAGE | FILTER_FLAG_EX_INFORMATION), "flags");
    expect_text(r->name, TEXT_FILTER_NAME, "name");
    expect_text(r->information ? r->information : "", TEXT_FILTER_INFORMATION, "information");
    expect(r->track_n == TRACK_COUNT && r->check_n == CHECK_COUNT, "eleven tracks and fifteen check boxes");
    struct track_row {
        const char* label;
        int initial, low, high;
    };
    static const track_row tracks[TRACK_COUNT] = {
        {TEXT_TRACK_COLOR_WIDTH, 16, 0, 50},  {TEXT_TRACK_WIDTH_AID, 64, 0, 128}, {TEXT_TRACK_PEN, 5, 1, 5},
        {TEXT_TRACK_HOLD_FRAMES, 0, 0, 999},  {TEXT_TRACK_GRAIN_SIZE, 16, 1, 999}, {TEXT_TRACK_ROUNDING, 5, 1, 20},
        {TEXT_TRACK_MASK_TYPE, 1, 0, 3},      {TEXT_TRACK_MASK_COLOR1, 1, 0, 7},  {TEXT_TRACK_MASK_COLOR2, 2, 0, 7},
        {TEXT_TRACK_TABLE_NO, 1, 1, 7},       {TEXT_TRACK_CHB_OFFSET, 0, 0, 9999},
    };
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
    expect(GetACP() == 932, "the ANSI code page is 932 (got " + std::to_string(GetACP()) + ")");
    auto h = loaded(path);
    if (!h) return;
    h->start();
    expect_text(window_text(h->filter_window), TEXT_FILTER_NAME, "filter window title read back");
    for (int i = 0; i < CHECK_COUNT; ++i)
        expect_text(window_text(GetDlgItem(h->filter_window, 1200 + i)), h->record->check_name[i],
                    "check box " + std::to_string(i) + " label read back");
}

void resources(const std::string& path) {
    char file[MAX_PATH] = {0};
    strncpy(file, path.c_str(), MAX_PATH - 1);
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(file, &ignored);
    expect(size > 0, "version information present");
    if (!size) return;
    std::vector<char> info(size);
    expect(GetFileVersionInfoA(file, 0, size, info.data()), "version information readable");
    auto value = [&](const char* name) {
        char key[128];
        snprintf(key, sizeof key, "\\StringFileInfo\\040904B0\\%s", name);
        char* text = nullptr;
        UINT len = 0;
        return VerQueryValueA(info.data(), key, (void**)&text, &len) && text ? std::string(text) : std::string();
    };
    expect_text(value("OriginalFilename"), "PelsKari.auf", "original file name");
    expect_text(value("ProductName"), "PelsKari", "product name");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    expect(VerQueryValueA(info.data(), "\\", (void**)&fixed, &len) && fixed &&
               (fixed->dwFileType == VFT_DLL),
           "fixed version information says DLL");
}

void frames(const std::string& path) {
    auto h = loaded(path);
    if (!h) return;
    const PIXEL grey = {90, 100, 110};
    h->set_pitch(40);
    h->add_frame(solid(32, 24, grey));
    PIXEL_YC before = host::rgb_to_yc(grey);

    h->set_editing(0);
    scenario::Frame out = h->process(0);
    expect(same(out.pixels[0], before) && same(out.pixels[(size_t)out.pitch * 23 + 31], before),
           "with no video open the frame passes unchanged");

    // range mode with table 1 on: all seven rectangles are still zero, so
    // pixel (0, 0) shows tinted half-way toward blue, everything else unchanged
    h->set_editing(1);
    h->set_check(CHECK_RANGE_MODE, 1);
    h->set_check(CHECK_TABLE1, 1);
    out = h->process(0);
    PIXEL_YC blue = host::rgb_to_yc(PIXEL{255, 0, 0});
    PIXEL_YC want = {(short)((before.y + blue.y) / 2), (short)((before.cb + blue.cb) / 2),
                     (short)((before.cr + blue.cr) / 2)};
    expect(same(out.pixels[0], want), "range mode tints the rectangle of table 1");
    expect(same(out.pixels[1], before) && same(out.pixels[(size_t)out.pitch], before),
           "range mode leaves the rest unchanged");

    // mask type 3 with nothing keyed: every pixel painted in mask colour 2 (red)
    h->set_check(CHECK_RANGE_MODE, 0);
    h->set_track(TRACK_MASK_TYPE, 3);
    out = h->process(0);
    PIXEL_YC red = host::rgb_to_yc(PIXEL{0, 0, 255});
    bool all_red = true;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) all_red = all_red && same(out.pixels[(size_t)out.pitch * y + x], red);
    expect(all_red, "mask type 3 with nothing keyed paints every pixel in mask colour 2");
    expect(same(out.pixels[32], scenario::Frame(h->shown()).pixels[32]), "the host shows what func_proc wrote");
}

// The hook answers every message box of the thread: none can wait for a user.
void message_boxes(const std::string& path) {
    auto h = loaded(path);
    if (!h) return;
    h->start();
    h->queue_box_answer(IDNO);
    int answer = MessageBoxA(h->filter_window, TEXT_TABLE_CLEAR_QUESTION, TEXT_CAPTION, MB_YESNO | MB_ICONQUESTION);
    expect(answer == IDNO, "the queued answer is pressed");
    int second = MessageBoxA(h->filter_window, TEXT_CSV_OPEN_FAILED, TEXT_CAPTION, MB_OK);
    expect(second == IDOK, "without an answer queued the first button is pressed");
    auto boxes = h->take_message_boxes();
    expect(boxes.size() == 2, "both boxes seen");
    if (boxes.size() != 2) return;
    expect_text(boxes[0].caption, TEXT_CAPTION, "caption read back");
    expect_text(boxes[0].text, TEXT_TABLE_CLEAR_QUESTION, "text read back");
    expect(boxes[0].buttons == "yesno" && boxes[1].buttons == "ok", "buttons seen");
    expect(boxes[0].owned_by_filter_window, "owner seen");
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
    };
    printf("host records: FILTER %u bytes, FILTER_PROC_INFO %u bytes, EXFUNC %u bytes\n", (unsigned)sizeof(FILTER),
           (unsigned)sizeof(FILTER_PROC_INFO), (unsigned)sizeof(EXFUNC));
    for (const auto& g : groups) {
        current_group = g.name;
        int before = failures;
        g.run(path);
        printf("%s %s\n", failures == before ? "ok  " : "FAIL", g.name);
    }
    printf("%d checks passed, %d failed\n", passes, failures);
    return failures ? 1 : 0;
}

}  // namespace checks
