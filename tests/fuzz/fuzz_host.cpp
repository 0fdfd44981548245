#include "tests/fuzz/fuzz_host.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>

#include "core/buffers.h"
#include "host/host_records.h"
#include "platform/headless/model.h"
#include "plugin/plugin.h"
#include "tests/support.h"
#include "ui/ui.h"

namespace fuzz {

void require(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "broken promise: %s\n", what);
    abort();
}

int32_t Input::edgy32() {
    static const int32_t edges[] = {0,        1,        -1,       2,        7,       8,        16,        255,
                                    256,      999,      1000,     2047,     2048,    2049,     32767,     32768,
                                    -32768,   -32769,   65535,    65536,    1 << 24, INT_MAX,  INT_MIN,   INT_MAX - 1,
                                    INT_MIN + 1, -2, -7, -100};
    uint8_t how = byte();
    if (how < 160) return edges[how % (sizeof edges / sizeof edges[0])];
    if (how < 200) return (int32_t)(int8_t)byte();
    return (int32_t)u32();
}

int16_t Input::edgy16(int extent) {
    uint8_t how = byte();
    switch (how % 8) {
    case 0: return (int16_t)(how >> 3);                        // near the origin
    case 1: return (int16_t)(extent - 4 + (how >> 3) % 8);     // near the far edge
    case 2: return (int16_t)-(how >> 3);                       // just outside, negative
    case 3: return (how & 8) ? INT16_MAX : INT16_MIN;          // the 16-bit extremes
    default: return extent > 0 ? (int16_t)(u16() % (unsigned)(extent + 8) - 4) : (int16_t)u16();
    }
}

// ---- the session ----

host::Frame Session::frame_, Session::chb_;
std::vector<PIXEL_YC> Session::buffer_, Session::edit_;
size_t Session::table_dirty_bytes_ = 0;

