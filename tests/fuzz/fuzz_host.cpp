#include "tests/fuzz/fuzz_host.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>

#include "core/buffers.h"
#include "core/geometry.h"
#include "core/settings.h"
#include "core/state.h"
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

namespace {
Session* current;

// The rows of color_table (one blue and green value each, 256 entries) that
// may not be zero: none after a start or a reset; what a load or a pick may
// have reached; all after a message that may change the table otherwise.
class DirtyRows {
public:
    static const size_t kRowBytes = 256, kRows = COLOR_TABLE_BYTES / kRowBytes;
    // Rows first .. last.
    void mark(size_t first, size_t last) {
        for (size_t r = first; r <= last && r < kRows; ++r) {
            if (r % 64 == 0 && r + 63 <= last) {
                bits_[r / 64] = ~0ull;
                r += 63;
            } else {
                bits_[r / 64] |= 1ull << (r % 64);
            }
        }
    }
    void mark_bytes(size_t begin, size_t end) {
        end = std::min(end, (size_t)COLOR_TABLE_BYTES);
        if (begin < end) mark(begin / kRowBytes, (end - 1) / kRowBytes);
    }
    // Zeroes the rows in the table, a run of them at a time, and forgets them.
    void clear_table(unsigned char* table) {
        size_t r = 0;
        while (r < kRows) {
            if (!(bits_[r / 64] >> (r % 64) & 1)) {
                r = bits_[r / 64] >> (r % 64) ? r + 1 : (r / 64 + 1) * 64;
                continue;
            }
            size_t first = r;
            while (r < kRows && (bits_[r / 64] >> (r % 64) & 1)) ++r;
            if (table) memset(table + first * kRowBytes, 0, (r - first) * kRowBytes);
        }
        forget();
    }
    void forget() { std::fill(std::begin(bits_), std::end(bits_), 0); }
    void add(const DirtyRows& other) {
        for (size_t i = 0; i < kRows / 64; ++i) bits_[i] |= other.bits_[i];
    }

private:
    uint64_t bits_[kRows / 64] = {};
};
DirtyRows dirty_rows;
// The rows that a table file the module saved in this session can hold: the
// dirty rows at each save. The table files a session can load through
// send() are those (the harness writes its own only for load_tables).
DirtyRows saved_rows;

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
static void put_module_back(host::SimHost& h) {
    unsigned char* table = color_table;
    color_table = nullptr;  // the reset's own clearing skipped
    ::reset_module_state();
    color_table = table;
    // (Cleared in place: pages given back to the system would cost more
    // when touched again than the clearing does.)
    dirty_rows.clear_table(color_table);
    // PELSKARI_FUZZ_CHECK_RESET=1: the bookkeeping of what an input reached checked, at 16 MB read per input.
    static const bool check_reset = getenv("PELSKARI_FUZZ_CHECK_RESET") != nullptr;
    if (check_reset)
        for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i) require(color_table[i] == 0, "the colour table cleared where an input wrote");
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
        put_module_back(*host_);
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
    dirty_rows.forget();  // committed afresh (zeros) or cleared
    saved_rows.forget();  // the scratch files are gone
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
        // What the input left in the host's records is freed by the input
        // itself: libFuzzer runs an input again, and scans for leaks, when
        // it allocated more than it freed.
        host_->dialog_answers.clear();
        host_->dialog_calls.clear();
        headless::clear_message_boxes();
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

void Session::table_cleared() { dirty_rows.forget(); }

// The half-width of a box around channel value v, in the module's 32-bit
// arithmetic (tables/color_boxes.cpp).
static int box_half_width(int v, int width_percent, int aux_width) {
    int32_t scaled = (int32_t)(((uint32_t)v + (uint32_t)aux_width) * (uint32_t)width_percent);
    return scaled / 200;
}

int Session::pick_half_width() const {
    const FILTER& f = host_->fp;
    int widest = -1;
    for (int v = 0; v < 256; ++v) widest = std::max(widest, box_half_width(v, f.track[TRACK_COLOR_WIDTH], f.track[TRACK_WIDTH_AID]));
    return widest;
}

// Marks the rows of the colour table that a pick now can change: a pick marks
// boxes around pixels of the frame the module holds, a box spanning the blue
// and green values around its pixel's own by their half-widths.
static void mark_pick_reach(const FILTER& fp) {
    if (!rgb_frame) return;
    static std::vector<uint64_t> seen(DirtyRows::kRows / 64);
    static std::vector<uint16_t> pairs;
    pairs.clear();
    for (int y = 0; y < core_state.frame_h; ++y)
        for (int x = 0; x < core_state.frame_w; ++x) {
            const unsigned char* p = rgb_frame + RGB_AT(x, y);
            uint16_t pair = (uint16_t)(p[0] << 8 | p[1]);  // blue, green
            if (seen[pair / 64] >> (pair % 64) & 1) continue;
            seen[pair / 64] |= 1ull << (pair % 64);
            pairs.push_back(pair);
        }
    int width_percent = fp.track[TRACK_COLOR_WIDTH], aux_width = fp.track[TRACK_WIDTH_AID];
    for (uint16_t pair : pairs) {
        seen[pair / 64] = 0;
        int b = pair >> 8, g = pair & 0xff;
        int hb = box_half_width(b, width_percent, aux_width), hg = box_half_width(g, width_percent, aux_width);
        if (hb < 0 || hg < 0) continue;  // no box
        int g_lo = g - std::min(hg, g), g_hi = g + std::min(hg, 255 - g);
        for (int v = b - std::min(hb, b); v <= b + std::min(hb, 255 - b); ++v)
            dirty_rows.mark((size_t)v << 8 | (size_t)g_lo, (size_t)v << 8 | (size_t)g_hi);
    }
}

// Marks what of the colour table a message can change: a press or move in
// the preview with the left button while colour picking is on, the rows its
// boxes reach; the table load button, what a saved file can hold; the clear
// button and the start message, all of it; nothing else (a key, the other
// buttons, the mouse while picking is off, the messages the filter does not
// handle).
static void mark_table_reach(const FILTER& fp, UINT message, WPARAM wparam) {
    switch (message) {
    case WM_FILTER_MAIN_MOUSE_DOWN:
    case WM_FILTER_MAIN_MOUSE_MOVE:
        // (the range and record modes come first and do not pick)
        if (fp.check[CHECK_PICK_MODE] && !fp.check[CHECK_RECORD_MODE] && !fp.check[CHECK_RANGE_MODE] &&
            (wparam & MOUSE_FLAG_LBUTTON))
            mark_pick_reach(fp);
        return;
    case WM_COMMAND:
        if (LOWORD(wparam) == BUTTON_TABLE_SAVE) saved_rows.add(dirty_rows);
        if (LOWORD(wparam) == BUTTON_TABLE_LOAD) dirty_rows.add(saved_rows);
        if (LOWORD(wparam) == BUTTON_TABLE_CLEAR) dirty_rows.mark_bytes(0, COLOR_TABLE_BYTES);  // unless answered yes
        return;
    case WM_FILTER_INIT:
        dirty_rows.mark_bytes(0, COLOR_TABLE_BYTES);
        return;
    default:
        return;
    }
}

int Session::load_tables(const std::string& path, size_t nonzero_bytes) {
    choose(path);
    // the table is the file's now, or as it was
    int result = send_untracked(WM_COMMAND, BUTTON_TABLE_LOAD, 0);
    dirty_rows.mark_bytes(0, nonzero_bytes);
    return result;
}

int Session::send(UINT message, WPARAM wparam, LPARAM lparam) {
    mark_table_reach(host_->fp, message, wparam);
    return send_untracked(message, wparam, lparam);
}

int Session::send_untracked(UINT message, WPARAM wparam, LPARAM lparam) {
    current = this;
    FILTER& f = host_->fp;
    int result = f.func_WndProc ? f.func_WndProc(host_->filter_window, message, wparam, lparam, host_.get(), &f) : 0;
    if (result) process();
    return result;
}

}  // namespace fuzz
