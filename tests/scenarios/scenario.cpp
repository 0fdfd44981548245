// The scenario language: one command per line, '#' starts a comment.
//
//   pitch N                   edit buffer pitch of frames added later (0 = width + 8)
//   frame W H solid R G B     a frame of one colour
//   frame W H scene SEED      a keyed-background test picture (backdrop, shapes, grains)
//   frame W H bars            eight vertical bars in the palette's colours
//   largest W H               the host's largest frame, read when the filter starts (default 2048 2048)
//   version TEXT | video PATH | editing V | saving V | active V | current N
//   track NAME V | check NAME [N] V   a setting by its row's name (core/settings.h), N
//                             numbering the rows of a shared name (check table 3 1), or by index
//   process [N]               func_proc on frame N (default: the current one); output saved
//   show                      saves what the host shows now
//   down X Y [FLAGS] | move X Y [FLAGS]   mouse in the preview; FLAGS of L S C, or '-'
//   drag X0 Y0 X1 Y1 [FLAGS]  down at the first point, moves one pixel at a time to the last
//   key K | button NAME       a key (letter or code) in the preview; a button of the filter window
//   dialog PATH | dialog cancel   answer to the next file dialog
//   answer ok|yes|no          answer to the next message box
//   title | settings          logs the filter window's title; the settings and window updates
//   file NAME                 saves a copy of a file the module wrote
//   text NAME                 the same for a text file, its line ends as "\n" (Windows writes "\r\n")
//   put NAME TEXT | cut SRC DST BYTES   writes a file; copies the first BYTES of a file
//   patch NAME OFFSET HEX     overwrites bytes of a file from OFFSET with the hex bytes (spaces allowed)
//
// Words may be quoted; quoted words take \xHH, \n, \r, \t, \\ and \" escapes,
// so paths can carry Windows-932 bytes.
#include "tests/scenarios/scenario.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "core/settings.h"
#include "host/yc_convert.h"
#include "plugin/plugin.h"
#include "ui/ui.h"

namespace scenario {

int frame_pitch(int requested, int w) { return requested > 0 ? (requested > w ? requested : w) : w + 8; }

bool parse_threads(const std::string& text, bool* offered, int* threads) {
    if (text == "none") {
        *offered = false;
        return true;
    }
    char* end = nullptr;
    long n = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || n < 1 || n > 256) return false;
    *offered = true;
    *threads = (int)n;
    return true;
}