namespace {
Session* current;

const char* const kScratchFiles[] = {"tables.kari", "corrections.csv", "input.kari", "input.csv"};
const char* const kScratchFolders[] = {"folder.kari", "folder.csv"};

void remove_scratch_files() {
    std::string dir = Session::folder();
    for (const char* name : kScratchFiles) {
        unlink((dir + "/" + name).c_str());
        unlink((dir + "/" + name + ".pelskari-new").c_str());
    }
    unlink(Session::long_path().c_str());
    unlink((Session::long_path() + ".pelskari-new").c_str());
}

void remove_scratch_folder() {
    std::string dir = Session::folder();
    remove_scratch_files();
    for (const char* name : kScratchFolders) rmdir((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

int HOST_CALL fuzz_get_frame(void*) { return current ? current->frame_number : 0; }

// Four bytes that no pixel of a drawn frame holds, written right of each row.
const PIXEL_YC kPadding = {12345, -2222, 1111};

uint32_t next_random(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
}  // namespace

struct SessionServices {
    static void* HOST_CALL get_ycp(void*, int) {
        if (!current || !current->chb_frames || current->chb_.pixels.empty()) return nullptr;
        return current->chb_.pixels.data();
    }
};

std::string Session::folder() {
    // (Never destroyed: the handler that removes the folder at exit needs it.)
    static const std::string* dir = new std::string([] {
        // in memory where the machine has such a folder: files of 16 MB are written and read often
        struct stat shm;
        std::string base = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/pelskari-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        require(mkdtemp(name.data()) != nullptr, "a scratch folder");
        std::string d = name.data();
        for (const char* folder : kScratchFolders) mkdir((d + "/" + folder).c_str(), 0700);  // where a file is expected
        atexit(remove_scratch_folder);
        return d;
    }());
    return *dir;
}

std::string Session::long_path() {
    std::string name = folder() + "/";
    while (name.size() + 2 <= 259) name += "\x95\x5c";
    return name;
}

void Session::write_file(const std::string& path, const uint8_t* data, size_t size, size_t length) {
    FILE* f = fopen(path.c_str(), "wb");
    require(f != nullptr, "a scratch file");
    if (size) require(fwrite(data, 1, size, f) == size, "writing a scratch file");
    if (length > size) require(fflush(f) == 0 && ftruncate(fileno(f), (off_t)length) == 0, "lengthening a scratch file");
    require(fclose(f) == 0, "closing a scratch file");
}

// A module with all its buffers is kept from one input to the next and put
// back to its state at start, which costs far less than committing 71 MB
// again; a session with a failing commit starts a module of its own.
// (Held by a plain pointer: it outlives every static of the platform layer.)
static host::SimHost* kept_host;

// What func_init does over the buffers the module holds (it commits nothing
// and puts every subsystem's state back as at start), except that of the
// colour table, the one buffer whose contents are state, only the part the
// last input may have written is cleared, not all 16 MB.
static void put_module_back(host::SimHost& h, size_t table_dirty_bytes) {
    unsigned char* table = color_table;
    color_table = nullptr;  // the reset's own clearing skipped
    ::reset_module_state();
    color_table = table;
    // (Cleared in place: pages given back to the system would cost more
    // when touched again than the clearing does.)
    memset(color_table, 0, table_dirty_bytes);
    load_pen_cursors(h.fp.dll_hinst);
    const FILTER_DLL* record = GetFilterTable();
    for (int i = 0; i < record->track_n; ++i) h.set_track(i, record->track_default[i]);
    for (int i = 0; i < record->check_n; ++i) h.set_check(i, record->check_default[i]);
    h.editing = 1;
    h.saving = 0;
    h.filter_active = 1;
    h.dialog_answers.clear();
    h.dialog_calls.clear();
    h.during_proc = nullptr;
    h.filter_window->text = record->name;
    headless::clear_message_boxes();
}

// The kept module's buffers, put aside while a session runs the module
// started with a failing commit, and given back after it: a failed start
// costs no new start of the full module after it.
namespace {
struct parked_buffers {
    bool parked = false;
    unsigned char *rgb, *mask, *aux, *table;
    uint32_t* list;
    correction_record* log;
    frame_geometry geometry;
} parked;

void park_buffers() {
    parked = parked_buffers{true, rgb_frame, key_mask, aux_map, color_table, pixel_list, correction_log, buffer_geometry};
    rgb_frame = key_mask = aux_map = color_table = nullptr;
    pixel_list = nullptr;
    correction_log = nullptr;
}

void unpark_buffers() {
    free_buffers();  // whatever the failed start left (nothing, when it failed as it should)
    rgb_frame = parked.rgb;
    key_mask = parked.mask;
    aux_map = parked.aux;
    color_table = parked.table;
    pixel_list = parked.list;
    correction_log = parked.log;
    buffer_geometry = parked.geometry;
    parked.parked = false;
}
}  // namespace

Session::Session(int fail_commit) {
    remove_scratch_files();
    if (kept_host && rgb_frame) {
        host_.reset(kept_host);
        kept_host = nullptr;
        put_module_back(*host_, table_dirty_bytes_);
        if (fail_commit > 0) {
            // started again over no buffers, the k-th commit failing
            park_buffers();
            headless::fail_commit_at(fail_commit);
            host_->fp.func_init(&host_->fp);
            headless::fail_commit_at(0);
        }
    } else {
        delete kept_host;
        kept_host = nullptr;
        headless::reset();
        testing_support::reset_module_state();
        host_ = std::make_unique<host::SimHost>();
    }
    table_dirty_bytes_ = 0;  // committed afresh (zeros) or cleared
    multi_thread_ = host_->exfunc.exec_multi_thread_func;
    host_->exfunc.get_frame = fuzz_get_frame;
    host_->exfunc.get_ycp = SessionServices::get_ycp;
    current = this;
    PIXEL gray[3] = {{128, 128, 128}, {0, 0, 0}, {255, 255, 255}};
    set_frame(16, 16, 3, 0, gray);
    if (!host_->started()) {
        headless::fail_commit_at(fail_commit);
        host_->start();
        headless::fail_commit_at(0);
        multi_thread_ = host_->exfunc.exec_multi_thread_func;
    }
}

Session::~Session() {
    current = nullptr;
    host_->during_proc = nullptr;
    headless::set_message_box_handler(nullptr);
    if (parked.parked) unpark_buffers();
    if (rgb_frame && correction_log) {
        host_->exfunc.exec_multi_thread_func = multi_thread_;
        kept_host = host_.release();
        return;
    }
    host_.reset();
    testing_support::reset_module_state();
    headless::reset();
}

void Session::set_frame(int w, int h, int pitch_extra, unsigned pattern, const PIXEL colors[3]) {
    int pitch = w + pitch_extra > 0 ? w + pitch_extra : 1;
    for (host::Frame* f : {&frame_, &chb_}) {
        f->w = w;
        f->h = h;
        f->pitch = pitch;
        f->pixels.resize((size_t)pitch * h);  // every pixel is drawn below
    }
    PIXEL_YC yc[3] = {host::rgb_to_yc(colors[0]), host::rgb_to_yc(colors[1]), host::rgb_to_yc(colors[2])};
    uint32_t state = 0x9e3779b9u ^ (uint32_t)(w * 2654435761u) ^ (uint32_t)h ^ (pattern << 24);
    int block = 1 + (int)(pattern >> 2) % 8;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < frame_.pitch; ++x) {
            PIXEL_YC c;
            if (x >= w) {
                c = kPadding;
            } else {
                switch (pattern % 4) {
                case 0: c = yc[0]; break;
                case 1: c = yc[x * 2 < w ? 0 : 1]; break;
                case 2: c = yc[((x / block) * 7 + (y / block) * 13) % 3]; break;
                default: c = yc[next_random(state) % 3]; break;
                }
            }
            frame_.at(x, y) = c;
            chb_.at(x, y) = x >= w ? kPadding : yc[(x + y) % 3];
        }
    }
}

void Session::process() {
    current = this;
    ++frames_processed_;
    // The edit buffer: the frame's rows with the host's padding behind them,
    // and one more row, so that a write past the frame shows.
    std::vector<PIXEL_YC>& buffer = buffer_;
    buffer.assign(frame_.pixels.begin(), frame_.pixels.end());
    buffer.resize(buffer.size() + frame_.pitch, kPadding);
    edit_.assign(buffer.size(), PIXEL_YC{0, 0, 0});
    FILTER_PROC_INFO info =
        host::proc_info(buffer.data(), edit_.data(), frame_.w, frame_.h, frame_.pitch, frame_number, 1, host_.get());
    host_->fp.func_proc(&host_->fp, &info);
    for (size_t i = 0; i < buffer.size(); ++i) {
        size_t x = i % frame_.pitch, y = i / frame_.pitch;
        if ((int)x < frame_.w && (int)y < frame_.h) continue;
        const PIXEL_YC& p = buffer[i];
        require(p.y == kPadding.y && p.cb == kPadding.cb && p.cr == kPadding.cr, "nothing written outside the frame");
    }
}

// Whether a message can change the colour table: a press or move in the
// preview while colour picking is on, the table load and clear buttons, and
// whatever the filter makes of messages it does not expect; not a key, not
// the other buttons, not the mouse while picking is off.
static bool may_change_tables(const FILTER& fp, UINT message, WPARAM wparam) {
    switch (message) {
    case WM_FILTER_MAIN_KEY_DOWN: return false;
    case WM_FILTER_MAIN_MOUSE_DOWN:
    case WM_FILTER_MAIN_MOUSE_MOVE: return fp.check[CHECK_PICK_MODE] != 0;
    case WM_COMMAND: return LOWORD(wparam) == BUTTON_TABLE_LOAD || LOWORD(wparam) == BUTTON_TABLE_CLEAR;
    default: return true;
    }
}

int Session::load_tables(const std::string& path, size_t nonzero_bytes) {
    size_t before = table_dirty_bytes_;
    choose(path);
    int result = command(BUTTON_TABLE_LOAD);
    // the table is the file's now, or as it was
    table_dirty_bytes_ = std::max(before, std::min(nonzero_bytes, (size_t)COLOR_TABLE_BYTES));
    return result;
}

int Session::send(UINT message, WPARAM wparam, LPARAM lparam) {
    current = this;
    if (may_change_tables(host_->fp, message, wparam)) table_dirty_bytes_ = COLOR_TABLE_BYTES;
    FILTER& f = host_->fp;
    int result = f.func_WndProc ? f.func_WndProc(host_->filter_window, message, wparam, lparam, host_.get(), &f) : 0;
    if (result) process();
    return result;
}

}  // namespace fuzz
