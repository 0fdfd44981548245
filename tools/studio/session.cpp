#include "tools/studio/session.h"

#include <math.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/buffers.h"
#include "core/file_dialog.h"
#include "core/geometry.h"
#include "core/pens.h"
#include "core/settings.h"
#include "frontend/errors.h"
#include "frontend/filter_messages.h"
#include "frontend/filter_setup.h"
#include "frontend/matte.h"
#include "frontend/module_files.h"
#include "host/yc_convert.h"
#include "platform/headless/model.h"
#include "tables/tables.h"
#include "tools/studio/picture_delta.h"
#include "tools/studio/request_numbers.h"
#include "tools/studio/request_timing.h"
#include "ui/ui.h"

namespace studio {

namespace {

// The host's own conversion, row by row, into the canvas's RGBA pixels; in
// bands on the editor's threads, which wait between frames.
void to_rgba(const host::Frame& f, std::vector<uint32_t>& out, host::ThreadPool& pool) {
    out.resize((size_t)f.w * f.h);
    pool.for_bands(f.h, [&](int from, int to) {
        std::vector<PIXEL> row(f.w);
        uint32_t* p = out.data() + (size_t)from * f.w;
        for (int y = from; y < to; ++y) {
            host::yc_to_rgb_row(row.data(), &f.at(0, y), f.w);
            for (int x = 0; x < f.w; ++x) {
                unsigned char rgba[4] = {row[x].r, row[x].g, row[x].b, 255};
                memcpy(p++, rgba, 4);
            }
        }
    });
}

bool is_file_button(int id) {
    return id == BUTTON_TABLE_LOAD || id == BUTTON_TABLE_SAVE || id == BUTTON_CSV_LOAD || id == BUTTON_CSV_SAVE;
}

// Beyond any zoom of the page, so that the pointer's screen place stays small.
const double kLeastZoom = 1.0 / 64, kMostZoom = 64;

bool is_save_button(int id) { return id == BUTTON_TABLE_SAVE || id == BUTTON_CSV_SAVE; }
bool is_table_button(int id) { return id == BUTTON_TABLE_LOAD || id == BUTTON_TABLE_SAVE; }

// A file the filter would read must be a regular one: a pipe would hold the
// module's thread for good, a device would never end. Looked at without
// opening it; one that is not there is left to the filter's own message.
void refuse_unreadable_kind(const std::string& path, const char* what) {
    frontend::refuse_control_bytes(path);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        frontend::fail(std::string("cannot load the ") + what + " " + path + ": it is " +
                  (S_ISDIR(st.st_mode) ? "a folder" : "no regular file (a pipe or a device)"));
}

json english_only(const std::string& text) { return {{"ja", ""}, {"en", text}}; }

// Control bytes of a refused name shown as the command line shows them
// (\x00), so that the page's message tells what was typed.
std::string escaped(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) out += (char)c;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

}  // namespace

Session::Session(const std::string& clip, const frontend::FilterSetup& setup, Ask ask)
    : clip_(clip), setup_(setup), ask_(std::move(ask)), log_(clip_.path()) {
    headless::set_message_box_handler(
        [this](const headless::MessageBoxCall& call) { return on_message_box(call.text, call.type); });
    start_fresh();
    host_->process(0);
    redraw();
}

// The filter as the studio started it: the setup's files and settings, and
// nothing of the user's work. The old filter ends before the new one starts,
// as the module's state is one for the process.
void Session::start_fresh() {
    host_.reset();
    host_.reset(new host::SimHost);
    host_->frame_source = [this](int n) { return clip_.frame(n); };
    host_->source_frame_count = clip_.frame_count();
    log_ = TeachLog(clip_.path());
    tables_file_ = setup_.tables;
    corrections_file_ = setup_.corrections;
    tables_saved_.clear();
    corrections_saved_.clear();
    // a file that does not load ends the session before the page sees the log
    if (!setup_.tables.empty()) log_.tables_loaded(setup_.tables);
    if (!setup_.corrections.empty()) log_.corrections_loaded(setup_.corrections);
    frontend::start_filter(*host_, setup_, clip_.path(), clip_.width(), clip_.height(), [this](const frontend::Setting& s) {
        log_.setting(s.is_check, s.index, s.is_check ? host_->check(s.index) : host_->track(s.index));
    });
    messages_ = json::array();  // the start's loads succeeded, or they failed before the page was there
    log_.nothing_unsaved();       // what the command line set up is not the user's work
}

Session::~Session() { headless::set_message_box_handler(nullptr); }

int Session::on_message_box(const std::string& text, unsigned type) {
    json m = {{"ja", frontend::windows932_to_utf8(text, last_path_)}, {"en", frontend::english_message(text)}};
    ++boxes_shown_;
    if ((type & MB_TYPEMASK) == MB_YESNO) {
        if (replaying_) last_yes_ = replayed_ && replayed_->yes;
        else last_yes_ = ask_({{"kind", "question"}, {"message", m}}).value("answer", "") == "yes";
        return last_yes_ ? IDYES : IDNO;
    }
    messages_.push_back(m);
    return IDOK;
}

// What a save must not land on: the clip, and the files of the other kind
// loaded or saved here (a file of the same kind may be saved over, as the
// filter's buttons allow: it was read whole).
std::vector<frontend::FileId> Session::kept_from_saving(int control_id) const {
    std::vector<frontend::FileId> kept = clip_.files();
    bool tables = is_table_button(control_id);
    const char* role = tables ? "the loaded correction file" : "the loaded table file";
    frontend::add_file_id(tables ? corrections_file_ : tables_file_, role, &kept);
    frontend::add_file_id(tables ? corrections_saved_ : tables_saved_, tables ? "the saved correction file" : "the saved table file",
                     &kept);
    return kept;
}

// Whether path may be handed to the filter's dialog: refusals are told on
// the page, and a file that is there is replaced only when the user says so.
bool Session::may_answer(int control_id, const std::string& path) {
    bool saving = is_save_button(control_id);
    const char* what = is_table_button(control_id) ? "table file" : "correction file";
    try {
        if (saving) frontend::refuse_module_save(path, what, kept_from_saving(control_id));
        else refuse_unreadable_kind(path, what);
    } catch (const frontend::Error& e) {
        messages_.push_back(english_only(escaped(e.text) + "; nothing was done."));
        return false;
    }
    if (!saving || !frontend::path_exists(path)) return true;
    json answer = ask_({{"kind", "question"},
                        {"message", english_only(path + " exists already. Replace it with the " + what + "?")}});
    return answer.value("answer", "") == "yes";
}

void Session::answer_file_dialog(int control_id, std::string* chosen) {
    const host::DialogCall& call = host_->dialog_calls.back();
    std::string label;
    for (HWND b : headless::child_windows(host_->filter_window))
        if (b->id == control_id) label = frontend::windows932_to_utf8(b->text);
    json question = {{"kind", "file"},
                     {"saving", call.saving},
                     {"button", label},
                     {"filter", call.filter.c_str()},  // the type's description, up to its NUL
                     {"default", call.default_name}};
    std::string path = replaying_ ? (replayed_ ? replayed_->path : "") : ask_(question).value("path", "");
    if (path.empty()) return;  // cancelled
    if (path.size() >= FILE_NAME_BYTES) {
        messages_.push_back({{"ja", ""},
                             {"en", "The file name is too long for the filter's file dialog (at most " +
                                        std::to_string(FILE_NAME_BYTES - 1) + " bytes); nothing was done."}});
        return;
    }
    if (!may_answer(control_id, path)) return;  // the dialog is cancelled
    last_path_ = path;
    // From here a stop signal waits until the filter has written its file.
    if (call.saving) writing_.reset(new frontend::OutputsCommitted);
    host_->answer_dialog(path);
    *chosen = path;
}

int Session::step_count() const {
    std::string title = host_->filter_window_title();
    size_t eq = title.rfind('=');  // '=' is never the trail byte of a double-byte character
    return eq == std::string::npos ? 0 : atoi(title.c_str() + eq + 1);
}

void Session::redraw() {
    if (replaying_) return;  // drawn once the steps are made
    // The picture the page was sent last is kept by taking its buffer, not
    // by copying it.
    if (sent_version_ == version_) std::swap(sent_, output_);
    mark_job_part("filter");
    to_rgba(host_->last_output, output_, host_->pool());
    mark_job_part("rgba");
    ++version_;
}

void Session::mouse(const json& r) {
    double fx = floor(number_in(r, "x")), fy = floor(number_in(r, "y"));
    // Only positions on the frame reach the filter, as the editor's preview
    // (and the page) send them.
    if (fx < 0 || fy < 0 || fx >= clip_.width() || fy >= clip_.height()) return;
    int x = (int)fx, y = (int)fy;
    int flags = r.contains("flags") ? whole_number_in(r, "flags", 0, 0xffff) : 0;
    flags &= MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT | MOUSE_FLAG_CONTROL;
    double zoom = r.contains("zoom") ? number_in(r, "zoom") : 1.0;
    zoom = std::min(std::max(zoom, kLeastZoom), kMostZoom);
    bool down = r.value("type", "down") == "down";
    // The filter measures the preview's zoom from the pointer's screen place
    // and the main window's left edge, as in the editor.
    RECT owner = host_->main_window->rect;
    headless::set_cursor_pos(owner.left + 5 + (int)lround(x * zoom), owner.top + 40 + (int)lround(y * zoom));

    bool range = host_->check(CHECK_RANGE_MODE), record = host_->check(CHECK_RECORD_MODE);
    bool pick = host_->check(CHECK_PICK_MODE), ctrl = flags & MOUSE_FLAG_CONTROL;
    int before = step_count();
    int result = down ? host_->mouse_down(x, y, flags) : host_->mouse_move(x, y, flags);
    if (result && (flags & MOUSE_FLAG_LBUTTON) && !replaying_) {
        // A press starts a step; the moves of its drag join it.
        Step* open = down ? nullptr : history_.open_drag();
        // What changes something: a pick, a stamp, a corner placed.
        bool changes = range ? (flags & (MOUSE_FLAG_SHIFT | MOUSE_FLAG_CONTROL)) != 0 : record ? step_count() > before : pick;
        if (open && open->kind == Step::Kind::drag) {
            open->mouse.push_back(r);
        } else if (changes) {
            Step s;
            s.kind = Step::Kind::drag;
            s.modes[0] = pick, s.modes[1] = record, s.modes[2] = range;
            s.mouse.push_back(r);
            std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
            s.what = range ? "table " + std::to_string(host_->track(TRACK_TABLE_NO)) + "'s rectangle"
                     : record ? (ctrl ? "a keeping stamp" : "a stamp") + at
                              : (ctrl ? "a removal" : "a pick") + at;
            s.tables = !record;
            s.corrections = record;
            add_step(std::move(s));
            history_.drag_opened();
        }
    }
    if (result && (flags & MOUSE_FLAG_LBUTTON)) {
        if (range) {
            if (flags & (MOUSE_FLAG_SHIFT | MOUSE_FLAG_CONTROL)) {
                int t = host_->track(TRACK_TABLE_NO);
                const table_rect* rc = table_rect_of(t);
                log_.rect(t, rc->left, rc->top, rc->right, rc->bottom);
            }
        } else if (record) {
            if (step_count() > before) log_.stamp(x, y, host_->current_frame, ctrl);
        } else if (pick) {
            log_.click(x, y, host_->current_frame, ctrl);
        }
    }
    if (result) redraw();
}

void Session::setting(const json& r) {
    bool is_check = r.at("check").get<bool>();
    double at = number_in(r, "index");
    if (at != floor(at) || at < 0 || at >= (is_check ? host_->fp.check_n : host_->fp.track_n)) return;
    int index = (int)at;
    // A typed value is rounded and kept within the bar's range, as the
    // filter window keeps a bar; a check box is on or off.
    int value = is_check ? whole_number_in(r, "value", 0, 1)
                         : whole_number_in(r, "value", host_->fp.track_s[index], host_->fp.track_e[index]);
    if (is_check) host_->set_check(index, value);
    else host_->set_track(index, value);
    log_.setting(is_check, index, is_check ? host_->check(index) : host_->track(index));
    host_->process();
    redraw();
    bool mode = is_check && (index == CHECK_PICK_MODE || index == CHECK_RECORD_MODE || index == CHECK_RANGE_MODE);
    if (replaying_ || mode) return;  // a drag keeps the mode it was made in
    value = is_check ? host_->check(index) : host_->track(index);
    // A slider dragged through many values is one step.
    Step* open = history_.open_drag();
    if (open && open->kind == Step::Kind::setting && open->is_check == is_check && open->index == index) {
        open->value = value;
        return;
    }
    Step s;
    s.kind = Step::Kind::setting;
    s.is_check = is_check;
    s.index = index;
    s.value = value;
    const setting_row& row = is_check ? check_row(index) : track_row(index);
    int number = is_check ? setting_row_number(TRACK_COUNT + index) : 0;
    s.what = std::string(row.name) + (number ? " " + std::to_string(number) : "") + " = " + std::to_string(value);
    s.tables = row.word != SETTINGS_WORD_NONE;
    add_step(std::move(s));
    history_.drag_opened();
}

void Session::show_frame(int n) {
    n = std::min(std::max(n, 0), clip_.frame_count() - 1);
    host_->process(n);
    redraw();
    history_.close_drag();
}

void Session::key(int virtual_key) {
    int before = step_count();
    int result = host_->key_down(virtual_key);
    if (step_count() < before) log_.undo();
    if (result) redraw();
    if (step_count() != before && !replaying_) {
        Step s;
        s.kind = Step::Kind::key;
        s.value = virtual_key;
        s.what = "the filter's undo of a stamp";
        s.corrections = true;
        add_step(std::move(s));
    }
}

void Session::press(int id) {
    int before = step_count(), chb_before = host_->track(TRACK_CHB_OFFSET), boxes_before = boxes_shown_;
    std::string chosen;
    host_->dialog_answers.clear();
    if (is_file_button(id)) host_->during_dialog = [this, id, &chosen] { answer_file_dialog(id, &chosen); };
    last_yes_ = false;
    int result = host_->command(id);
    writing_.reset();
    host_->during_dialog = nullptr;
    host_->dialog_answers.clear();
    bool done = !chosen.empty() && boxes_shown_ == boxes_before;
    switch (id) {
    case BUTTON_TABLE_LOAD: if (done) log_.tables_loaded(tables_file_ = chosen); break;
    case BUTTON_TABLE_SAVE: if (done) log_.tables_saved(tables_saved_ = chosen); break;
    case BUTTON_CSV_LOAD: if (done) log_.corrections_loaded(corrections_file_ = chosen); break;
    case BUTTON_CSV_SAVE: if (done) log_.corrections_saved(corrections_saved_ = chosen); break;
    case BUTTON_TABLE_CLEAR: if (last_yes_) log_.tables_cleared(); break;
    case BUTTON_CSV_UNDO: if (step_count() < before) log_.undo(); break;
    case BUTTON_CHB_FROM_FRAME:
        if (host_->track(TRACK_CHB_OFFSET) != chb_before) log_.setting(false, TRACK_CHB_OFFSET, host_->track(TRACK_CHB_OFFSET));
        break;
    }
    if (result) redraw();
    if (replaying_) return;
    // What the button did, as a step to undo; a save only names its file.
    Step s;
    s.kind = Step::Kind::button;
    s.value = id;
    s.path = chosen;
    switch (id) {
    case BUTTON_TABLE_LOAD: if (!done) return; s.what = "loading " + chosen; s.tables = true; break;
    case BUTTON_CSV_LOAD: if (!done) return; s.what = "loading " + chosen; s.corrections = true; break;
    case BUTTON_TABLE_SAVE:
    case BUTTON_CSV_SAVE: if (!done) return; s.kind = Step::Kind::saved; s.what = "saving " + chosen; break;
    case BUTTON_TABLE_CLEAR: if (!last_yes_) return; s.yes = true; s.what = "clearing the tables"; s.tables = true; break;
    case BUTTON_CSV_UNDO: if (step_count() >= before) return; s.what = "the filter's undo of a stamp"; s.corrections = true; break;
    case BUTTON_CHB_FROM_FRAME: if (host_->track(TRACK_CHB_OFFSET) == chb_before) return; s.what = "this frame as chB start"; break;
    default: return;
    }
    add_step(std::move(s));
}

void Session::add_step(Step step) {
    step.frame = host_->current_frame;
    history_.add(std::move(step));
    ++tables_version_;
}

// A step made again as it was made: on its frame, a drag in its mode, the
// filter's questions answered as they were.
void Session::replay(const Step& s) {
    replaying_ = true;
    replayed_ = &s;
    if (host_->current_frame != s.frame) host_->process(s.frame);
    switch (s.kind) {
    case Step::Kind::drag: {
        const int boxes[3] = {CHECK_PICK_MODE, CHECK_RECORD_MODE, CHECK_RANGE_MODE};
        bool changed = false;
        for (int k = 0; k < 3; ++k)
            if (host_->check(boxes[k]) != s.modes[k]) {
                host_->set_check(boxes[k], s.modes[k]);
                changed = true;
            }
        if (changed) host_->process();
        for (const json& m : s.mouse) mouse(m);
        break;
    }
    case Step::Kind::setting: setting({{"check", s.is_check}, {"index", s.index}, {"value", s.value}}); break;
    case Step::Kind::key: key(s.value); break;
    case Step::Kind::button: press(s.value); break;
    case Step::Kind::saved:
        if (s.value == BUTTON_TABLE_SAVE) log_.tables_saved(tables_saved_ = s.path);
        else log_.corrections_saved(corrections_saved_ = s.path);
        break;
    }
    replaying_ = false;
    replayed_ = nullptr;
}

// A step made again says something only when it went otherwise than the
// first time (a file loaded then is gone or changed): the user is told, with
// the filter's own words.
void Session::told_of_replay(const json& before) {
    json said = messages_;
    messages_ = before;
    if (said.empty()) return;
    messages_.push_back(english_only("Making the steps again did not go as the first time; the filter said:"));
    for (const json& m : said) messages_.push_back(m);
}

// Back on the frame shown, in the mode chosen, as before the undo or redo.
void Session::restore_view(int frame, const int modes[3]) {
    const int boxes[3] = {CHECK_PICK_MODE, CHECK_RECORD_MODE, CHECK_RANGE_MODE};
    for (int k = 0; k < 3; ++k) host_->set_check(boxes[k], modes[k]);
    host_->process(frame);
    redraw();
}

void Session::undo() {
    // The fresh filter loads the files the studio started with: one that is
    // gone would leave it without them, so nothing is undone then.
    for (const std::string& file : {setup_.tables, setup_.corrections})
        if (!file.empty() && access(file.c_str(), R_OK) != 0 && !history_.undo_label().empty()) {
            messages_.push_back(english_only("Nothing was undone: " + escaped(file) +
                                             ", loaded when the studio started, can no longer be read."));
            return;
        }
    Step undone;
    size_t at = 0;
    if (!history_.take_undone(&undone, &at)) return;
    int frame = host_->current_frame;
    int modes[3] = {host_->check(CHECK_PICK_MODE), host_->check(CHECK_RECORD_MODE), host_->check(CHECK_RANGE_MODE)};
    json kept = messages_;
    start_fresh();
    for (const Step& s : history_.steps()) replay(s);
    told_of_replay(kept);
    // A file saved after the step no longer holds what the filter has.
    for (size_t i = at; i < history_.steps().size(); ++i) {
        const Step& s = history_.steps()[i];
        if (s.kind != Step::Kind::saved) continue;
        if (s.value == BUTTON_TABLE_SAVE && undone.tables) log_.mark_unsaved(true, false);
        if (s.value == BUTTON_CSV_SAVE && undone.corrections) log_.mark_unsaved(false, true);
    }
    ++tables_version_;
    restore_view(frame, modes);
}

void Session::redo() {
    Step s;
    if (!history_.take_redone(&s)) return;
    int frame = host_->current_frame;
    int modes[3] = {host_->check(CHECK_PICK_MODE), host_->check(CHECK_RECORD_MODE), host_->check(CHECK_RANGE_MODE)};
    json kept = messages_;
    replay(s);
    told_of_replay(kept);
    history_.add_again(s);
    ++tables_version_;
    restore_view(frame, modes);
}

std::string Session::picture(unsigned have, unsigned* version) {
    // The page's picture: sent_, or the output itself until it is redrawn.
    const std::vector<uint32_t>& held = sent_version_ == version_ ? output_ : sent_;
    bool holds_sent = have != 0 && have == sent_version_ && held.size() == output_.size();
    std::string encoded = encode_picture(output_.data(), holds_sent ? held.data() : nullptr, output_.size());
    sent_version_ = *version = version_;
    return encoded;
}

std::string Session::plain_picture() {
    std::vector<uint32_t> plain;
    const host::Frame* f = clip_.frame(host_->current_frame);
    if (f) to_rgba(*f, plain, host_->pool());
    return encode_picture(plain.data(), nullptr, plain.size());
}

json Session::probe(int x, int y) {
    const host::Frame* f = clip_.frame(host_->current_frame);
    if (!f || x < 0 || y < 0 || x >= f->w || y >= f->h) return {{"error", "no such pixel"}};
    PIXEL_YC yc = f->at(x, y);
    PIXEL rgb = host::yc_to_rgb(yc);
    json q = {{"x", x}, {"y", y}, {"frame", host_->current_frame}, {"rgb", {rgb.r, rgb.g, rgb.b}}, {"yc", {yc.y, yc.cb, yc.cr}}};
    // The tables are looked up by the filter's own RGB of the frame it made last.
    json tables = json::array();
    int governing = governing_table(x, y), keyed = 0;
    if (rgb_frame && color_table) {
        const unsigned char* p = rgb_frame + RGB_AT(x, y);
        unsigned bits = color_table[(size_t)p[0] << 16 | (size_t)p[1] << 8 | p[2]];
        for (int t = 0; t < TABLE_COUNT; ++t)
            if (bits & (1u << t)) tables.push_back(t);
        keyed = (bits >> governing) & 1;
        q["filter_rgb"] = {p[2], p[1], p[0]};
    }
    q["tables"] = tables;
    q["governing"] = governing;
    q["keyed"] = keyed != 0;
    return q;
}

std::string Session::plane(int t) {
    std::string bins((size_t)kPlaneBands * kPlaneSize * kPlaneSize, '\0');
    if (!color_table || t < 0 || t >= TABLE_COUNT) return bins;
    const unsigned char bit = (unsigned char)(1u << t);
    // Y runs 0..4096 and Cb, Cr -2048..2048 on the editor's scale.
    const int y_span = 4097, c_span = 4097, c_low = -2048;
    auto cell = [&](int v, int low, int span, int n) { return std::min(std::max((v - low) * n / span, 0), n - 1); };
    // Eight entries at a time: most of the table is empty.
    uint64_t word_bits = 0x0101010101010101ull * bit;
    for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i) {
        if (i % 8 == 0) {
            uint64_t word;
            memcpy(&word, color_table + i, 8);
            if (!(word & word_bits)) {
                i += 7;
                continue;
            }
        }
        if (!(color_table[i] & bit)) continue;
        PIXEL p;
        p.b = (unsigned char)(i >> 16), p.g = (unsigned char)(i >> 8), p.r = (unsigned char)i;
        PIXEL_YC yc = host::rgb_to_yc(p);
        size_t at = ((size_t)cell(yc.y, 0, y_span, kPlaneBands) * kPlaneSize + cell(yc.cr, c_low, c_span, kPlaneSize)) * kPlaneSize +
                    cell(yc.cb, c_low, c_span, kPlaneSize);
        bins[at] = 1;
    }
    return bins;
}