bool read_file(const std::string& path, std::string* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static bool write_file(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

namespace {

const std::map<std::string, int> button_names = {
    {"table_load", BUTTON_TABLE_LOAD}, {"table_save", BUTTON_TABLE_SAVE}, {"table_clear", BUTTON_TABLE_CLEAR},
    {"csv_load", BUTTON_CSV_LOAD},     {"csv_save", BUTTON_CSV_SAVE},     {"csv_undo", BUTTON_CSV_UNDO},
    {"chb_from_frame", BUTTON_CHB_FROM_FRAME},
};

const std::map<std::string, int> answers = {{"ok", IDOK}, {"yes", IDYES}, {"no", IDNO}, {"cancel", IDCANCEL}};

struct Failure {
    std::string why;
};

// ---- words ----

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                char c = line[i++];
                if (c != '\\' || i >= line.size()) {
                    w += c;
                    continue;
                }
                char e = line[i++];
                if (e == 'n') {
                    w += '\n';
                } else if (e == 'r') {
                    w += '\r';
                } else if (e == 't') {
                    w += '\t';
                } else if (e == 'x' && i + 1 < line.size() && hex_digit(line[i]) >= 0 && hex_digit(line[i + 1]) >= 0) {
                    w += (char)(hex_digit(line[i]) * 16 + hex_digit(line[i + 1]));
                    i += 2;
                } else {
                    w += e;
                }
            }
            if (i >= line.size()) throw Failure{"unterminated quote"};
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

// Bytes as a readable ASCII text: printable characters as they are, the rest as \xHH.
std::string escaped(const std::string& bytes) {
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out += (char)c;
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

int number(const std::string& w) {
    char* end = nullptr;
    long v = strtol(w.c_str(), &end, 10);
    if (w.empty() || *end) throw Failure{"not a number: " + w};
    return (int)v;
}

int lookup(const std::map<std::string, int>& names, const std::string& w, const char* what) {
    auto it = names.find(w);
    if (it != names.end()) return it->second;
    if (!w.empty() && (isdigit((unsigned char)w[0]) || w[0] == '-')) return number(w);
    throw Failure{std::string("unknown ") + what + ": " + w};
}

// The track bar or check box the words after `track` or `check` name: by its
// row's name, followed by its number where rows share the name, or by index.
// *value_at is where the value's word is.
int setting_index(setting_kind kind, const std::vector<std::string>& a, size_t* value_at) {
    const char* usage = kind == SETTING_TRACK ? "usage: track NAME V" : "usage: check NAME [N] V";
    if (a.size() < 3) throw Failure{usage};
    const std::string& name = a[1];
    bool by_index = isdigit((unsigned char)name[0]) || name[0] == '-';
    bool numbered = !by_index && setting_name_is_shared(kind, name.c_str());
    *value_at = numbered ? 3 : 2;
    if (a.size() != *value_at + 1) throw Failure{usage};
    if (by_index) return number(name);
    const setting_row* row = find_setting_row(kind, name.c_str(), numbered ? number(a[2]) : 0);
    if (!row)
        throw Failure{std::string(kind == SETTING_TRACK ? "unknown track: " : "unknown check box: ") + name +
                      (numbered ? " " + a[2] : "")};
    return row->index;
}

int mouse_flags(const std::string& w) {
    if (w == "-") return 0;
    if (!w.empty() && isdigit((unsigned char)w[0])) return number(w);
    int flags = 0;
    for (char c : w) {
        if (c == 'L') flags |= MOUSE_FLAG_LBUTTON;
        else if (c == 'S') flags |= MOUSE_FLAG_SHIFT;
        else if (c == 'C') flags |= MOUSE_FLAG_CONTROL;
        else throw Failure{"unknown mouse flag in " + w};
    }
    return flags;
}

// ---- pictures ----

struct Rng {
    uint32_t s;
    uint32_t next() {
        s = s * 1103515245u + 12345u;
        return s >> 8;
    }
    int in(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
};

PIXEL rgb(int r, int g, int b) {
    auto c = [](int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); };
    return PIXEL{c(b), c(g), c(r)};
}

// A backdrop of noisy green with a few shapes in other colours, scattered
// single pixels and small specks of foreground colour on it, and backdrop-
// coloured holes in the shapes: material for keying, grains and rounding.
std::vector<PIXEL> scene_picture(int w, int h, uint32_t seed) {
    Rng rng{seed * 2654435761u + 1};
    static const int colors[][3] = {{200, 60, 50}, {50, 60, 200}, {128, 128, 128}, {230, 220, 40}};
    std::vector<PIXEL> px((size_t)w * h);
    for (auto& p : px) p = rgb(40 + rng.in(-6, 6), 180 + rng.in(-6, 6), 70 + rng.in(-6, 6));
    int shapes = 3 + (int)(seed % 3);
    for (int k = 0; k < shapes; ++k) {
        const int* c = colors[rng.in(0, 3)];
        int cx = rng.in(0, w - 1), cy = rng.in(0, h - 1), rx = rng.in(3, w / 4 + 3), ry = rng.in(3, h / 4 + 3);
        bool disc = rng.in(0, 1);
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                double u = (double)(x - cx) / rx, v = (double)(y - cy) / ry;
                if (disc && u * u + v * v > 1.0) continue;
                px[(size_t)w * y + x] = rgb(c[0] + rng.in(-4, 4), c[1] + rng.in(-4, 4), c[2] + rng.in(-4, 4));
            }
    }
    int specks = w * h / 150 + 1;
    for (int k = 0; k < specks; ++k) {
        int x = rng.in(0, w - 1), y = rng.in(0, h - 1), size = rng.in(1, 3);
        PIXEL c = rng.in(0, 1) ? rgb(200, 60, 50) : rgb(40, 180, 70);
        for (int dy = 0; dy < size && y + dy < h; ++dy)
            for (int dx = 0; dx < size && x + dx < w; ++dx) px[(size_t)w * (y + dy) + x + dx] = c;
    }
    return px;
}

std::vector<PIXEL> bars_picture(int w, int h) {
    std::vector<PIXEL> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int k = x * 8 / w;
            px[(size_t)w * y + x] = rgb(k & 2 ? 255 : 0, k & 4 ? 255 : 0, k & 1 ? 255 : 0);
        }
    return px;
}

Frame make_frame(const std::vector<std::string>& a) {
    if (a.size() < 4) throw Failure{"frame W H KIND ..."};
    int w = number(a[1]), h = number(a[2]);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) throw Failure{"frame size out of range"};
    std::vector<PIXEL> px;
    if (a[3] == "solid" && a.size() == 7) {
        px.assign((size_t)w * h, rgb(number(a[4]), number(a[5]), number(a[6])));
    } else if (a[3] == "scene" && a.size() == 5) {
        px = scene_picture(w, h, (uint32_t)number(a[4]));
    } else if (a[3] == "bars" && a.size() == 4) {
        px = bars_picture(w, h);
    } else {
        throw Failure{"unknown frame kind: " + a[3]};
    }
    Frame f;
    f.w = w;
    f.h = h;
    f.pitch = w;
    f.pixels.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) f.pixels[i] = host::rgb_to_yc(px[i]);
    return f;
}

