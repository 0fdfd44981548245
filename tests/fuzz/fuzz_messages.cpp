// Message sequences: the input is decoded into what a host and a user can do
// to the filter — mouse presses and drags with any flags at any position, key
// presses, every button and some that are not ours, track and check values
// beyond the filter window's ranges (a loaded table file can set some of
// them), frames from 1 x 1 to past 2048 on either side, frame numbers anywhere
// in the 32-bit range, the host's state — each followed by the frame the host would
// process.
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>

#include "plugin/plugin.h"
#include "platform/headless/model.h"
#include "tests/fuzz/fuzz_host.h"
#include "ui/ui.h"

namespace {

const int kMaxEvents = 96;
// Frames of more pixels are large, kept for one event: each event processes
// the frame again, at some 200 ns a pixel under the sanitizers.
const long kLargeFramePixels = 32 * 32;
const int kLargeSide = 1024;
const int kMaxLargeFrames = 1;
// The widest colour box a pick marks: a box's cost grows with the cube of its
// side (a pick at the window's defaults marks boxes of 51 values a side, at
// the widest 255, some milliseconds to a second under the sanitizers), while
// the paths it takes are those of a box of 25 that meets a table edge.
const int kMaxPickHalfWidth = 12;

// The table file's load and save and the table's clear each move 16 MB, some
// milliseconds: an input presses them this often at most (a save, a clear and
// the load of what was saved), later presses are not made.
const int kMaxTableButtons = 3;

bool moves_whole_table(int id) { return id == BUTTON_TABLE_LOAD || id == BUTTON_TABLE_SAVE || id == BUTTON_TABLE_CLEAR; }

// A corrections load of a table file the session saved reads its 16 MB
// through the CSV reader, a byte at a time: tens of milliseconds under the
// sanitizers, while the reader's paths through it are those of its first
// kilobytes. One such load an input, later ones are not made.
const long kLargeFileBytes = 1 << 20;
const int kMaxLargeCsvLoads = 1;

bool loads_large_csv(int id, const host::SimHost& h) {
    if (id != BUTTON_CSV_LOAD || h.dialog_answers.empty()) return false;
    struct stat st;
    return stat(h.dialog_answers.front().path.c_str(), &st) == 0 && st.st_size > kLargeFileBytes;
}

// A press or move in the preview; one that would pick with boxes wider than
// kMaxPickHalfWidth is not made.
void mouse(fuzz::Session& s, UINT message, WPARAM flags, LPARAM position) {
    const FILTER& fp = s.fp();
    bool picks = fp.check[CHECK_PICK_MODE] && !fp.check[CHECK_RECORD_MODE] && !fp.check[CHECK_RANGE_MODE];
    if (picks && s.pick_half_width() > kMaxPickHalfWidth) return;
    s.send(message, flags, position);
}

int frame_side(fuzz::Input& in, int* large_frames) {
    static const int small[] = {1, 2, 3, 4, 5, 7, 8, 11, 12, 16, 17, 21, 23, 32, 33, 40, 64};
    static const int large[] = {2048, 2049, 4096, 2047, 1024, 0};
    uint8_t how = in.byte();
    if (how < 250 || *large_frames >= kMaxLargeFrames) return small[how % (sizeof small / sizeof small[0])];
    return large[(how - 250) % (sizeof large / sizeof large[0])];
}

void choose_file(fuzz::Session& s, fuzz::Input& in) {
    static const char* names[] = {"tables.kari",  "corrections.csv", "folder.kari", "folder.csv",
                                  "missing/x.kari", "missing/x.csv", "input.kari", "input.csv"};
    uint8_t how = in.byte();
    if (how < 200) {
        s.choose(fuzz::Session::path(names[how % 8]));
    } else if (how < 220) {
        s.choose("");
    } else if (how < 240) {
        s.choose(fuzz::Session::long_path());
    } else {
        s.host().answer_dialog("", (int)(how & 3) == 1 ? 0 : (int)(how & 3));  // cancelled, or an odd result
    }
}

int button_id(fuzz::Input& in) {
    static const int ids[] = {BUTTON_TABLE_LOAD,   BUTTON_TABLE_SAVE,     BUTTON_TABLE_CLEAR, BUTTON_CSV_LOAD,
                              BUTTON_CSV_SAVE,     BUTTON_CSV_UNDO,       BUTTON_CHB_FROM_FRAME, 40120,
                              40128,               0,                     0xffff};
    uint8_t how = in.byte();
    if (how < 240) return ids[how % (sizeof ids / sizeof ids[0])];
    return in.u16();
}

void run(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint8_t start = in.byte();
    int fail_commit = start % 32 <= 6 ? start % 32 : 0;  // 1..6: that buffer cannot be committed
    fuzz::Session s(fail_commit);
    host::SimHost& h = s.host();
    FILTER& fp = s.fp();
    int large_frames = 0;
    int box_answer = IDYES;
    int yes_answers = 0;  // a question answered yes: the clear button's clears the table
    headless::set_message_box_handler([&](const headless::MessageBoxCall& call) {
        if ((call.type & 0xf) != MB_YESNO) return IDOK;
        if (box_answer == IDYES) ++yes_answers;
        return box_answer;
    });
    int table_buttons = 0, large_csv_loads = 0;

    // The smallest pen and colour box to start with: a pick at the window's
    // defaults marks a box of some hundred thousand colours for each of 37
    // pixels, so an input pays for that only when its own bytes set it.
    h.set_track(TRACK_PEN, 1);
    h.set_track(TRACK_COLOR_WIDTH, 0);
    h.set_track(TRACK_WIDTH_AID, 0);

    int large_since = -1;  // frames processed when a large frame came
    for (int event = 0; event < kMaxEvents && !in.done(); ++event) {
        // A large frame is processed for one event, then the clip goes back
        // to a small frame: inputs stay quick enough to explore.
        if (large_since >= 0 && s.frames_processed() > large_since) {
            PIXEL gray[3] = {{90, 90, 90}, {0, 0, 0}, {255, 255, 255}};
            s.set_frame(17, 11, 1, 2, gray);
            large_since = -1;
        }
        switch (in.byte() % 16) {
        case 0:
        case 1:
        case 2: {  // a press or a move in the preview
            uint8_t how = in.byte();
            WPARAM flags = how < 224 ? (WPARAM)(in.byte() & 0x0f) : (WPARAM)in.u32();
            int16_t x = in.edgy16(s.frame_w()), y = in.edgy16(s.frame_h());
            mouse(s, how & 1 ? WM_FILTER_MAIN_MOUSE_MOVE : WM_FILTER_MAIN_MOUSE_DOWN, flags,
                  host::SimHost::pack_position(x, y));
            break;
        }
        case 3: {  // a drag: a run of moves from one point
            WPARAM flags = in.byte() & 0x0f;
            int x = in.edgy16(s.frame_w()), y = in.edgy16(s.frame_h());
            int dx = (int8_t)in.byte() % 4, dy = (int8_t)in.byte() % 4, steps = 1 + in.below(12);
            mouse(s, WM_FILTER_MAIN_MOUSE_DOWN, flags, host::SimHost::pack_position(x, y));
            for (int i = 0; i < steps; ++i)
                mouse(s, WM_FILTER_MAIN_MOUSE_MOVE, flags, host::SimHost::pack_position(x + dx * i, y + dy * i));
            break;
        }
        case 4: {  // a key
            uint8_t how = in.byte();
            WPARAM key = how < 128 ? (WPARAM)(UNDO_KEY | (how & 0x80)) : how < 250 ? how : (WPARAM)in.u32();
            s.send(WM_FILTER_MAIN_KEY_DOWN, key, (LPARAM)in.u32());
            break;
        }
        case 5:
        case 6: {  // a button, perhaps after the user chose a file
            if (in.byte() & 1) choose_file(s, in);
            int id = button_id(in);
            WPARAM notification = in.byte() < 200 ? 0 : (WPARAM)in.u16() << 16;
            if (moves_whole_table(id) && ++table_buttons > kMaxTableButtons) break;
            if (loads_large_csv(id, h) && ++large_csv_loads > kMaxLargeCsvLoads) break;
            int yes_before = yes_answers;
            s.send(WM_COMMAND, notification | (WPARAM)(uint16_t)id, 0);
            if (id == BUTTON_TABLE_CLEAR && yes_answers > yes_before) s.table_cleared();
            break;
        }
        case 7: {  // a check box: on, off, or any value a loaded file can leave
            int i = in.below(CHECK_COUNT);
            uint8_t how = in.byte();
            fp.check[i] = how < 200 ? how & 1 : in.edgy32();
            break;
        }
        case 8: {  // a track: within its range as the window keeps it, or any value
            int i = in.below(TRACK_COUNT);
            uint8_t how = in.byte();
            if (how < 128)
                h.set_track(i, (int)in.u16() - 8);
            else
                fp.track[i] = in.edgy32();
            break;
        }
        case 9: {  // another frame size and image
            int w = frame_side(in, &large_frames), fh = frame_side(in, &large_frames);
            // A side at or past the largest frame meets a short other side:
            // the buffers' last row and last column are reached at a cost of
            // thousands of pixels, not millions.
            if (w >= kLargeSide) fh = std::min(fh, 3);
            else if (fh >= kLargeSide) w = std::min(w, 3);
            if ((long)w * fh > kLargeFramePixels) {
                ++large_frames;
                large_since = s.frames_processed();
            }
            int pitch_extra = in.below(8);
            unsigned pattern = in.byte();
            PIXEL colors[3];
            for (PIXEL& c : colors) c = PIXEL{in.byte(), in.byte(), in.byte()};
            s.set_frame(w, fh, pitch_extra, pattern, colors);
            break;
        }
        case 10:  // the host moves to another frame
            s.frame_number = in.byte() < 128 ? (int)in.below(8) : in.edgy32();
            break;
        case 11: {  // the host's state
            uint8_t how = in.byte();
            h.editing = (how & 3) == 3 ? 2 : (how & 3) != 0;
            h.saving = (how >> 2 & 3) == 3 ? -1 : how >> 2 & 3;
            h.filter_active = (how >> 4 & 3) == 3 ? 2 : (how >> 4 & 3) != 0;
            s.set_multi_thread(!(how & 0x40));
            s.chb_frames = !(how & 0x80);
            break;
        }
        case 12:
            s.process();
            break;
        case 13: {  // a message the filter does not handle, or one it does with odd arguments
            UINT message = in.byte() < 128 ? (UINT)(WM_FILTER_INIT + in.below(0x20)) : in.u16();
            if (message == WM_FILTER_INIT) break;  // the host sends it once
            s.send(message, (WPARAM)in.u32(), (LPARAM)in.u32());
            break;
        }
        case 14: {
            uint8_t how = in.byte();
            if (how & 2) {  // the answer to the next question
                box_answer = how & 1 ? IDYES : IDNO;
            } else if (h.exfunc.exec_multi_thread_func) {
                // a host of several threads runs another frame while one is processed
                h.during_proc = [&s] { s.process(); };
            }
            break;
        }
        default:  // the everyday case: pick or record at a point in the frame
            fp.check[in.byte() & 1 ? CHECK_PICK_MODE : CHECK_RECORD_MODE] = 1;
            mouse(s, WM_FILTER_MAIN_MOUSE_DOWN, MOUSE_FLAG_LBUTTON | (in.byte() & 0x0c),
                  host::SimHost::pack_position(in.below(s.frame_w() + 1), in.below(s.frame_h() + 1)));
            break;
        }
    }
    s.process();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run(data, size);
    return 0;
}