json Session::state() {
    const FILTER& fp = host_->fp;
    json s;
    s["clip"] = {{"name", clip_.path()}, {"w", clip_.width()}, {"h", clip_.height()}, {"frames", clip_.frame_count()}};
    s["frame"] = host_->current_frame;
    std::string title = host_->filter_window_title();
    s["title"] = {{"ja", frontend::windows932_to_utf8(title)}, {"en", frontend::english_message(title)}};
    s["picture"] = version_;
    json tracks = json::array(), checks = json::array(), buttons = json::array(), rects = json::array();
    // Each by its row's name, which the page finds it by, and the label the
    // filter window shows; the rest as the filter registered it.
    for (int i = 0; i < fp.track_n; ++i)
        tracks.push_back({{"name", track_row(i).name},
                          {"label", frontend::windows932_to_utf8(fp.track_name[i])},
                          {"value", host_->track(i)},
                          {"default", fp.track_default[i]},
                          {"min", fp.track_s[i]},
                          {"max", fp.track_e[i]}});
    for (int i = 0; i < fp.check_n; ++i) {
        json check = {{"name", check_row(i).name},
                      {"label", frontend::windows932_to_utf8(fp.check_name[i])},
                      {"value", host_->check(i)},
                      {"default", fp.check_default[i]}};
        if (int number = setting_row_number(TRACK_COUNT + i)) check["number"] = number;
        checks.push_back(check);
    }
    for (HWND b : headless::child_windows(host_->filter_window))
        buttons.push_back({{"id", b->id}, {"label", frontend::windows932_to_utf8(b->text)}});
    // The rectangles as the filter holds them, drawn over the frame beside
    // the filter's own tinted range display.
    for (int t = 1; t < TABLE_COUNT; ++t) {
        const table_rect* rc = table_rect_of(t);
        rects.push_back({{"table", t},
                         {"enabled", host_->check(CHECK_TABLE1 + t - 1)},
                         {"left", rc->left},
                         {"top", rc->top},
                         {"right", rc->right},
                         {"bottom", rc->bottom}});
    }
    json pens = json::array();
    for (int n = 1; n <= PEN_MAX; ++n) {
        pen_cell cells[PEN_MAX_CELLS];
        json pen = json::array();
        for (int i = 0, k = pen_cells(n, cells); i < k; ++i) pen.push_back({cells[i].dx, cells[i].dy});
        pens.push_back(pen);
    }
    s["tracks"] = tracks;
    // The values the page's ways of showing the keyed area set.
    s["mask_types"] = {{"tint", MASK_TYPE_TINT}, {"keyed", MASK_TYPE_KEYED}, {"kept", MASK_TYPE_KEPT}, {"both", MASK_TYPE_BOTH}};
    s["matte"] = {{"mask_type", frontend::MATTE_MASK_TYPE}, {"keyed_color", frontend::MATTE_KEYED_COLOR}, {"kept_color", frontend::MATTE_KEPT_COLOR}};
    s["checks"] = checks;
    s["buttons"] = buttons;
    s["rects"] = rects;
    s["pens"] = pens;
    HCURSOR cursor = headless::current_cursor();
    s["cursor"] = cursor ? cursor->resource_id : 0;
    std::string unreadable = clip_.take_error();
    if (!unreadable.empty()) messages_.push_back({{"ja", ""}, {"en", unreadable}});
    s["messages"] = messages_;
    messages_ = json::array();
    s["teach"] = {{"command", log_.command()}, {"inexact", log_.inexact()}};
    s["history"] = {{"undo", history_.undo_label()}, {"redo", history_.redo_label()}};
    s["probe"] = {{"tables", TABLE_COUNT}, {"bands", kPlaneBands}, {"size", kPlaneSize}};
    s["tables_version"] = tables_version_;
    // What the page asks about before it is closed.
    s["unsaved"] = {{"tables", log_.tables_unsaved()}, {"corrections", log_.corrections_unsaved()}};
    return s;
}

}  // namespace studio