// ---- the run ----

class Runner {
public:
    Runner(Host& host) : host_(host) {}
    ~Runner() {
        if (log_) fclose(log_);
    }
    void open_log() {
        log_ = fopen("out_events.log", "wb");
        if (!log_) throw Failure{"cannot write out_events.log"};
    }
    void line(const std::vector<std::string>& a, const std::string& source);

private:
    void log(const std::string& text) { fprintf(log_, "%s\n", text.c_str()); }
    void save_frame(const Frame& f);
    void save_copy(const std::string& name, bool text);
    void log_host_events();
    void need(const std::vector<std::string>& a, size_t n, const char* usage) {
        if (a.size() != n) throw Failure{std::string("usage: ") + usage};
    }

    Host& host_;
    FILE* log_ = nullptr;
    int outputs_ = 0;
    int frames_ = 0;
};

std::string out_name(int k, const char* suffix) {
    char name[32];
    snprintf(name, sizeof name, "out_%03d%s", k, suffix);
    return name;
}

void Runner::save_frame(const Frame& f) {
    std::string bytes;
    bytes.reserve((size_t)f.w * f.h * 6);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            const PIXEL_YC& p = f.pixels[(size_t)f.pitch * y + x];
            for (short v : {p.y, p.cb, p.cr}) {
                bytes += (char)(v & 0xff);
                bytes += (char)((v >> 8) & 0xff);
            }
        }
    std::string name = out_name(++outputs_, ".yc");
    if (!write_file(name, bytes)) throw Failure{"cannot write " + name};
    char text[96];
    snprintf(text, sizeof text, "  frame %dx%d -> %s", f.w, f.h, name.c_str());
    log(text);
}

void Runner::save_copy(const std::string& name, bool text) {
    std::string bytes;
    if (!read_file(name, &bytes)) {
        log("  missing");
        return;
    }
    if (text) {
        std::string lf;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) lf += bytes[i];
        bytes.swap(lf);
    }
    std::string copy = out_name(++outputs_, ".bin");
    if (!write_file(copy, bytes)) throw Failure{"cannot write " + copy};
    log("  " + std::to_string(bytes.size()) + " bytes -> " + copy);
}

void Runner::log_host_events() {
    for (const DialogSeen& d : host_.take_dialogs())
        log(std::string("  dialog ") + (d.saving ? "save" : "load") + " filter=\"" + escaped(d.filter) +
            "\" default=\"" + escaped(d.default_name) + "\"");
    for (const MessageBoxSeen& b : host_.take_message_boxes())
        log("  box caption=\"" + escaped(b.caption) + "\" text=\"" + escaped(b.text) + "\" buttons=" + b.buttons +
            " owner=" + (b.owned_by_filter_window ? "filter" : "other") + " answer=" + std::to_string(b.answer));
}

