// What the fuzz targets share: a reader that turns the fuzzer's bytes into
// decisions, and a host session over a fresh module for every input. The
// session drives the module only through its registration record and
// callbacks, as the editor does, over the simulated host's services.
#ifndef PELSKARI_TESTS_FUZZ_FUZZ_HOST_H
#define PELSKARI_TESTS_FUZZ_FUZZ_HOST_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "host/sim_host.h"

namespace fuzz {

// Reads the input front to back; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool done() const { return p_ >= end_; }
    size_t left() const { return (size_t)(end_ - p_); }
    uint8_t byte() { return done() ? 0 : *p_++; }
    uint16_t u16() { return (uint16_t)(byte() | byte() << 8); }
    uint32_t u32() { return (uint32_t)u16() | (uint32_t)u16() << 16; }
    // A value in 0..n-1.
    unsigned below(unsigned n) { return n ? byte() % n : 0; }
    // A 32-bit value, usually one of the edges where code breaks.
    int32_t edgy32();
    // A 16-bit coordinate, usually near 0, near `extent` or at the 16-bit extremes.
    int16_t edgy16(int extent);

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// A host with a fresh module: func_init (with the k-th buffer commit failing
// when fail_commit > 0), the filter window, the buttons.
class Session {
public:
    explicit Session(int fail_commit = 0);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    host::SimHost& host() { return *host_; }
    // The host's multi-thread service as it was at start (null: a host of one thread).
    void set_multi_thread(bool on) { host_->exfunc.exec_multi_thread_func = on ? multi_thread_ : nullptr; }
    FILTER& fp() { return host_->fp; }

    // The frame the host shows: w x h pixels `pitch_extra` pixels wider than
    // the frame, drawn by pattern (0..3) from three colours.
    void set_frame(int w, int h, int pitch_extra, unsigned pattern, const PIXEL colors[3]);
    int frame_w() const { return frame_.w; }
    int frame_h() const { return frame_.h; }
    // What get_frame answers; any 32-bit value.
    int frame_number = 0;
    // Whether get_ycp hands out a chB frame (else null).
    bool chb_frames = true;

    // func_proc on the current frame, as the host runs it per frame; checks
    // that the module wrote nothing outside the frame.
    void process();
    int frames_processed() const { return frames_processed_; }
    // func_WndProc; a nonzero result makes the host process the frame again.
    int send(UINT message, WPARAM wparam, LPARAM lparam);
    int command(int id) { return send(WM_COMMAND, (WPARAM)(uint16_t)id, 0); }
    // The table load button with this file chosen, whose colour-table part
    // holds nothing but zeros past its first `nonzero_bytes` bytes: the
    // session then knows how much of the table the next input must clear.
    int load_tables(const std::string& path, size_t nonzero_bytes);
    // The largest half-width of a colour box that a pick with the window's
    // current width and width aid would mark (-1: no box), over every
    // channel value, as the module works it out.
    int pick_half_width() const;
    // The table clear button has cleared the table: nothing of it needs clearing for the next input.
    void table_cleared();
    // The dialog's next answer: this file chosen.
    void choose(const std::string& path) { host_->answer_dialog(path); }

    // A scratch folder of this process, emptied of the files a session writes.
    static std::string folder();
    static std::string path(const char* name) { return folder() + "/" + name; }
    // A path as long as the host's name buffer holds, of double-byte characters
    // whose trail byte is a backslash.
    static std::string long_path();
    // Writes data, followed by zeros up to `length` bytes when that is longer.
    static void write_file(const std::string& path, const uint8_t* data, size_t size, size_t length = 0);

private:
    friend struct SessionServices;
    // func_WndProc without the bookkeeping of what it may change.
    int send_untracked(UINT message, WPARAM wparam, LPARAM lparam);
    std::unique_ptr<host::SimHost> host_;
    // Kept from one session to the next, so that an input reuses the memory
    // of the one before instead of touching fresh pages (the address
    // sanitizer hands freed memory out again only much later).
    static host::Frame frame_;  // the frame as the host holds it
    static host::Frame chb_;    // what get_ycp hands out, same geometry
    static std::vector<PIXEL_YC> buffer_, edit_;  // the edit buffer and the host's scratch frame
    decltype(EXFUNC::exec_multi_thread_func) multi_thread_ = nullptr;
    int frames_processed_ = 0;
};

// A fuzz target ends the process on a broken promise of the module.
void require(bool ok, const char* what);

}  // namespace fuzz

#endif