void Runner::line(const std::vector<std::string>& a, const std::string& source) {
    const std::string& c = a[0];
    std::string result;
    if (c == "pitch") {
        need(a, 2, "pitch N");
        host_.set_pitch(number(a[1]));
    } else if (c == "frame") {
        host_.add_frame(make_frame(a));
        result = "frame " + std::to_string(frames_++);
    } else if (c == "largest") {
        need(a, 3, "largest W H");
        host_.set_largest_frame(number(a[1]), number(a[2]));
    } else if (c == "version") {
        need(a, 2, "version TEXT");
        host_.set_version(a[1]);
    } else if (c == "video") {
        need(a, 2, "video PATH");
        host_.set_video_name(a[1]);
    } else if (c == "editing" || c == "saving" || c == "active") {
        need(a, 2, "editing|saving|active V");
        int v = number(a[1]);
        if (c == "editing") host_.set_editing(v);
        else if (c == "saving") host_.set_saving(v);
        else host_.set_filter_active(v);
    } else if (c == "current") {
        need(a, 2, "current N");
        host_.set_current_frame(number(a[1]));
    } else if (c == "track" || c == "check") {
        size_t value_at;
        int index = setting_index(c == "track" ? SETTING_TRACK : SETTING_CHECK, a, &value_at);
        if (c == "track") host_.set_track(index, number(a[value_at]));
        else host_.set_check(index, number(a[value_at]));
    } else if (c == "process") {
        if (a.size() > 2) throw Failure{"usage: process [N]"};
        int n = a.size() == 2 ? number(a[1]) : -1;
        if (n >= frames_ || (n < 0 && a.size() == 2)) throw Failure{"no such frame"};
        log(source);
        save_frame(host_.process(n));
        log_host_events();
        return;
    } else if (c == "show") {
        log(source);
        save_frame(host_.shown());
        return;
    } else if (c == "down" || c == "move") {
        if (a.size() != 3 && a.size() != 4) throw Failure{"usage: down|move X Y [FLAGS]"};
        int flags = a.size() == 4 ? mouse_flags(a[3]) : MOUSE_FLAG_LBUTTON;
        result = std::to_string(host_.mouse(c == "down", number(a[1]), number(a[2]), flags));
    } else if (c == "drag") {
        if (a.size() != 5 && a.size() != 6) throw Failure{"usage: drag X0 Y0 X1 Y1 [FLAGS]"};
        int x0 = number(a[1]), y0 = number(a[2]), x1 = number(a[3]), y1 = number(a[4]);
        int flags = a.size() == 6 ? mouse_flags(a[5]) : MOUSE_FLAG_LBUTTON;
        int steps = abs(x1 - x0) > abs(y1 - y0) ? abs(x1 - x0) : abs(y1 - y0);
        result = std::to_string(host_.mouse(true, x0, y0, flags));
        for (int i = 1; i <= steps; ++i) {
            int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            result += " " + std::to_string(host_.mouse(false, x, y, flags));
        }
    } else if (c == "key") {
        need(a, 2, "key K");
        int vk = a[1].size() == 1 ? (unsigned char)toupper((unsigned char)a[1][0]) : number(a[1]);
        result = std::to_string(host_.key(vk));
    } else if (c == "button") {
        need(a, 2, "button NAME");
        result = std::to_string(host_.button(lookup(button_names, a[1], "button")));
    } else if (c == "dialog") {
        need(a, 2, "dialog PATH|cancel");
        if (a[1] == "cancel") host_.queue_dialog_answer(0, "");
        else host_.queue_dialog_answer(1, a[1]);
    } else if (c == "answer") {
        need(a, 2, "answer ok|yes|no");
        host_.queue_box_answer(lookup(answers, a[1], "answer"));
    } else if (c == "title") {
        need(a, 1, "title");
        result = "\"" + escaped(host_.filter_window_title()) + "\"";
    } else if (c == "settings") {
        need(a, 1, "settings");
        for (int i = 0; i < host_.track_count(); ++i) result += (i ? " " : "track ") + std::to_string(host_.track(i));
        result += " check ";
        for (int i = 0; i < host_.check_count(); ++i) result += std::to_string(host_.check(i));
        result += " updates " + std::to_string(host_.window_updates());
    } else if (c == "file" || c == "text") {
        need(a, 2, "file|text NAME");
        log(source);
        save_copy(a[1], c == "text");
        return;
    } else if (c == "put") {
        need(a, 3, "put NAME TEXT");
        if (!write_file(a[1], a[2])) throw Failure{"cannot write " + a[1]};
    } else if (c == "cut") {
        need(a, 4, "cut SRC DST BYTES");
        std::string bytes;
        if (!read_file(a[1], &bytes)) throw Failure{"cannot read " + a[1]};
        int bytes_kept = number(a[3]);
        if (bytes_kept < 0) throw Failure{"cut: negative length"};
        size_t keep = (size_t)bytes_kept;
        if (keep < bytes.size()) bytes.resize(keep);
        if (!write_file(a[2], bytes)) throw Failure{"cannot write " + a[2]};
    } else if (c == "patch") {
        need(a, 4, "patch NAME OFFSET HEX");
        std::string bytes;
        if (!read_file(a[1], &bytes)) throw Failure{"cannot read " + a[1]};
        int offset = number(a[2]);
        std::string hex;
        for (char h : a[3])
            if (h != ' ') hex += h;
        if (offset < 0 || hex.size() % 2 || (size_t)offset + hex.size() / 2 > bytes.size())
            throw Failure{"patch: bad offset or bytes"};
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
            if (hi < 0 || lo < 0) throw Failure{"patch: not hex: " + a[3]};
            bytes[(size_t)offset + i / 2] = (char)(hi * 16 + lo);
        }
        if (!write_file(a[1], bytes)) throw Failure{"cannot write " + a[1]};
    } else {
        throw Failure{"unknown command: " + c};
    }
    log(result.empty() ? source : source + " -> " + result);
    log_host_events();
}

}  // namespace

int run(const std::string& text, Host& host, FILE* err) {
    Runner runner(host);
    int line_no = 0;
    size_t pos = 0;
    try {
        runner.open_log();
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string source = text.substr(pos, end - pos);
            pos = end + 1;
            ++line_no;
            std::vector<std::string> words = split_words(source);
            if (words.empty()) continue;
            // the log shows the command without its comment and spacing
            std::string shown;
            for (const std::string& w : words) shown += (shown.empty() ? "" : " ") + escaped(w);
            runner.line(words, shown);
        }
    } catch (const Failure& f) {
        fprintf(err, "scenario line %d: %s\n", line_no, f.why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace scenario
